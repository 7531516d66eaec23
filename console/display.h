#pragma once
// The display: draws the screen model's cells on the terminal in the
// locale's encoding, and keeps track of what the terminal shows and where
// its cursor is, so that only changed cells are drawn and plain text costs
// no cursor positioning.
//
// Cells hold code page 932 bytes. The pairing of a row's cells is found by
// reading the row from column 1: a lead byte (0x81-0x9F, 0xE0-0xFC) followed
// in the next cell by a trail byte (0x40-0x7E, 0x80-0xFC) is one character.
// A row whose last cell holds an unpaired lead byte continues on the next
// row: a trail byte in that row's column 1 is the other half of a split
// character. When a cell changes, every cell whose pairing changed with it is
// drawn again.
//
// What each cell shows, by the locale's character set:
// - UTF-8: printable ASCII as itself; a character of two bytes as its
//   character, over its two cells; a half-width katakana byte as its
//   character; the displayed control bytes 0-31 as the Control Pictures
//   U+2400 + byte (U+2409 TAB and the like cannot occur: those bytes act)
//   and 127 as U+2421; a lone lead or trail byte, the halves of a character
//   split over two rows, and any byte or pair that decodes to nothing (or to
//   a private-use character) as U+FFFD, one per cell. A character whose
//   glyph the locale does not say is two columns wide (ambiguous-width
//   symbols such as ○ ※ ①, Greek, Cyrillic) is drawn over two blank cells
//   and the cursor is placed explicitly after it, however wide the terminal
//   makes it. After U+FFFD, which some terminals draw wide, the next glyph
//   is placed explicitly too.
// - Shift_JIS / CP932: valid characters as their own bytes, anything else
//   as "?".
// - anything else: printable ASCII as itself, every other byte as "?".
// No byte a program writes ever reaches the terminal as a control byte.

#include <cstdint>
#include <string>
#include <vector>

#include "console/screen.h"
#include "platform/cp932.h"

namespace pellith::console {

struct Display {
    platform::Codeset codeset = platform::Codeset::Other;
    // A LF keeps the cursor's column (output processing is off).
    bool lineFeedKeepsColumn = true;
    int width = 0;
    int height = 0;
    // What the terminal shows in each cell: byte | pairing << 8, or unknown
    // (at the start, after a resize: the terminal may show anything there).
    std::vector<uint16_t> shown;
    // The pairing of each cell when it was last drawn or read.
    std::vector<uint8_t> pairing;
    // Per row: its last cell holds an unpaired lead byte; it was read with
    // the row above ending so.
    std::vector<uint8_t> endsWithLead;
    std::vector<uint8_t> carriedIn;
    // Where the terminal's cursor is; row 0 when not known.
    int cursorRow = 0;
    int cursorColumn = 0;
    std::string out;  // bytes put together before they go to the output buffer
};

// Starts over for the screen as it is; the terminal's cells are unknown.
// cursorKnown: the terminal's cursor is on the screen's cursor.
void resetDisplay(Display& display, const Screen& screen, platform::Codeset codeset,
                  bool cursorKnown);
// After a resize: the terminal's cells and cursor are unknown again.
void forgetShown(Display& display, const Screen& screen);

// Draws the changed cells (and those whose pairing changed with them).
void drawChanges(Display& display, Screen& screen);
// The same at the end of a write, except for a lead byte just before the
// cursor, which the next write may complete: it waits for the next drawing.
// Then puts the terminal's cursor on the screen's cursor.
void drawAfterWrite(Display& display, Screen& screen);
// Before the screen scrolls by n rows: draws the changes, then scrolls the
// terminal with n LF on its bottom row.
void drawScroll(Display& display, Screen& screen, int64_t n);
// The screen has been blanked and its cursor put on its first cell: so is
// the terminal's.
void drawClear(Display& display, const Screen& screen);
// Puts the terminal's cursor on the screen's cursor.
void placeTerminalCursor(Display& display, const Screen& screen);
// Draws the changes, shows the cursor on (row, column), sends everything and
// sounds the bell, then pauses for the tone.
void soundTone(Display& display, Screen& screen, int row, int column);

}  // namespace pellith::console
