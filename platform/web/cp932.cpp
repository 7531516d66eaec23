// Code page 932 in the browser build: the page's terminal takes UTF-8, and
// the conversions use the tables made from glibc's iconv at build time, so
// they give what the console's iconv gives.
#include "platform/cp932.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "platform/utf8.h"
#include "platform/web/cp932_tables.h"

namespace pellith::platform {
namespace {

namespace tables = cp932_tables;

// All or nothing: one undecodable byte or pair discards everything decoded before it, so a caller
// never gets partial text. Empty input gives an empty string, not nullopt.
std::optional<std::string> decodeCp932(std::string_view bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        char32_t cp;
        if (isCp932LeadByte(b)) {
            // A lead byte at the very end has no trail byte to read, so the text counts as
            // malformed.
            if (i + 1 == bytes.size()) return std::nullopt;
            // Steps onto the trail byte; the loop's own increment then passes it.
            cp = cp932PairCodePoint(b, static_cast<unsigned char>(bytes[++i]));
        } else {
            cp = tables::kSingle[b];
        }
        if (cp == 0 && b != 0) return std::nullopt;  // NUL alone decodes to 0
        appendUtf8(out, cp);
    }
    return out;
}

std::optional<std::string> encodeCp932(std::string_view utf8) {
    const tables::Encoding* const first = tables::kEncode;
    const tables::Encoding* const last = tables::kEncode + tables::kEncodeCount;
    std::string out;
    // No increment here: nextUtf8 moves i past each character it reads.
    for (std::size_t i = 0; i < utf8.size();) {
        std::optional<char32_t> cp = nextUtf8(utf8, i);
        if (!cp) return std::nullopt;
        const tables::Encoding* e = std::lower_bound(
            first, last, *cp,
            [](const tables::Encoding& x, char32_t value) { return x.codePoint < value; });
        // lower_bound finds the first entry not below the code point, which may be a larger one or
        // the end, so equality decides.
        if (e == last || e->codePoint != *cp) return std::nullopt;
        // The lead byte goes first: 0x82A0 is written as 0x82, then 0xA0. An entry of length 0
        // writes nothing yet still succeeds.
        if (e->length == 2) out += static_cast<char>(e->bytes >> 8);
        if (e->length >= 1) out += static_cast<char>(e->bytes & 0xFF);
    }
    return out;
}

}  // namespace

Codeset localeCodeset() {
    return Codeset::Utf8;
}

// Names must match exactly, case included; any other pair, even CP932 to CP932, gives nullopt.
std::optional<std::string> convertText(std::string_view bytes, const char* from, const char* to) {
    if (std::strcmp(from, "CP932") == 0 && std::strcmp(to, "UTF-8") == 0) return decodeCp932(bytes);
    if (std::strcmp(from, "UTF-8") == 0 && std::strcmp(to, "CP932") == 0) return encodeCp932(bytes);
    return std::nullopt;
}

std::optional<std::string> cp932ToLocale(std::string_view bytes) {
    return decodeCp932(bytes);
}

char32_t cp932PairCodePoint(unsigned char lead, unsigned char trail) {
    // Keeps the index below inside the table; decodeCp932 takes the 0 as failure.
    if (!isCp932LeadByte(lead) || !isCp932TrailByte(trail)) return 0;
    return tables::kPairs[cp932LeadIndex(lead) * kCp932TrailCount + cp932TrailIndex(trail)];
}

// wcwidth gives -1 for a character that cannot be printed, and that reaches the caller unchanged.
int characterColumns(char32_t cp) {
    return ::wcwidth(static_cast<wchar_t>(cp));
}

}  // namespace pellith::platform
