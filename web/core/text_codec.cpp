// The page's editor holds text; programs are code page 932 bytes. These
// functions convert between the two with the same tables the terminal uses.
// Exported to JavaScript (web/page/core-worker.js).
//
// Bytes that are no code page 932 character on their own (a lone lead byte,
// 0x80, 0xA0, 0xFD-0xFF, a pair that maps to nothing or to a character whose
// preferred bytes are others) and a CR that is not a line end's become the
// private-use characters U+F700 + byte, and turn back into that byte: a file
// opened and saved again keeps its bytes.
#include <emscripten.h>

#include <string>
#include <string_view>

#include "platform/cp932.h"
#include "platform/utf8.h"

namespace pellith::platform {
namespace {

constexpr char32_t kRawByteBase = 0xF700;

std::string& result() {
    static std::string r;
    return r;
}

// One character in UTF-8.
std::string utf8Of(char32_t cp) {
    std::string s;
    appendUtf8(s, cp);
    return s;
}

}  // namespace
}  // namespace pellith::platform

using namespace pellith::platform;

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* pellith_codec_result() {
    return result().data();
}

EMSCRIPTEN_KEEPALIVE std::size_t pellith_codec_result_length() {
    return result().size();
}

// UTF-8 text to code page 932 bytes, into the result. Returns -1 when every
// character converted, else the UTF-8 offset of the first one that has no
// code page 932 form.
EMSCRIPTEN_KEEPALIVE long pellith_codec_encode(const char* utf8, std::size_t length) {
    const std::string_view text(utf8, length);
    std::string& out = result();
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        const std::optional<char32_t> cp = nextUtf8(text, i);
        if (!cp) return static_cast<long>(at);
        if (*cp >= kRawByteBase && *cp <= kRawByteBase + 0xFF) {
            out += static_cast<char>(*cp - kRawByteBase);
        } else if (std::optional<std::string> bytes =
                       convertText(text.substr(at, i - at), "UTF-8", "CP932")) {
            out += *bytes;
        } else {
            return static_cast<long>(at);
        }
    }
    return -1;
}

// Code page 932 bytes to UTF-8 text, into the result. With crlfLines (every
// line of the file ends in CR LF, which saving will write again) a CR LF
// becomes LF; any other CR is a byte of its line.
EMSCRIPTEN_KEEPALIVE void pellith_codec_decode(const char* bytes, std::size_t length,
                                               int crlfLines) {
    std::string& out = result();
    out.clear();
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b == '\r') {
            if (crlfLines && i + 1 < length && bytes[i + 1] == '\n') continue;
            appendUtf8(out, kRawByteBase + b);
            continue;
        }
        if (isCp932LeadByte(b) && i + 1 < length) {
            const char32_t cp = cp932PairCodePoint(b, static_cast<unsigned char>(bytes[i + 1]));
            const std::string one = utf8Of(cp);
            if (cp != 0 && convertText(one, "UTF-8", "CP932") == std::string(bytes + i, 2)) {
                out += one;
                ++i;
                continue;
            }
        }
        const char32_t cp = cp932ByteCodePoint(b);
        if (cp != 0 || b == 0)
            appendUtf8(out, cp);
        else
            appendUtf8(out, kRawByteBase + b);
    }
}
}
