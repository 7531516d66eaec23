#include "platform/vt/sequences.h"

#include <algorithm>

#include "platform/control_bytes.h"

namespace pellith::platform::vt {
namespace {

constexpr char kEscape = static_cast<char>(control::kEsc);

void appendNumber(std::string& out, int value) {
    char digits[12];
    int n = 0;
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

void appendCursorMove(std::string& out, const CursorAt& from, int row, int column) {
    if (from.row >= 1) {
        if (row == from.row && column == 1) {
            out += kCarriageReturn;
            return;
        }
        if (row == from.row && column == from.column - 1) {
            out += kBackspace;
            return;
        }
        if (row == from.row + 1 && from.row < from.height) {
            if (!from.lineFeedKeepsColumn) {
                if (column == 1) {
                    out += kLineFeed;  // a LF that returns as well
                    return;
                }
            } else if (column == from.column) {
                out += kLineFeed;
                return;
            } else if (column == 1) {
                out += kCarriageReturn;
                out += kLineFeed;
                return;
            }
        }
    }
    appendCursorTo(out, row, column);
}

namespace {

// Reads decimal digits at bytes[i...]; false when there are none or too many.
bool readNumber(const std::string& bytes, std::size_t& i, int& value) {
    std::size_t start = i;
    value = 0;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') {
        if (i - start >= 6) return false;
        value = value * 10 + (bytes[i] - '0');
        ++i;
    }
    return i > start;
}

}  // namespace

std::optional<CursorReport> extractCursorReport(std::string& bytes) {
    for (std::size_t start = bytes.find(kEscape); start != std::string::npos;
         start = bytes.find(kEscape, start + 1)) {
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

bool extractDeviceAttributes(std::string& bytes) {
    for (std::size_t start = bytes.find(kEscape); start != std::string::npos;
         start = bytes.find(kEscape, start + 1)) {
        std::size_t i = start + 1;
        if (i + 1 >= bytes.size() || bytes[i] != '[' || bytes[i + 1] != '?') continue;
        i += 2;
        while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) ++i;
        if (i >= bytes.size() || bytes[i] != 'c') continue;
        bytes.erase(start, i + 1 - start);
        return true;
    }
    return false;
}

namespace {

// The longest sequence sent (a cursor placement) is far shorter than this.
constexpr std::size_t kLongestSequence = 32;

// The length of the escape sequence that starts at bytes[0]; 0 when `bytes`
// ends before it does.
std::size_t sequenceLength(std::string_view bytes) {
    std::size_t i = 1;
    auto is = [&](unsigned char lo, unsigned char hi) {
        return i < bytes.size() && static_cast<unsigned char>(bytes[i]) >= lo &&
               static_cast<unsigned char>(bytes[i]) <= hi;
    };
    if (i < bytes.size() && bytes[i] == '[') {  // CSI: parameters, intermediates, a final byte
        ++i;
        while (is(0x30, 0x3F)) ++i;
        while (is(0x20, 0x2F)) ++i;
        return is(0x40, 0x7E) ? i + 1 : 0;
    }
    while (is(0x20, 0x2F)) ++i;  // ESC, intermediates, a final byte
    return is(0x30, 0x7E) ? i + 1 : 0;
}

// How many bytes one character that starts with `lead` takes in the codeset.
std::size_t characterLength(unsigned char lead, Codeset codeset) {
    if (codeset == Codeset::Utf8) {
        if (lead >= 0xF0) return 4;
        if (lead >= 0xE0) return 3;
        if (lead >= 0xC0) return 2;
        return 1;
    }
    if (codeset == Codeset::Cp932 && isCp932LeadByte(lead)) return 2;
    return 1;
}

// The bytes still missing from the character that `sent` ends inside.
std::size_t missingCharacterBytes(std::string_view sent, Codeset codeset) {
    if (codeset == Codeset::Utf8) {
        // A lead byte among the last three, with only continuation bytes after it.
        std::size_t back = 0;
        while (back < sent.size() && back < 3) {
            unsigned char b = static_cast<unsigned char>(sent[sent.size() - 1 - back]);
            if ((b & 0xC0) != 0x80) {
                std::size_t length = characterLength(b, codeset);
                return length > back + 1 ? length - back - 1 : 0;
            }
            ++back;
        }
        return 0;
    }
    if (codeset == Codeset::Cp932) {
        // A byte below 0x40 is never the second of a pair: pair the bytes from there.
        std::size_t i = sent.size();
        while (i > 0 && static_cast<unsigned char>(sent[i - 1]) >= 0x40) --i;
        while (i < sent.size()) i += characterLength(static_cast<unsigned char>(sent[i]), codeset);
        return i - sent.size();
    }
    return 0;
}

}  // namespace

std::size_t restOfCutUnit(std::string_view sent, std::string_view unsent, Codeset codeset) {
    const std::size_t from = sent.size() > kLongestSequence ? sent.size() - kLongestSequence : 0;
    const std::size_t escape = sent.rfind(kEscape);
    if (escape != std::string_view::npos && escape >= from) {
        char joined[2 * kLongestSequence];
        const std::size_t inSent = sent.size() - escape;
        const std::size_t more = std::min(unsent.size(), kLongestSequence);
        sent.copy(joined, inSent, escape);
        unsent.copy(joined + inSent, more);
        const std::size_t length = sequenceLength(std::string_view(joined, inSent + more));
        if (length == 0) return std::min(unsent.size(), kLongestSequence);
        if (length > inSent) return length - inSent;
    }
    return std::min(missingCharacterBytes(sent, codeset), unsent.size());
}

}  // namespace pellith::platform::vt
