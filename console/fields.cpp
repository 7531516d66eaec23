#include "console/fields.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "console/input_source.h"
#include "platform/control_bytes.h"
#include "platform/numbers.h"

namespace pellith::console {
namespace {

using control::kCr;
using control::kLf;
using control::kTab;
constexpr int kBlank = 32;
constexpr int kQuote = 34;
constexpr int kComma = 44;

bool isBlankOrTab(int b) {
    return b == kBlank || b == kTab;
}

// After a CR: an LF right behind it belongs to the same line end; any other
// byte is left for the next field.
void consumeAfterCr() {
    int next = takeInputByte();
    if (next != kLf && next != kEndMark) pushBackInputByte();
}

// The delimiter skip after a field that ended on a blank, a closing quote or
// its maximum length; `b` is the byte already taken.
void skipDelimiter(int b) {
    while (isBlankOrTab(b)) b = takeInputByte();
    if (b == kLf || b == kComma || b == kEndMark) return;
    if (b == kCr) {
        consumeAfterCr();
        return;
    }
    pushBackInputByte();
}

// The C library's white space, as strtod and strtoul know it in the "C" locale.
bool isCSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int digitValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

// Reads an unsigned 32-bit number the way strtoul does on a 32-bit platform: a
// value that does not fit gives 4294967295 whatever the sign, otherwise a "-"
// negates it modulo 2^32.
uint32_t readUnsigned32(std::string_view s, int base) {
    std::size_t i = 0;
    while (i < s.size() && isCSpace(static_cast<unsigned char>(s[i]))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (base == 16 && i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X'))
        i += 2;
    uint64_t value = 0;
    bool overflow = false;
    for (; i < s.size(); ++i) {
        int d = digitValue(static_cast<unsigned char>(s[i]));
        if (d >= base) break;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        if (value > 0xFFFFFFFFu) {
            overflow = true;
            value = 0xFFFFFFFFu;  // keeps the product below 2^64 for the next digit
        }
    }
    if (overflow) return 0xFFFFFFFFu;
    uint32_t v = static_cast<uint32_t>(value);
    return negative ? 0u - v : v;
}

uint16_t integerFieldValue(std::string_view s) {
    int base = 10;
    if (s.size() >= 2 && s[0] == '&') {
        switch (s[1]) {
            case 'H':
            case 'h': base = 16, s.remove_prefix(2); break;
            case 'O':
            case 'o': base = 8, s.remove_prefix(2); break;
            case 'B':
            case 'b': base = 2, s.remove_prefix(2); break;
            default: base = 8, s.remove_prefix(1); break;
        }
    }
    return static_cast<uint16_t>(readUnsigned32(s, base));
}

uint16_t floatingFieldValue(std::string_view s) {
    // A number field is short; a terminated copy keeps strtod inside the field.
    char text[kNumberFieldMax + 1];
    std::size_t n = s.size() < kNumberFieldMax ? s.size() : kNumberFieldMax;
    std::memcpy(text, s.data(), n);
    text[n] = '\0';
    // The process keeps the default rounding mode, to nearest with ties to even.
    double r = std::nearbyint(platform::parseDoubleC(text));
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return 0;  // NaN fails too
    return static_cast<uint16_t>(static_cast<uint32_t>(static_cast<int32_t>(r)));
}

}  // namespace

Field takeField(FieldKind kind, std::size_t maxLength) {
    Field field;
    int b = takeInputByte();
    while (isBlankOrTab(b)) b = takeInputByte();
    if (b == kEndMark) return field;

    bool inQuotes = false;
    bool radixSeen = false;
    for (;;) {
        // Handle b; either finish the field (return) or fall through to take the next byte.
        if (b == kLf) return field;
        if (b == kCr) {
            consumeAfterCr();
            return field;
        }
        if (b == kQuote && inQuotes) {
            inQuotes = false;
            if (kind == FieldKind::Text) {
                skipDelimiter(takeInputByte());
                return field;
            }
        } else if (b == kQuote && field.bytes.empty()) {
            inQuotes = true;
        } else if (b == kComma && !inQuotes) {
            return field;
        } else if (isBlankOrTab(b) && !inQuotes && kind == FieldKind::Number) {
            skipDelimiter(b);
            return field;
        } else {
            char c = static_cast<char>(b);
            if (b == '&') {
                radixSeen = true;
            } else if (b == '.' || b == 'e' || b == 'E') {
                if (!radixSeen) field.floating = true;
            } else if ((b == 'd' || b == 'D') && !radixSeen) {
                field.floating = true;
                if (kind == FieldKind::Number) c = b == 'd' ? 'e' : 'E';
            }
            field.bytes.push_back(c);
        }

        b = takeInputByte();
        if (b == kEndMark) return field;
        if (field.bytes.size() >= maxLength) {
            skipDelimiter(b);
            return field;
        }
    }
}

std::string takeTextField() {
    std::string bytes = takeField(FieldKind::Text, kTextFieldMax).bytes;
    if (std::size_t nul = bytes.find('\0'); nul != std::string::npos) bytes.resize(nul);
    return bytes;
}

uint16_t takeNumberField() {
    // The common answer, decimal digits and a line end all at hand: its value
    // straight from them, as the field and its conversion below make it (a
    // value past 32 bits is 4294967295).
    const std::string_view at = inputBytesAtHand();
    uint64_t value = 0;
    std::size_t n = 0;
    for (; n < at.size() && n + 1 < kNumberFieldMax && at[n] >= '0' && at[n] <= '9'; ++n)
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(at[n] - '0'), 0xFFFFFFFFu);
    if (n > 0 && n < at.size() && at[n] == kLf) {
        takeInputBytes(n + 1);
        return static_cast<uint16_t>(value);
    }
    Field field = takeField(FieldKind::Number, kNumberFieldMax);
    return numberFieldValue(field.bytes, field.floating);
}

uint16_t numberFieldValue(std::string_view bytes, bool floating) {
    std::size_t start = bytes.find_first_not_of(' ');
    if (start == std::string_view::npos) return 0;
    bytes.remove_prefix(start);
    return floating ? floatingFieldValue(bytes) : integerFieldValue(bytes);
}

}  // namespace pellith::console
