#pragma once
// Lines and columns of a program text as loaded (each line followed by CR
// LF), and the way the tools show its bytes: as they are, but for control
// bytes, which are shown as <xx> so that none reaches a terminal.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pellith::interpreter {

struct SourceLines {
    std::string_view text;
    std::vector<uint64_t> starts;  // the 1-based position of each line's first byte
};

struct LineColumn {
    uint64_t line = 0;    // 1-based
    uint64_t column = 0;  // 1-based, in bytes
};

SourceLines indexLines(std::string_view text);

// The line and column of a 1-based position of the text.
LineColumn lineColumnOf(const SourceLines& lines, uint64_t position);

// Line n (1-based) without its line end; empty past the last line.
std::string_view lineText(const SourceLines& lines, uint64_t n);

// Appends the bytes as shown: control bytes (0x00 to 0x1F but tab, and 0x7F)
// as <xx>, every other byte as it is (Shift_JIS stays Shift_JIS).
void appendShownBytes(std::string& out, std::string_view bytes);

// A visible character of ASCII: the bytes a label is shown by as it is.
inline bool isVisibleByte(uint8_t b) {
    return b > 0x20 && b < 0x7F;
}

// A label as the tools name it: "'z'", or "byte 200" for a label that is no
// visible character.
std::string labelName(uint8_t label);

// Its definition: "'[z'", or "'[' and byte 200".
std::string definitionName(uint8_t label);

// How many columns appendShownBytes takes for the byte.
inline int shownWidth(unsigned char b) {
    return (b < 0x20 && b != '\t') || b == 0x7F ? 4 : 1;
}

}  // namespace pellith::interpreter
