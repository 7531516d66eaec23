/*
 * Converts CP932 text and single double-byte characters through iconv, guided by the codeset of
 * the current locale. Whole strings go through convertText, which gives either the complete result
 * or nothing, never a part. Single pairs are looked up in a table built with one iconv descriptor
 * on the first valid lookup, so later lookups cost only an index. Zero in that table means the
 * pair has no single code point.
 */
#include "platform/cp932.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <cerrno>
#include <cstdint>
#include <cwchar>
#include <vector>

namespace pellith::platform {

Codeset localeCodeset() {
    // Reports the locale set by setlocale; a process that has not called it is in the "C" locale.
    const char* name = nl_langinfo(CODESET);
    if (name == nullptr) return Codeset::Other;
    if (strcasecmp(name, "UTF-8") == 0 || strcasecmp(name, "UTF8") == 0) return Codeset::Utf8;
    if (strcasecmp(name, "CP932") == 0 || strcasecmp(name, "SJIS") == 0 ||
        strcasecmp(name, "SHIFT_JIS") == 0 || strcasecmp(name, "SHIFT-JIS") == 0 ||
        strcasecmp(name, "WINDOWS-31J") == 0 || strcasecmp(name, "MS_KANJI") == 0)
        return Codeset::Cp932;
    return Codeset::Other;
}

std::optional<std::string> convertText(std::string_view bytes, const char* from, const char* to) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    // A first guess at the room, not a limit: 10 bytes in give 56 out, and the loop doubles that
    // on E2BIG.
    out.resize(bytes.size() * 4 + 16);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    bool ok = true;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                // Growing may move the string's storage, so the write position is kept as an
                // offset and the pointer made anew. iconv has already advanced past what it
                // converted, so the next round resumes there.
                size_t used = static_cast<size_t>(outPtr - out.data());
                out.resize(out.size() * 2);
                outPtr = out.data() + used;
                outLeft = out.size() - used;
                continue;
            }
            ok = false;
            break;
        }
    }
    // With no input, iconv writes what a stateful encoding needs to return to its initial shift
    // state; the result would otherwise end in the middle of a shift.
    if (ok && iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) ok = false;
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(static_cast<size_t>(outPtr - out.data()));
    return out;
}

std::optional<std::string> cp932ToLocale(std::string_view bytes) {
    switch (localeCodeset()) {
        case Codeset::Cp932: return std::string(bytes);
        case Codeset::Utf8: return convertText(bytes, "CP932", "UTF-8");
        case Codeset::Other: return convertText(bytes, "CP932", nl_langinfo(CODESET));
    }
    return std::nullopt;
}

namespace {

// One code point from iconv's UTF-32 output, or 0 when the bytes convert to
// nothing or to more than one character.
char32_t decodeOne(iconv_t cd, const char* bytes, std::size_t length) {
    // The descriptor is shared by all pairs: this clears any state the previous one left.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes);
    std::size_t inLeft = length;
    uint32_t out[2] = {0, 0};
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t outLeft = sizeof out;
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return 0;
    // Exactly one code point leaves 4 of the 8 bytes free; two leave none, and the pair counts as
    // unmapped.
    if (inLeft != 0 || outLeft != sizeof out - sizeof out[0]) return 0;
    return static_cast<char32_t>(out[0]);
}

std::vector<char32_t> buildPairTable() {
    std::vector<char32_t> table(kCp932LeadCount * kCp932TrailCount, 0);
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return table;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!isCp932LeadByte(static_cast<unsigned char>(lead))) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (!isCp932TrailByte(static_cast<unsigned char>(trail))) continue;
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            table[cp932LeadIndex(static_cast<unsigned char>(lead)) * kCp932TrailCount +
                  cp932TrailIndex(static_cast<unsigned char>(trail))] = decodeOne(cd, pair, 2);
        }
    }
    iconv_close(cd);
    return table;
}

}  // namespace

char32_t cp932PairCodePoint(unsigned char lead, unsigned char trail) {
    // The index is only meaningful for valid bytes, so this check must come before the lookup.
    if (!isCp932LeadByte(lead) || !isCp932TrailByte(trail)) return 0;
    static const std::vector<char32_t> table = buildPairTable();
    return table[cp932LeadIndex(lead) * kCp932TrailCount + cp932TrailIndex(trail)];
}

int characterColumns(char32_t cp) {
    return ::wcwidth(static_cast<wchar_t>(cp));
}

}  // namespace pellith::platform
