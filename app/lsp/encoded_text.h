#pragma once
// An editor's text in code page 932, the bytes a program is made of, with
// the way back from each byte to the editor's position. A character that
// code page 932 has no form for is refused: it stands as one byte that does
// nothing outside strings, and is listed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/lsp/text_positions.h"

namespace pellith::lsp {

// The byte that stands for a refused character: no command, no label.
inline constexpr char kRefusedByte = '\x80';

struct RefusedCharacter {
    uint64_t offset = 0;  // of its byte in `bytes`
    char32_t codePoint = 0;
};

struct EncodedText {
    std::string bytes;                // code page 932
    std::vector<uint64_t> lineStart;  // per line: the offset of its first byte
    // Per line: where its bytes' UTF-16 columns start in `columns`, or -1
    // when every byte of the line is a character of one column.
    std::vector<int64_t> columnsAt;
    std::vector<uint32_t> columns;  // per byte of such a line, and one for its end
    std::vector<RefusedCharacter> refused;
};

EncodedText encodeText(std::string_view utf8);

// The editor's position of a byte offset (`bytes.size()` is the end).
Position positionOf(const EncodedText& text, uint64_t offset);

// The byte offset of an editor's position, at a character's first byte.
uint64_t offsetOf(const EncodedText& text, Position p);

}  // namespace pellith::lsp
