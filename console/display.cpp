#include "console/display.h"

#include <algorithm>

#include "platform/bell.h"
#include "platform/control_bytes.h"
#include "platform/output_buffer.h"
#include "platform/tty.h"
#include "platform/utf8.h"
#include "platform/vt/sequences.h"

namespace pellith::console {
namespace {

namespace vt = platform::vt;
using platform::appendUtf8;

// How a cell is read in its row.
enum Pairing : uint8_t {
    kSingle = 0,      // a character of its own (or a lone byte)
    kPairLead = 1,    // first half of a two-byte character
    kPairTrail = 2,   // second half
    kSplitTrail = 3,  // column 1: second half of a character begun on the row above
};

constexpr uint16_t kUnknown = 0xFFFF;
constexpr uint16_t kShownBlank = kBlank;  // a blank, single
constexpr char32_t kReplacement = 0xFFFD;

constexpr uint16_t shownAs(uint8_t b, Pairing p) {
    return static_cast<uint16_t>(b | (p << 8));
}

std::size_t at(const Display& d, int row, int column) {
    return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(d.width) +
           static_cast<std::size_t>(column - 1);
}

// The character a byte of its own shows in a UTF-8 locale.
char32_t utf8Glyph(uint8_t b) {
    if (b < 0x20) return 0x2400 + b;
    if (b == control::kDel) return 0x2421;
    char32_t cp = platform::cp932ByteCodePoint(b);
    return cp != 0 ? cp : kReplacement;
}

bool printableAscii(uint8_t b) {
    return b >= 0x20 && b < 0x7F;
}

// ---- the terminal's cursor ------------------------------------------------

void moveTo(Display& d, int row, int column) {
    if (d.cursorRow == row && d.cursorColumn == column) return;
    vt::appendCursorMove(d.out, {d.cursorRow, d.cursorColumn, d.height, d.lineFeedKeepsColumn}, row,
                         column);
    d.cursorRow = row;
    d.cursorColumn = column;
}

// The cursor moved on by `cells`; `known`: the glyph is as wide as that for
// sure. A glyph in the last column leaves the cursor where terminals differ.
void advance(Display& d, int cells, bool known) {
    d.cursorColumn += cells;
    if (!known || d.cursorColumn > d.width) d.cursorRow = 0;
}

void emit(Display& d) {
    if (d.out.empty()) return;
    platform::bufferOutput(d.out);
    d.out.clear();
}

// ---- drawing one character ------------------------------------------------

void drawPlaceholder(Display& d, int row, int column) {
    moveTo(d, row, column);
    if (d.codeset == platform::Codeset::Utf8) {
        appendUtf8(d.out, kReplacement);
        advance(d, 1, false);
    } else {
        d.out += '?';
        advance(d, 1, true);
    }
}

void drawSingle(Display& d, int row, int column, uint8_t b) {
    if (printableAscii(b)) {
        moveTo(d, row, column);
        d.out += static_cast<char>(b);
        advance(d, 1, true);
        return;
    }
    switch (d.codeset) {
        case platform::Codeset::Utf8: {
            char32_t cp = utf8Glyph(b);
            if (cp == kReplacement) return drawPlaceholder(d, row, column);
            moveTo(d, row, column);
            appendUtf8(d.out, cp);
            break;
        }
        case platform::Codeset::Cp932:
            moveTo(d, row, column);
            d.out += printableAscii(b) || (b >= 0xA1 && b <= 0xDF) ? static_cast<char>(b) : '?';
            break;
        case platform::Codeset::Other:
            moveTo(d, row, column);
            d.out += printableAscii(b) ? static_cast<char>(b) : '?';
            break;
    }
    advance(d, 1, true);
}

void drawPair(Display& d, int row, int column, uint8_t lead, uint8_t trail) {
    const char32_t cp = platform::cp932PairCodePoint(lead, trail);
    const bool privateUse = cp >= 0xE000 && cp <= 0xF8FF;
    if (cp == 0 || privateUse || d.codeset == platform::Codeset::Other) {
        drawPlaceholder(d, row, column);
        drawPlaceholder(d, row, column + 1);
        return;
    }
    moveTo(d, row, column);
    if (d.codeset == platform::Codeset::Cp932) {
        d.out += static_cast<char>(lead);
        d.out += static_cast<char>(trail);
        advance(d, 2, true);
        return;
    }
    if (platform::characterColumns(cp) == 2) {
        appendUtf8(d.out, cp);
        advance(d, 2, true);
        return;
    }
    // The terminal may draw it one column wide or two: blank both cells, then
    // draw it on the first, and position the next glyph explicitly.
    d.out += "  ";
    advance(d, 2, true);
    moveTo(d, row, column);
    appendUtf8(d.out, cp);
    advance(d, 2, false);
}

// ---- reading a row ----------------------------------------------------------

// Reads row r from column `from` on and draws what now differs from what the
// terminal shows. Columns past `to` are unchanged, so the reading stops at
// the first unit boundary there that the last reading shared.
void drawRow(Display& d, const Screen& s, int r, int from, int to, bool draw) {
    const int width = d.width;
    const uint8_t* cells = rowCells(s, r);
    uint8_t* pairing = &d.pairing[at(d, r, 1)];
    uint16_t* shown = &d.shown[at(d, r, 1)];
    const bool carry = r > 1 && d.endsWithLead[static_cast<std::size_t>(r - 2)] != 0;
    if (carry != (d.carriedIn[static_cast<std::size_t>(r - 1)] != 0)) from = 1;
    d.carriedIn[static_cast<std::size_t>(r - 1)] = carry;
    // Start at the unit that holds `from`, or at a lone lead byte just before
    // it, which the changed cell may now complete.
    int c = from;
    if (c > 1 && pairing[c - 1] == kPairTrail) --c;
    if (c > 1 && pairing[c - 2] == kSingle && platform::isCp932LeadByte(cells[c - 2])) --c;
    while (c <= width) {
        if (c > to && c > 1 && pairing[c - 1] != kPairTrail) return;  // the rest reads as before
        const uint8_t b = cells[c - 1];
        if (c == 1 && carry && platform::isCp932TrailByte(b)) {
            if (draw && shown[0] != shownAs(b, kSplitTrail)) drawPlaceholder(d, r, 1);
            pairing[0] = kSplitTrail;
            shown[0] = shownAs(b, kSplitTrail);
            c = 2;
            continue;
        }
        if (c < width && platform::isCp932LeadByte(b) && platform::isCp932TrailByte(cells[c])) {
            const uint8_t trail = cells[c];
            if (draw &&
                (shown[c - 1] != shownAs(b, kPairLead) || shown[c] != shownAs(trail, kPairTrail)))
                drawPair(d, r, c, b, trail);
            pairing[c - 1] = kPairLead;
            pairing[c] = kPairTrail;
            shown[c - 1] = shownAs(b, kPairLead);
            shown[c] = shownAs(trail, kPairTrail);
            c += 2;
            continue;
        }
        // An unchanged character under the terminal's cursor, amid the changes,
        // costs one byte to send again, less than moving the cursor over it.
        const bool onTheWay =
            c <= to && d.cursorRow == r && d.cursorColumn == c && b >= 0x20 && b < 0x7F;
        if (draw && (shown[c - 1] != shownAs(b, kSingle) || onTheWay)) drawSingle(d, r, c, b);
        pairing[c - 1] = kSingle;
        shown[c - 1] = shownAs(b, kSingle);
        ++c;
    }
    d.endsWithLead[static_cast<std::size_t>(r - 1)] =
        pairing[width - 1] == kSingle && platform::isCp932LeadByte(cells[width - 1]);
}

// Reads every row again without drawing; the terminal's cells are unknown.
void readAllRows(Display& d, const Screen& s) {
    std::fill(d.carriedIn.begin(), d.carriedIn.end(), 0);
    std::fill(d.endsWithLead.begin(), d.endsWithLead.end(), 0);
    for (int r = 1; r <= d.height; ++r) drawRow(d, s, r, 1, d.width, false);
    std::fill(d.shown.begin(), d.shown.end(), kUnknown);
}

void sizeTo(Display& d, const Screen& s) {
    d.width = s.width;
    d.height = s.height;
    const std::size_t cells =
        static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height);
    d.shown.assign(cells, kUnknown);
    d.pairing.assign(cells, kSingle);
    d.endsWithLead.assign(static_cast<std::size_t>(s.height), 0);
    d.carriedIn.assign(static_cast<std::size_t>(s.height), 0);
}

}  // namespace

