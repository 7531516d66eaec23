// Code page 932 on Windows: the system's own, through MultiByteToWideChar and
// WideCharToMultiByte. The console is written in UTF-16, so the display
// speaks UTF-8 here, whatever the console's code page.
#include "platform/cp932.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace pellith::platform {
namespace {

constexpr UINT kCp932 = 932;

UINT codePageNamed(const char* name) {
    if (std::strcmp(name, "CP932") == 0) return kCp932;
    if (std::strcmp(name, "UTF-8") == 0) return CP_UTF8;
    return 0;
}

std::optional<std::wstring> toWide(std::string_view bytes, UINT codePage) {
    if (bytes.empty()) return std::wstring();
    const int n = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(),
                                        static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(),
                          static_cast<int>(bytes.size()), wide.data(), n);
    return wide;
}

std::optional<std::string> fromWide(const std::wstring& wide, UINT codePage) {
    if (wide.empty()) return std::string();
    // Code page 932 must not put a look-alike or "?" in place of a character
    // it has no form for.
    BOOL usedDefault = FALSE;
    const DWORD flags = codePage == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL* defaulted = codePage == CP_UTF8 ? nullptr : &usedDefault;
    const int n = ::WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, defaulted);
    if (n <= 0 || usedDefault) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), bytes.data(),
                          n, nullptr, nullptr);
    return bytes;
}

std::vector<char32_t> buildPairTable() {
    std::vector<char32_t> table(kCp932LeadCount * kCp932TrailCount, 0);
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!isCp932LeadByte(static_cast<unsigned char>(lead))) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (!isCp932TrailByte(static_cast<unsigned char>(trail))) continue;
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            wchar_t wide[2] = {0, 0};
            if (::MultiByteToWideChar(kCp932, MB_ERR_INVALID_CHARS, pair, 2, wide, 2) != 1)
                continue;
            table[cp932LeadIndex(static_cast<unsigned char>(lead)) * kCp932TrailCount +
                  cp932TrailIndex(static_cast<unsigned char>(trail))] = wide[0];
        }
    }
    return table;
}

}  // namespace

Codeset localeCodeset() {
    return Codeset::Utf8;
}

std::optional<std::string> convertText(std::string_view bytes, const char* from, const char* to) {
    const UINT fromPage = codePageNamed(from);
    const UINT toPage = codePageNamed(to);
    if (fromPage == 0 || toPage == 0) return std::nullopt;
    std::optional<std::wstring> wide = toWide(bytes, fromPage);
    if (!wide) return std::nullopt;
    return fromWide(*wide, toPage);
}

std::optional<std::string> cp932ToLocale(std::string_view bytes) {
    return convertText(bytes, "CP932", "UTF-8");
}

char32_t cp932PairCodePoint(unsigned char lead, unsigned char trail) {
    if (!isCp932LeadByte(lead) || !isCp932TrailByte(trail)) return 0;
    static const std::vector<char32_t> table = buildPairTable();
    return table[cp932LeadIndex(lead) * kCp932TrailCount + cp932TrailIndex(trail)];
}

// The console gives the East Asian wide characters two cells; the width of
// the others among code page 932's (Greek, box drawing, the symbols) is the
// font's choice, which nothing here can ask.
int characterColumns(char32_t cp) {
    struct Range {
        char32_t first, last;
    };
    static constexpr Range kWide[] = {
        {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF},
        {0x4E00, 0x9FFF}, {0xA000, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
        {0xFE30, 0xFE4F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6},
    };
    for (const Range& r : kWide)
        if (cp >= r.first && cp <= r.last) return 2;
    return cp < 0x300 ? 1 : 0;
}

}  // namespace pellith::platform
