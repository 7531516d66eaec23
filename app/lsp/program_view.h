#pragma once
// An editor's document as pellith would load and read it: its code page 932
// bytes, the program text the program file reader makes of them, what the
// checker finds in that text, and the way from every place of the text back
// to the editor's position.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/lsp/encoded_text.h"
#include "interpreter/analysis/check.h"
#include "interpreter/analysis/text_classes.h"

namespace pellith::lsp {

// A label definition, "[" and its label byte.
struct LabelDefinition {
    uint64_t position = 0;  // of the "["
    uint8_t label = 0;
    bool inCode = false;  // read in sequence; otherwise inside a string or comment
    bool entry = false;   // the first of its label: where every jump to it lands
};

struct ProgramView {
    EncodedText encoded;
    std::string text;  // the program text, every line followed by CR LF

    // Per loaded line: its first position in `text` (1-based), and the
    // offset of its first byte in the encoded bytes.
    std::vector<uint64_t> textLineStart;
    std::vector<uint64_t> byteLineStart;
    // Per loaded line: where the encoded offsets of its bytes start in
    // `byteOffsets`, or -1 when they follow one another from its first.
    std::vector<int64_t> offsetsAt;
    std::vector<uint64_t> byteOffsets;
    uint64_t loadedBytes = 0;  // how many encoded bytes the text was made of

    // The checker's warnings, each with its notes and fix, in the order of
    // their places, and the jumps it read, in text order.
    std::vector<interpreter::Diagnostic> diagnostics;
    std::vector<interpreter::JumpSite> jumps;
    std::optional<interpreter::Diagnostic> cut;  // a 0x1A that cuts off the rest, in the bytes
    std::vector<interpreter::ClassSpan> classes;
    std::array<uint64_t, 256> firstDefinition{};
    std::vector<LabelDefinition> labels;  // in text order
};

ProgramView viewProgram(std::string_view utf8);

// The editor's position of a text position (1-based; one past the end is
// the text's end).
Position positionOfText(const ProgramView& view, uint64_t position);

// The editor's position of an offset of the encoded bytes.
Position positionOfByte(const ProgramView& view, uint64_t offset);

// The text position of an editor's position, or 0 when it lies outside the
// text (after a 0x1A that ends it).
uint64_t textPositionAt(const ProgramView& view, Position p);

// The class span that holds a text position, if any.
const interpreter::ClassSpan* classAt(const ProgramView& view, uint64_t position);

}  // namespace pellith::lsp
