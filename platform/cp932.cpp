/*
 * Finds out which character set the locale uses and converts text between sets through iconv.
 * cp932ToLocale picks the target from localeCodeset: the same set is a plain copy, the others go
 * through convertText, which returns the whole result or nothing.
 */
#include "platform/cp932.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <cerrno>

namespace pellith::platform {

Codeset localeCodeset() {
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
    // A first guess, not a limit: 10 bytes get room for 56, and the loop doubles it when iconv
    // reports E2BIG.
    out.resize(bytes.size() * 4 + 16);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    bool ok = true;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                // Resizing may move the buffer, so the write pointer is rebuilt from the bytes
                // used; in and inLeft already stand behind what was converted, so the next call
                // goes on from there.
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
    // With no input, iconv writes what a stateful encoding needs to return to its initial state.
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

}  // namespace pellith::platform
