#pragma once
// An editor's text as the protocol speaks of it: UTF-8, lines ended by LF,
// CR LF or a lone CR, and positions that count UTF-16 code units.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pellith::lsp {

struct Position {
    uint64_t line = 0;       // 0-based
    uint64_t character = 0;  // UTF-16 code units from the line's start
};

struct Range {
    Position start;
    Position end;
};

// The byte offset of each line's first byte.
std::vector<std::size_t> lineStarts(std::string_view text);

// The byte offset where line `line` ends, before its line end.
std::size_t lineEnd(std::string_view text, const std::vector<std::size_t>& starts,
                    std::size_t line);

// The byte offset of a position of UTF-8 text. A character past the line's
// end means the end, and a line past the last means the end of the text, as
// the protocol asks.
std::size_t utf8Offset(std::string_view text, const std::vector<std::size_t>& starts, Position p);

// The UTF-16 code units a UTF-8 lead byte's character takes (2 beyond the
// Basic Multilingual Plane), 0 for a continuation byte.
inline unsigned utf16Units(unsigned char lead) {
    if ((lead & 0xC0) == 0x80) return 0;
    return lead >= 0xF0 ? 2 : 1;
}

// Replaces the range of the text by `replacement`.
void replaceRange(std::string& text, Range range, std::string_view replacement);

}  // namespace pellith::lsp
