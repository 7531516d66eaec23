/*
 * Applies the rules of a write to the screen model: bytes become cells and cursor moves, and each
 * cell put widens its row's span of changes for the display to draw. runWrite does this for both
 * kinds of write and puts off a scroll until a byte has to be shown below the bottom row or the
 * write ends there; its callers draw once afterwards. A scroll lets the display draw first, while
 * the cells still stand in their old rows. A resize builds a new model and copies over what still
 * fits.
 */
#include "console/screen.h"

#include <algorithm>
#include <cstring>

#include "console/display.h"
#include "platform/control_bytes.h"

namespace pellith::console {
namespace {

// How far above the screen the mark may go: farther makes no difference.
constexpr int kMarkAboveAll = -(1 << 30);

uint8_t* rowCellsOf(Screen& s, int row) {
    return s.cells.data() + static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(s.width);
}

void putCell(Screen& s, int row, int column, uint8_t b) {
    rowCellsOf(s, row)[column - 1] = b;
    markChanged(s, row, column);
}

}  // namespace

// An empty span runs from width + 1 to 0, so min and max need no special case: with width 80,
// columns 10 and then 5 turn 81..0 into 10..10 and then 5..10. Unchanged cells in between are
// drawn along with the rest.
void markChanged(Screen& s, int row, int column) {
    int& from = s.changedFrom[static_cast<std::size_t>(row - 1)];
    int& to = s.changedTo[static_cast<std::size_t>(row - 1)];
    from = std::min(from, column);
    to = std::max(to, column);
    if (s.firstChangedRow == 0 || row < s.firstChangedRow) s.firstChangedRow = row;
    s.lastChangedRow = std::max(s.lastChangedRow, row);
}

namespace {

// The screen's content moves up by n rows; the bottom n rows become blank.
// The display draws what changed and scrolls the terminal first.
void scrollBy(Screen& s, Display& d, int64_t n) {
    // Has to run before the cells move: the spans of changes name rows by their place before the
    // scroll and are not shifted here.
    drawScroll(d, s, n);
    s.markRow = static_cast<int>(std::max<int64_t>(kMarkAboveAll, s.markRow - n));
    if (n >= s.height) {
        std::fill(s.cells.begin(), s.cells.end(), kBlank);
        return;
    }
    const std::size_t shift = static_cast<std::size_t>(n) * static_cast<std::size_t>(s.width);
    std::memmove(s.cells.data(), s.cells.data() + shift, s.cells.size() - shift);
    std::fill(s.cells.end() - static_cast<std::ptrdiff_t>(shift), s.cells.end(), kBlank);
}

}  // namespace

void resetScreen(Screen& s, int width, int height, int row, int column) {
    s.width = std::clamp(width, 1, kMostColumns);
    s.height = std::clamp(height, 1, kMostRows);
    s.row = std::clamp(row, 1, s.height);
    s.column = std::clamp(column, 1, s.width);
    s.wrapPending = false;
    s.markRow = 0;
    s.markColumn = 0;
    s.cells.assign(static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height), kBlank);
    s.changedFrom.assign(static_cast<std::size_t>(s.height), s.width + 1);
    s.changedTo.assign(static_cast<std::size_t>(s.height), 0);
    s.firstChangedRow = 0;
    s.lastChangedRow = 0;
}

const uint8_t* rowCells(const Screen& s, int row) {
    return s.cells.data() + static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(s.width);
}

void clearChanged(Screen& s) {
    if (s.firstChangedRow == 0) return;
    for (int r = s.firstChangedRow; r <= s.lastChangedRow; ++r) {
        s.changedFrom[static_cast<std::size_t>(r - 1)] = s.width + 1;
        s.changedTo[static_cast<std::size_t>(r - 1)] = 0;
    }
    s.firstChangedRow = 0;
    s.lastChangedRow = 0;
}

