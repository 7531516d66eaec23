// The page's editor holds text; programs are code page 932 bytes. These
// functions convert between the two with the same tables the terminal uses.
// Exported to JavaScript (web/page/core-worker.js).
//
// Bytes that are no code page 932 character on their own (a lone lead byte,
// 0x80, 0xA0, 0xFD-0xFF, a pair that maps to nothing or to a character whose
// preferred bytes are others) and a CR that is not part of a CR LF become the
// private-use characters U+F700 + byte, and turn back into that byte: a file
// opened and saved again keeps its bytes.
#include <emscripten.h>

#include <string>
#include <string_view>

#include "platform/cp932.h"

namespace pellith::platform {
namespace {

constexpr char32_t kRawByteBase = 0xF700;

std::string& result() {
    static std::string r;
    return r;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The length of the UTF-8 character that starts with b (1 for a stray byte).
std::size_t utf8Length(unsigned char b) {
    if (b >= 0xF0) return 4;
    if (b >= 0xE0) return 3;
    if (b >= 0xC0) return 2;
    return 1;
}

// The raw byte a private-use character U+F700 + byte stands for, or -1.
int rawByte(std::string_view utf8Char) {
    if (utf8Char.size() != 3) return -1;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(utf8Char[i]); };
    const char32_t cp = (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    if (b(0) != 0xEF || cp < kRawByteBase || cp > kRawByteBase + 0xFF) return -1;
    return static_cast<int>(cp - kRawByteBase);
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
        const std::string_view one =
            text.substr(i, utf8Length(static_cast<unsigned char>(text[i])));
        if (int raw = rawByte(one); raw >= 0) {
            out += static_cast<char>(raw);
        } else if (std::optional<std::string> bytes = convertText(one, "UTF-8", "CP932")) {
            out += *bytes;
        } else {
            return static_cast<long>(i);
        }
        i += one.size();
    }
    return -1;
}

// Code page 932 bytes to UTF-8 text, into the result; CR LF becomes LF.
EMSCRIPTEN_KEEPALIVE void pellith_codec_decode(const char* bytes, std::size_t length) {
    std::string& out = result();
    out.clear();
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b == '\r') {
            if (i + 1 < length && bytes[i + 1] == '\n') continue;
            appendUtf8(out, kRawByteBase + b);
            continue;
        }
        if (isCp932LeadByte(b) && i + 1 < length) {
            const char32_t cp = cp932PairCodePoint(b, static_cast<unsigned char>(bytes[i + 1]));
            std::string one;
            appendUtf8(one, cp);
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
