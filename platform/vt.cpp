/*
 * Builds the cursor-move sequence and, in the other direction, cuts a cursor report out of mixed
 * terminal input, leaving the bytes around it in order.
 */
#include "platform/vt.h"

namespace pellith::platform::vt {

namespace {

void appendNumber(std::string& out, int value) {
    char digits[12];
    int n = 0;
    // Digits come out last first, so 120 is stored as 0, 2, 1 and copied backwards; a negative
    // value becomes 0.
    unsigned v = value > 0 ? static_cast<unsigned>(value) : 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 && n < 11);
    while (n > 0) out += digits[--n];
}

}  // namespace

void appendCursorTo(std::string& out, int row, int column) {
    out += "\x1b[";
    appendNumber(out, row);
    out += ';';
    appendNumber(out, column);
    out += 'H';
}

namespace {

// Reads decimal digits at bytes[i...]; false when there are none or too many.
bool readNumber(const std::string& bytes, std::size_t& i, int& value) {
    std::size_t start = i;
    value = 0;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') {
        // A seventh digit fails the number, which keeps value at 999999 or below, clear of int
        // overflow.
        if (i - start >= 6) return false;
        value = value * 10 + (bytes[i] - '0');
        ++i;
    }
    return i > start;
}

}  // namespace

std::optional<CursorReport> extractCursorReport(std::string& bytes) {
    // In ESC [ A ESC [ 5;12R the first ESC fails at A and stays; the second gives row 5, column
    // 12.
    for (std::size_t start = bytes.find('\x1b'); start != std::string::npos;
         start = bytes.find('\x1b', start + 1)) {
        std::size_t i = start + 1;
        if (i >= bytes.size() || bytes[i] != '[') continue;
        ++i;
        CursorReport report;
        if (!readNumber(bytes, i, report.row)) continue;
        if (i >= bytes.size() || bytes[i] != ';') continue;
        ++i;
        if (!readNumber(bytes, i, report.column)) continue;
        if (i >= bytes.size() || bytes[i] != 'R') continue;
        bytes.erase(start, i + 1 - start);
        return report;
    }
    return std::nullopt;
}

}  // namespace pellith::platform::vt