void resetDisplay(Display& d, const Screen& s, platform::Codeset codeset, bool cursorKnown) {
    d.codeset = codeset;
    d.out.clear();
    sizeTo(d, s);
    readAllRows(d, s);
    d.cursorRow = cursorKnown ? s.row : 0;
    d.cursorColumn = cursorKnown ? s.column : 0;
}

void forgetShown(Display& d, const Screen& s) {
    sizeTo(d, s);
    readAllRows(d, s);
    d.cursorRow = 0;
}

namespace {

// Draws what changed, into d.out.
void drawChangedRows(Display& d, Screen& s) {
    // After a scroll the new top row may have been read as the continuation
    // of a row that has left: read it again.
    int first = s.firstChangedRow;
    if (d.height > 0 && d.carriedIn[0] != 0) first = 1;
    if (first != 0) {
        bool carry = first > 1 && d.endsWithLead[static_cast<std::size_t>(first - 2)] != 0;
        for (int r = first; r <= d.height; ++r) {
            const std::size_t i = static_cast<std::size_t>(r - 1);
            const bool changed = s.changedFrom[i] <= s.changedTo[i];
            const bool carryChanged = carry != (d.carriedIn[i] != 0);
            if (changed || carryChanged)
                drawRow(d, s, r, changed ? s.changedFrom[i] : 1, changed ? s.changedTo[i] : 1,
                        true);
            else if (r > s.lastChangedRow)
                break;
            carry = d.endsWithLead[i] != 0;
        }
        clearChanged(s);
    }
}

}  // namespace

