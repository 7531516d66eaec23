#pragma once
// Console output: the only way the system shows anything. On a terminal the
// bytes go through the screen's write rules (cursor, wrap, scroll, the five
// control bytes); otherwise they go out unchanged. Either way they collect
// in one append buffer that is flushed with one write when input is awaited,
// before a pause, at exit and when it is full.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/output_buffer.h"

namespace pellith::console {

struct ScreenPosition {
    int row = 0;     // 1-based, 1 the top row of the visible screen
    int column = 0;  // 1-based, 1 the leftmost column
};

namespace detail {
// True once output is known to go out unchanged (standard output is not a
// terminal): the writes then append straight to the output buffer, inline,
// since a program printing numbers writes a few bytes at a time.
extern bool gOutputStreams;
void writeTextOnConsole(std::string_view text);
void writeEachByteOnConsole(std::string_view text);
}  // namespace detail

// One write of the text at the cursor; nothing at all when it is empty.
inline void writeText(std::string_view text) {
    if (text.empty()) return;
    if (detail::gOutputStreams) return platform::bufferOutput(text);
    detail::writeTextOnConsole(text);
}
// Each byte of the text as a write of its own, as a program's string does.
inline void writeEachByte(std::string_view text) {
    if (text.empty()) return;
    if (detail::gOutputStreams) return platform::bufferOutput(text);
    detail::writeEachByteOnConsole(text);
}
// One write of CR LF.
inline void writeNewline() {
    writeText("\r\n");
}
// One write of the value's decimal digits.
void writeUnsigned(uint16_t value);
// One write of the byte value mod 256 (0 writes one NUL byte).
inline void writeByte(uint16_t value) {
    const char byte = static_cast<char>(value & 0xFF);
    writeText(std::string_view(&byte, 1));
}
// Carries out a pending wrap without writing anything.
void settleWrap();
// Blanks the screen; cursor to row 1, column 1.
void clearScreen();
// Where the cursor is (row 0, column 0 when output is not a terminal).
ScreenPosition cursorPosition();
// Places the cursor (0 keeps the current row or column) and cancels a pending
// wrap; a position outside the screen leaves the cursor where it is.
void moveCursor(int row, int column);
// Cancels a pending wrap without scrolling, the cursor staying where it is:
// the next byte goes into the last cell of the bottom row again.
void cancelPendingWrap();
// Sounds the tone; returns when it has ended.
void beep();

// Marks the cursor's cell, to come back to after the terminal has changed:
// the line editor marks where its prompt begins. The mark moves with the
// screen's content as it scrolls and as the terminal is resized.
void markCursorCell();
// Where the marked cell is now: a row of 0 or less once it has left the top
// of the screen (0 when output is not a terminal); a column past the
// screen's width once a resize has cut its row short.
ScreenPosition markedCell();

// How often the terminal has changed under the screen so far: resized to a
// new size (the cells that overlap are kept, the rows move as the terminal's
// cursor did), or given back after a stop
// (the shell has written on it meanwhile, so the screen starts afresh where
// the terminal's cursor is).
struct ScreenChanges {
    unsigned resizes = 0;
    unsigned resumes = 0;
    bool operator==(const ScreenChanges&) const = default;
};
ScreenChanges screenChanges();

// The screen's size as the console knows it (the default 80 x 25 when not a
// terminal).
int screenWidth();
int screenHeight();
// True when standard output is a terminal (decided at first use).
bool outputIsTerminal();

// Sends what the append buffer holds.
void flushOutput();

// Output goes unchanged into `sink` (at flushOutput and when the buffer is
// full), as to a redirected standard output, whatever standard output is,
// and no terminal mode is entered: for the tools that run a program and
// write its output themselves.
void collectOutputIn(std::string* sink);

}  // namespace pellith::console
