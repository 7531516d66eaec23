#pragma once
// The screen model: the cells of the visible screen, the cursor and the
// pending wrap, and the rules of one write (the five control bytes, the wrap
// at the right edge, the deferred wrap on the bottom row, scrolling).
//
// A cell holds the byte that was put there (blank is 32); what the terminal
// shows for it is the display's business (console/display.h). Writes only
// mark cells as changed; the display draws them before a scroll (so rows
// reach the terminal's scrollback before they leave), before a tone and at
// the end of every write, which also leaves the terminal's cursor on the
// cursor's cell (as do clearing, settling a wrap and moving the cursor).

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/default_size.h"

namespace pellith::console {

struct Display;

inline constexpr uint8_t kBlank = 32;

// The largest screen the model takes on. A terminal that reports more (30000
// x 30000 has been seen) is used up to this size, so that the cells, and the
// display's record of what it shows, stay in proportion to what a screen can
// show.
inline constexpr int kMostColumns = 1000;
inline constexpr int kMostRows = 1000;

struct Screen {
    int width = platform::kDefaultColumns;
    int height = platform::kDefaultRows;
    // The cursor, 1-based. Between writes it is always on the screen.
    int row = 1;
    int column = 1;
    // Set by a write that filled the last cell of the bottom row; only ever
    // true with the cursor on row `height`, column `width`.
    bool wrapPending = false;
    // A marked cell (the start of the line editor's prompt) that moves with
    // the content as it scrolls and as the screen is resized: a row of 0 or
    // less once it has left the top (0 when nothing is marked), a column past
    // the width once a resize has cut its row short.
    int markRow = 0;
    int markColumn = 0;
    std::vector<uint8_t> cells;  // width x height, row by row
    // Per row: the terminal holds it as going on in the next row, one line
    // of two rows. Only a terminal that re-wraps makes such lines, when it
    // splits a row at a narrowing; it joins them again at a widening, until
    // the screen is cleared.
    std::vector<uint8_t> continues;
    // Cells changed and not drawn yet: a span of columns per row (from > to
    // when none), and the first and last row that has one (0 when none).
    std::vector<int> changedFrom;
    std::vector<int> changedTo;
    int firstChangedRow = 0;
    int lastChangedRow = 0;
};

// A blank screen of the given size (at most kMostColumns x kMostRows) with
// the cursor on (row, column).
void resetScreen(Screen& screen, int width, int height, int row, int column);
// The bytes of one row (1-based), `width` of them.
const uint8_t* rowCells(const Screen& screen, int row);
// Forgets which cells changed (the display has drawn them).
void clearChanged(Screen& screen);
// Marks a cell as changed, to be drawn.
void markChanged(Screen& screen, int row, int column);

// One write of a non-empty byte string at the cursor.
void writeOnScreen(Screen& screen, Display& display, std::string_view bytes);
// Each byte a write of its own (drawn once, at the end).
void writeEachOnScreen(Screen& screen, Display& display, std::string_view bytes);
// Carries out a pending wrap (and its scroll) without writing anything.
void settleWrapOnScreen(Screen& screen, Display& display);
// Blanks every cell; cursor to row 1, column 1; no wrap pending.
void clearScreenCells(Screen& screen, Display& display);
// Places the cursor (0 keeps the current row or column) and cancels a
// pending wrap; a position off the screen leaves the cursor where it is.
void moveCursorOnScreen(Screen& screen, int row, int column);
// Where the terminal shows its cursor after a resize; row 0 when it did not
// answer.
struct CursorShown {
    int row = 0;
    int column = 0;
};

// What a terminal does to its rows at a new width. Every row the program
// writes is a line of its own to the terminal (written whole, with autowrap
// off), so a terminal either cuts each row at the new width (Cut: xterm, st)
// or re-wraps each line on as many rows of the new width as its text needs
// (Split: tmux, GNU screen, VTE terminals, kitty, rxvt-unicode once its
// scrollback holds rows), a line it split before being joined again.
enum class Rewrap { Cut, Split };

// What the terminal did at a change to `width` x `height`, as far as the
// cursor it reports tells: re-wrapped, the cursor stands on its offset in
// its line modulo the new width; cut, in its column or the last one; and a
// cut never moves the rows when only the width changes. Nothing when it
// cannot tell (both would put the cursor where it is, or there was no
// report).
std::optional<Rewrap> rewrapSeen(const Screen& screen, int width, int height, CursorShown cursor);

// Follows a new size: the cells are kept as the terminal kept them, and the
// cursor stays on the screen with a pending wrap only on the last cell.
// Terminals differ in the rows they keep (xterm drops rows below the cursor
// as it shrinks and brings rows back from its scrollback as it grows; others
// keep the bottom rows), so the rows move as the terminal's cursor did. With
// Split the lines are laid out again on rows of the new width, from the
// cursor's, on the row the terminal reports. Without a report each row is
// cut, and rows leave at the top only when the cursor's row would fall off
// the bottom. The mark moves with its cell.
void resizeScreen(Screen& screen, int width, int height, CursorShown cursor, Rewrap rewrap);

}  // namespace pellith::console
