// The editor's conversions, and their exports to JavaScript
// (web/page/core-worker.js).
#include "web/core/text_codec.h"

#include <emscripten.h>

#include "platform/cp932.h"
#include "platform/utf8.h"

namespace pellith::web {
namespace {

using platform::appendUtf8;

constexpr char32_t kRawByteBase = 0xF700;
constexpr char kSubstitute = '\xFF';

// One character in UTF-8.
std::string utf8Of(char32_t cp) {
    std::string s;
    appendUtf8(s, cp);
    return s;
}

}  // namespace

std::string& exportResult() {
    static std::string r;
    return r;
}

EncodedText encodeText(std::string_view text, bool substitute) {
    EncodedText out;
    uint32_t index = 0;  // UTF-16 index of the character at i
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        const std::optional<char32_t> cp = platform::nextUtf8(text, i);
        const std::size_t before = out.bytes.size();
        if (!cp) {
            ++i;  // a malformed byte: the page's strings never hold one
        } else if (*cp >= kRawByteBase && *cp <= kRawByteBase + 0xFF) {
            out.bytes += static_cast<char>(*cp - kRawByteBase);
        } else if (std::optional<std::string> bytes =
                       platform::convertText(text.substr(at, i - at), "UTF-8", "CP932")) {
            out.bytes += *bytes;
        }
        if (out.bytes.size() == before) {
            if (out.failedAt < 0) {
                out.failedAt = static_cast<long>(at);
                out.failedAtChar = static_cast<long>(index);
            }
            if (!substitute) return out;
            out.bytes += kSubstitute;
        }
        out.charAt.resize(out.bytes.size(), index);
        index += cp && *cp > 0xFFFF ? 2 : 1;
    }
    out.charAt.push_back(index);
    return out;
}

std::string decodeBytes(std::string_view bytes, bool crlfLines) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b == '\r') {
            if (crlfLines && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
            appendUtf8(out, kRawByteBase + b);
            continue;
        }
        if (platform::isCp932LeadByte(b) && i + 1 < bytes.size()) {
            const char32_t cp =
                platform::cp932PairCodePoint(b, static_cast<unsigned char>(bytes[i + 1]));
            const std::string one = utf8Of(cp);
            if (cp != 0 && platform::convertText(one, "UTF-8", "CP932") == bytes.substr(i, 2)) {
                out += one;
                ++i;
                continue;
            }
        }
        const char32_t cp = platform::cp932ByteCodePoint(b);
        if (cp != 0 || b == 0)
            appendUtf8(out, cp);
        else
            appendUtf8(out, kRawByteBase + b);
    }
    return out;
}

}  // namespace pellith::web

using namespace pellith::web;

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* pellith_codec_result() {
    return exportResult().data();
}

EMSCRIPTEN_KEEPALIVE std::size_t pellith_codec_result_length() {
    return exportResult().size();
}

// UTF-8 text to code page 932 bytes, into the result. Returns -1 when every
// character converted, else the UTF-8 offset of the first one that has no
// code page 932 form.
EMSCRIPTEN_KEEPALIVE long pellith_codec_encode(const char* utf8, std::size_t length) {
    EncodedText encoded = encodeText(std::string_view(utf8, length), false);
    exportResult() = std::move(encoded.bytes);
    return encoded.failedAt;
}

// Code page 932 bytes to UTF-8 text, into the result (see decodeBytes).
EMSCRIPTEN_KEEPALIVE void pellith_codec_decode(const char* bytes, std::size_t length,
                                               int crlfLines) {
    exportResult() = decodeBytes(std::string_view(bytes, length), crlfLines != 0);
}
}
