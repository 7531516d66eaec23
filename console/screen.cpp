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
    drawScroll(d, s, n);
    s.markRow = static_cast<int>(std::max<int64_t>(kMarkAboveAll, s.markRow - n));
    if (n >= s.height) {
        std::fill(s.cells.begin(), s.cells.end(), kBlank);
        std::fill(s.continues.begin(), s.continues.end(), 0);
        return;
    }
    const std::size_t shift = static_cast<std::size_t>(n) * static_cast<std::size_t>(s.width);
    std::memmove(s.cells.data(), s.cells.data() + shift, s.cells.size() - shift);
    std::fill(s.cells.end() - static_cast<std::ptrdiff_t>(shift), s.cells.end(), kBlank);
    std::copy(s.continues.begin() + n, s.continues.end(), s.continues.begin());
    std::fill(s.continues.end() - n, s.continues.end(), 0);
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
    s.continues.assign(static_cast<std::size_t>(s.height), 0);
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
    std::fill(s.continues.begin(), s.continues.end(), 0);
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

namespace {

// Where the cursor goes on when a pending wrap survives a resize: the cell
// after the filled one at (row, column), wherever that is now.
void goOnAfterFilledCell(Screen& s, int row, int column) {
    if (column < s.width) {
        s.row = row;
        s.column = column + 1;
    } else if (row < s.height) {
        s.row = row + 1;
        s.column = 1;
    } else {
        s.row = row;
        s.column = s.width;
        s.wrapPending = true;
    }
}

// The rows of the terminal's lines: a line is a row and the rows it
// continues in (Screen::continues). Offsets count the line's cells from its
// first row's first cell, old.width to a row.
struct Lines {
    std::vector<int> first;  // per row (1-based): the first row of its line
    int width = 0;
    int offsetOf(int row, int column) const {
        return (row - first[static_cast<std::size_t>(row)]) * width + column - 1;
    }
};

Lines linesOf(const Screen& s) {
    Lines lines;
    lines.width = s.width;
    lines.first.assign(static_cast<std::size_t>(s.height) + 1, 1);
    for (int r = 2; r <= s.height; ++r)
        lines.first[static_cast<std::size_t>(r)] =
            s.continues[static_cast<std::size_t>(r - 2)] != 0
                ? lines.first[static_cast<std::size_t>(r - 1)]
                : r;
    return lines;
}

// The cells of a line as a terminal counts them when it re-wraps: up to its
// last one that is not blank, and in the cursor's line at least to the cursor.
int usedCells(const Screen& s, const Lines& lines, int first, int last) {
    const uint8_t* cells = rowCells(s, last);
    int used = s.width;
    while (used > 0 && cells[used - 1] == kBlank) --used;
    used += (last - first) * s.width;
    if (s.row >= first && s.row <= last) used = std::max(used, lines.offsetOf(s.row, s.column) + 1);
    return used;
}

// Each line of the old screen laid out again on as many rows of the new
// width as its cells need, from the cursor's line, which the terminal shows
// with the cursor on cursorRow.
void rewrapRows(Screen& s, int width, int height, int cursorRow) {
    const Screen old = s;
    const Lines lines = linesOf(old);
    // Per line, by its first row: the rows it takes now and the new row of its first.
    std::vector<int> rows(static_cast<std::size_t>(old.height) + 1, 0);
    std::vector<int> at(static_cast<std::size_t>(old.height) + 1, 0);
    auto lastOf = [&](int first) {
        int last = first;
        while (last < old.height && lines.first[static_cast<std::size_t>(last) + 1] == first)
            ++last;
        return last;
    };
    for (int r = 1; r <= old.height; r = lastOf(r) + 1)
        rows[static_cast<std::size_t>(r)] =
            std::max(1, (usedCells(old, lines, r, lastOf(r)) + width - 1) / width);
    const int cursorLine = lines.first[static_cast<std::size_t>(old.row)];
    at[static_cast<std::size_t>(cursorLine)] =
        cursorRow - lines.offsetOf(old.row, old.column) / width;
    for (int r = cursorLine; r > 1;) {
        const int above = lines.first[static_cast<std::size_t>(r - 1)];
        at[static_cast<std::size_t>(above)] =
            at[static_cast<std::size_t>(r)] - rows[static_cast<std::size_t>(above)];
        r = above;
    }
    for (int r = cursorLine; lastOf(r) < old.height;) {
        const int below = lastOf(r) + 1;
        at[static_cast<std::size_t>(below)] =
            at[static_cast<std::size_t>(r)] + rows[static_cast<std::size_t>(r)];
        r = below;
    }
    resetScreen(s, width, height, 1, 1);
    for (int first = 1; first <= old.height; first = lastOf(first) + 1) {
        const int cellsInLine = (lastOf(first) - first + 1) * old.width;
        const int parts = rows[static_cast<std::size_t>(first)];
        for (int part = 0; part < parts; ++part) {
            const int to = at[static_cast<std::size_t>(first)] + part;
            if (to < 1 || to > height) continue;
            s.continues[static_cast<std::size_t>(to - 1)] = part + 1 < parts;
            for (int c = 0; c < width; ++c) {
                const int offset = part * width + c;
                if (offset >= cellsInLine) break;
                rowCellsOf(s, to)[c] =
                    rowCells(old, first + offset / old.width)[offset % old.width];
            }
        }
    }
    // The cell (row, column) of the old screen, on the new one.
    auto rowOf = [&](int row, int column) {
        return at[static_cast<std::size_t>(lines.first[static_cast<std::size_t>(row)])] +
               lines.offsetOf(row, column) / width;
    };
    auto columnOf = [&](int row, int column) { return lines.offsetOf(row, column) % width + 1; };
    const int row = std::clamp(rowOf(old.row, old.column), 1, height);
    if (old.wrapPending) {
        goOnAfterFilledCell(s, row, columnOf(old.row, old.column));
    } else {
        s.row = row;
        s.column = columnOf(old.row, old.column);
    }
    if (old.markRow >= 1) {
        s.markRow = std::clamp(rowOf(old.markRow, old.markColumn), kMarkAboveAll, height);
        s.markColumn = columnOf(old.markRow, old.markColumn);
    } else {
        s.markRow = old.markRow;
        s.markColumn = old.markColumn;
    }
}

// Each row cut at the new width; the rows move as the cursor's did.
void cutRows(Screen& s, int width, int height, int cursorRowShown) {
    const Screen old = s;
    // The rows that left at the top; fewer than none when rows came back at
    // the top (blank here: what they hold is not known).
    int shift = std::max(0, old.row - height);
    if (cursorRowShown > 0)
        shift = std::clamp(old.row - cursorRowShown, old.row - height, old.row - 1);
    resetScreen(s, width, height, 1, 1);
    const int keepColumns = std::min(width, old.width);
    for (int r = std::max(1, 1 - shift); r <= height && r + shift <= old.height; ++r)
        std::memcpy(rowCellsOf(s, r), rowCells(old, r + shift),
                    static_cast<std::size_t>(keepColumns));
    const int row = old.row - shift;
    if (old.wrapPending && old.width < width) {
        // The wrap goes on from the cell after the filled one: the row is no
        // longer full.
        s.row = row;
        s.column = old.width + 1;
    } else if (old.wrapPending) {
        goOnAfterFilledCell(s, row, width);
    } else {
        s.row = row;
        s.column = std::min(old.column, width);
    }
    s.markRow = std::clamp(old.markRow - shift, kMarkAboveAll, height);
    s.markColumn = old.markColumn;
}

}  // namespace

std::optional<Rewrap> rewrapSeen(const Screen& s, int width, int height, CursorShown cursor) {
    width = std::clamp(width, 1, kMostColumns);
    height = std::clamp(height, 1, kMostRows);
    if (cursor.row <= 0 || width == s.width) return std::nullopt;
    const int cutColumn = std::min(s.column, width);
    const int rewrapColumn = linesOf(s).offsetOf(s.row, s.column) % width + 1;
    if (rewrapColumn != cutColumn) {
        if (cursor.column == rewrapColumn) return Rewrap::Split;
        if (cursor.column == cutColumn) return Rewrap::Cut;
    }
    if (height == s.height && cursor.row != s.row) return Rewrap::Split;
    return std::nullopt;
}

void resizeScreen(Screen& s, int width, int height, CursorShown cursor, Rewrap rewrap) {
    width = std::clamp(width, 1, kMostColumns);
    height = std::clamp(height, 1, kMostRows);
    if (rewrap == Rewrap::Split && cursor.row > 0)
        rewrapRows(s, width, height, std::min(cursor.row, height));
    else
        cutRows(s, width, height, cursor.row);
}

}  // namespace pellith::console
