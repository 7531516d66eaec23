#pragma once
// Lines and columns of a program text as loaded (each line followed by CR
// LF), and the way the tools show its bytes: as they are, but for control
// bytes, which are shown as <xx> so that none reaches a terminal.
//
// The index keeps, for every block of kLineBlock bytes, the line the block
// begins on and where that line starts: a few percent of the text, however
// many lines it has (one entry a line took four times a text of empty lines).
// A lookup reads at most one block; the line last found answers the next
// lookup on it at once, as the steps of a trace mostly are.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pellith::interpreter {

inline constexpr uint64_t kLineBlock = 256;

struct LineColumn {
    uint64_t line = 0;    // 1-based
    uint64_t column = 0;  // 1-based, in bytes
};

struct SourceLines {
    std::string_view text;
    uint64_t count = 0;  // lines; a last line end starts no empty line
    // Per block, from position 1 + b * kLineBlock: its line, and that line's
    // first position.
    std::vector<uint64_t> blockLine;
    std::vector<uint64_t> blockLineStart;
    // The line last found: its number, its first position, the last
    // position known to lie on it, and the position of its LF once found.
    struct Found {
        uint64_t line = 0, start = 0, knownEnd = 0, lf = 0;
    };
    mutable Found last;
};

SourceLines indexLines(std::string_view text);

// The line and column of a 1-based position of the text.
LineColumn lineColumnOf(const SourceLines& lines, uint64_t position);

// The 1-based position of the first byte of line n (1 to lines.count).
uint64_t lineStart(const SourceLines& lines, uint64_t n);

// Line n (1-based) without its line end; empty past the last line.
std::string_view lineText(const SourceLines& lines, uint64_t n);

// The line that holds the 1-based position, without its line end.
std::string_view lineAt(const SourceLines& lines, uint64_t position);

// Appends the bytes as shown: control bytes (0x00 to 0x1F but tab, and 0x7F)
// as <xx>, every other byte as it is (Shift_JIS stays Shift_JIS).
void appendShownBytes(std::string& out, std::string_view bytes);

// How many columns appendShownBytes takes for the byte.
inline int shownWidth(unsigned char b) {
    return (b < 0x20 && b != '\t') || b == 0x7F ? 4 : 1;
}

// A visible ASCII character: a label byte shown as it is.
inline bool isVisibleByte(uint8_t b) {
    return b > 0x20 && b < 0x7F;
}

// A label as the tools' sentences name it: "'z'" when its byte is a visible
// ASCII character, else "byte 200".
std::string labelName(uint8_t label);

// The definition of a label as the sentences name it: "'[z'", or "'[' and
// byte 200".
std::string definitionName(uint8_t label);

}  // namespace pellith::interpreter