namespace {

// One write, without drawing at its end.
void runWrite(Screen& s, Display& d, std::string_view bytes) {
    const int width = s.width;
    const int height = s.height;
    int64_t row = s.row;  // may go below the screen until a displayed byte or the end
    int column = s.column;
    // A wrap left waiting is carried out before the first byte, whatever that is: CR LF after a
    // full bottom row scrolls once for the wrap and once for the LF, leaving an empty row between.
    if (s.wrapPending) {
        s.wrapPending = false;
        column = 1;
        if (row == height)
            scrollBy(s, d, 1);
        else
            ++row;
    }
    auto display = [&](uint8_t b) {
        // Line feeds may have taken the row several below the screen; the scroll they owe is made
        // in one step here, so row 27 of 25 scrolls by 2.
        if (row > height) {
            scrollBy(s, d, row - height);
            row = height;
        }
        putCell(s, static_cast<int>(row), column, b);
        if (++column > width) {
            column = 1;
            ++row;
        }
    };
    bool lastFilled = false;  // the last byte other than BEL was displayed or a TAB
    for (char c : bytes) {
        const uint8_t b = static_cast<uint8_t>(c);
        switch (b) {
            case control::kBel: {
                const int shownRow = static_cast<int>(std::min<int64_t>(row, height));
                soundTone(d, s, shownRow, column);
                continue;
            }
            case control::kBs:
                if (column > 1) --column;
                lastFilled = false;
                break;
            case control::kTab:
                // From column 6 this blanks cells 6 to 8 and stops at 9. The count is fixed
                // beforehand, so on a screen 20 wide a TAB at column 17 goes on through cells 1 to
                // 4 of the next row.
                for (int n = 8 - (column - 1) % 8; n > 0; --n) display(kBlank);
                lastFilled = true;
                break;
            case control::kLf:
                ++row;
                column = 1;
                lastFilled = false;
                break;
            case control::kCr:
                column = 1;
                lastFilled = false;
                break;
            default:
                display(b);
                lastFilled = true;
                break;
        }
    }
    if (row > height) {
        if (lastFilled) {
            // The last cell of the bottom row was filled: the wrap waits for
            // the next write.
            s.wrapPending = true;
            // display() brings the row back to height before it puts a byte, so the row is height
            // + 1 here and no further scroll is owed.
            row = height;
            column = width;
        } else {
            scrollBy(s, d, row - height);
            row = height;
        }
    }
    s.row = static_cast<int>(row);
    s.column = column;
}

}  // namespace

void writeOnScreen(Screen& s, Display& d, std::string_view bytes) {
    // runWrite would carry out a pending wrap even for an empty text.
    if (bytes.empty()) return;
    runWrite(s, d, bytes);
    drawAfterWrite(d, s);
}

void writeEachOnScreen(Screen& s, Display& d, std::string_view bytes) {
    // Separate writes matter at the last cell of the bottom row: in one write, a byte that fills
    // it followed by BEL leaves the wrap pending, while here BEL's own write scrolls first.
    for (std::size_t i = 0; i < bytes.size(); ++i) runWrite(s, d, bytes.substr(i, 1));
    drawAfterWrite(d, s);
}

void settleWrapOnScreen(Screen& s, Display& d) {
    if (!s.wrapPending) return;
    s.wrapPending = false;
    s.column = 1;
    scrollBy(s, d, 1);
    placeTerminalCursor(d, s);
}

void clearScreenCells(Screen& s, Display& d) {
    std::fill(s.cells.begin(), s.cells.end(), kBlank);
    clearChanged(s);
    s.row = 1;
    s.column = 1;
    s.wrapPending = false;
    drawClear(d, s);
}

void moveCursorOnScreen(Screen& s, int row, int column) {
    // Comes before the range check, so a refused position cancels the wrap too.
    s.wrapPending = false;
    const int r = row == 0 ? s.row : row;
    const int c = column == 0 ? s.column : column;
    if (r < 1 || r > s.height || c < 1 || c > s.width) return;
    s.row = r;
    s.column = c;
}

void resizeScreen(Screen& s, int width, int height, int cursorRowShown) {
    width = std::clamp(width, 1, kMostColumns);
    height = std::clamp(height, 1, kMostRows);
    const Screen old = s;
    // The rows that left at the top; fewer than none when rows came back at
    // the top (blank here: what they hold is not known).
    int shift = std::max(0, old.row - height);
    // The clamp keeps the cursor's new row between 1 and height. From row 20, a report of 12 gives
    // shift 8, and old row 9 becomes row 1; from row 10, a report of 15 on a taller screen gives
    // -5, and the top five rows stay blank.
    if (cursorRowShown > 0)
        shift = std::clamp(old.row - cursorRowShown, old.row - height, old.row - 1);
    resetScreen(s, width, height, 1, 1);
    const int keepColumns = std::min(width, old.width);
    for (int r = std::max(1, 1 - shift); r <= height && r + shift <= old.height; ++r)
        std::memcpy(rowCellsOf(s, r), rowCells(old, r + shift),
                    static_cast<std::size_t>(keepColumns));
    int row = old.row - shift;
    int column = std::min(old.column, width);
    if (old.wrapPending) {
        // The wrap goes on from the cell after the filled one, wherever that is now.
        if (old.width < width) {
            // Going from 80 to 100 columns, the next byte goes into cell 81 of the same row.
            column = old.width + 1;
        } else if (row < height) {
            ++row;
            column = 1;
        } else {
            column = width;
            s.wrapPending = true;
        }
    }
    s.row = row;
    s.column = column;
    s.markRow = std::clamp(old.markRow - shift, kMarkAboveAll, height);
    s.markColumn = old.markColumn;
}

}  // namespace pellith::console