void drawChanges(Display& d, Screen& s) {
    drawChangedRows(d, s);
    emit(d);
}

void drawAfterWrite(Display& d, Screen& s) {
    // A program writes a string byte by byte: drawing a lead byte alone would
    // draw a placeholder, then the character when its trail comes.
    const int row = s.row;
    const int column = s.column - 1;
    int& changedTo = s.changedTo[static_cast<std::size_t>(row - 1)];
    const bool hold = !s.wrapPending && column >= 1 && column < s.width && changedTo == column &&
                      platform::isCp932LeadByte(rowCells(s, row)[column - 1]);
    if (hold) --changedTo;
    drawChangedRows(d, s);
    if (hold) markChanged(s, row, column);
    // Whatever the output buffer holds then ends with the cursor on its cell,
    // so the timely flush shows it there during a long computation too. After
    // plain text the terminal's cursor is there already and this costs nothing.
    moveTo(d, s.row, s.column);
    emit(d);
}

void drawScroll(Display& d, Screen& s, int64_t n) {
    drawChanges(d, s);
    const int height = d.height;
    if (d.cursorRow != height) moveTo(d, height, d.cursorRow == 0 ? 1 : d.cursorColumn);
    d.out.append(static_cast<std::size_t>(n), vt::kLineFeed);
    if (!d.lineFeedKeepsColumn) d.cursorRow = 0;
    const std::size_t width = static_cast<std::size_t>(d.width);
    const std::size_t rows = static_cast<std::size_t>(std::min<int64_t>(n, height));
    const std::size_t kept = static_cast<std::size_t>(height) - rows;
    // The terminal's rows moved up with the screen's; the new ones are blank.
    std::copy(d.shown.begin() + static_cast<std::ptrdiff_t>(rows * width), d.shown.end(),
              d.shown.begin());
    std::copy(d.pairing.begin() + static_cast<std::ptrdiff_t>(rows * width), d.pairing.end(),
              d.pairing.begin());
    std::copy(d.endsWithLead.begin() + static_cast<std::ptrdiff_t>(rows), d.endsWithLead.end(),
              d.endsWithLead.begin());
    std::copy(d.carriedIn.begin() + static_cast<std::ptrdiff_t>(rows), d.carriedIn.end(),
              d.carriedIn.begin());
    std::fill(d.shown.begin() + static_cast<std::ptrdiff_t>(kept * width), d.shown.end(),
              kShownBlank);
    std::fill(d.pairing.begin() + static_cast<std::ptrdiff_t>(kept * width), d.pairing.end(),
              kSingle);
    std::fill(d.endsWithLead.begin() + static_cast<std::ptrdiff_t>(kept), d.endsWithLead.end(), 0);
    std::fill(d.carriedIn.begin() + static_cast<std::ptrdiff_t>(kept), d.carriedIn.end(), 0);
    if (kept > 0) d.carriedIn[kept] = d.endsWithLead[kept - 1];
    emit(d);
}

void drawClear(Display& d, const Screen& s) {
    d.out += vt::kEraseScreen;
    std::fill(d.shown.begin(), d.shown.end(), kShownBlank);
    std::fill(d.pairing.begin(), d.pairing.end(), kSingle);
    std::fill(d.endsWithLead.begin(), d.endsWithLead.end(), 0);
    std::fill(d.carriedIn.begin(), d.carriedIn.end(), 0);
    moveTo(d, s.row, s.column);  // ED leaves the cursor where it was
    emit(d);
}

void placeTerminalCursor(Display& d, const Screen& s) {
    moveTo(d, s.row, s.column);
    emit(d);
}

void soundTone(Display& d, Screen& s, int row, int column) {
    drawChanges(d, s);
    moveTo(d, row, column);
    d.out += vt::kBell;
    emit(d);
    platform::flushBufferedOutput();
    platform::pauseForTone();
}

}  // namespace pellith::console
