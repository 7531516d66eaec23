#pragma once
// Code page 932 (Shift_JIS as Windows has it) and the locale's character set:
// through the C library's iconv and glibc's "CP932" converter on POSIX, the
// tables made from it in the browser, the system's own code page on Windows.

#include <optional>
#include <string>
#include <string_view>

namespace pellith::platform {

enum class Codeset { Utf8, Cp932, Other };

// The character set of the current locale (setlocale must have run).
Codeset localeCodeset();

// Converts between two iconv character sets; nothing when any byte fails.
std::optional<std::string> convertText(std::string_view bytes, const char* from, const char* to);

// Code page 932 bytes in the locale's character set; nothing when the bytes
// are not valid code page 932 or the locale cannot show them.
std::optional<std::string> cp932ToLocale(std::string_view bytes);

// The columns the terminal gives the character, as far as the locale says:
// 2 for a wide one, 1 for a narrow one, 0 or less when it does not say.
int characterColumns(char32_t cp);

// True for a byte that starts a double-byte character (0x81-0x9F, 0xE0-0xFC).
constexpr bool isCp932LeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
// True for a byte that may end a double-byte character (0x40-0x7E, 0x80-0xFC).
constexpr bool isCp932TrailByte(unsigned char b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// The tables of double-byte characters are indexed by lead index (0x81-0x9F,
// then 0xE0-0xFC) times kCp932TrailCount plus trail index (0x40-0x7E, then
// 0x80-0xFC).
inline constexpr int kCp932LeadCount = 0x9F - 0x81 + 1 + 0xFC - 0xE0 + 1;   // 60
inline constexpr int kCp932TrailCount = 0x7E - 0x40 + 1 + 0xFC - 0x80 + 1;  // 188
constexpr int cp932LeadIndex(unsigned char lead) {
    return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + (0x9F - 0x81 + 1);
}
constexpr int cp932TrailIndex(unsigned char trail) {
    return trail <= 0x7E ? trail - 0x40 : trail - 0x80 + (0x7E - 0x40 + 1);
}

// The Unicode code point of the double-byte character lead, trail, or 0 when
// code page 932 gives those two bytes none. The table is built once, with
// iconv, at the first call.
char32_t cp932PairCodePoint(unsigned char lead, unsigned char trail);

// The Unicode code point of a character of one byte (ASCII and the half-width
// katakana 0xA1-0xDF), or 0 for a byte that is no character on its own.
constexpr char32_t cp932ByteCodePoint(unsigned char b) {
    if (b < 0x80) return b;
    if (b >= 0xA1 && b <= 0xDF) return 0xFF61 + (b - 0xA1);
    return 0;
}

}  // namespace pellith::platform
