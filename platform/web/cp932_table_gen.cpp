// Writes the code page 932 tables of the browser build as C++ source, taken
// from glibc's iconv "CP932", the converter the console uses: so the page
// shows and types exactly the characters the console does.
//
// Usage: cp932_table_gen OUTPUT_FILE
//
// The output defines the tables that platform/web/cp932_tables.h declares.
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cp932.h"

namespace {

using pellith::platform::isCp932LeadByte;
using pellith::platform::isCp932TrailByte;

// Converts `length` bytes with cd; the output, or nothing when any byte fails.
bool convert(iconv_t cd, const char* bytes, std::size_t length, std::string& out) {
    // Puts the converter back in its initial state, since one descriptor serves the whole run and
    // an earlier failure must not affect this call.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes);
    std::size_t inLeft = length;
    char buffer[16];
    char* to = buffer;
    std::size_t toLeft = sizeof buffer;
    if (iconv(cd, &in, &inLeft, &to, &toLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
        return false;
    // A call without input makes iconv write out whatever it still holds back; it must come before
    // the output is measured.
    if (iconv(cd, nullptr, nullptr, &to, &toLeft) == static_cast<std::size_t>(-1)) return false;
    out.assign(buffer, static_cast<std::size_t>(to - buffer));
    return true;
}

// The one code point the bytes decode to, or 0.
uint32_t decodeOne(iconv_t cd, const char* bytes, std::size_t length) {
    std::string out;
    // Four bytes are exactly one UTF-32 code point, so input that decodes to none or to several
    // also counts as 0.
    if (!convert(cd, bytes, length, out) || out.size() != 4) return 0;
    uint32_t cp;
    std::memcpy(&cp, out.data(), 4);
    return cp;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FILE\n", argv[0]);
        return 2;
    }
    // Naming the byte order keeps iconv from putting a byte order mark in front, which would break
    // the four-byte check in decodeOne.
    iconv_t decoder = iconv_open("UTF-32LE", "CP932");
    iconv_t encoder = iconv_open("CP932", "UTF-32LE");
    if (decoder == reinterpret_cast<iconv_t>(-1) || encoder == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "%s: iconv has no CP932 converter\n", argv[0]);
        return 1;
    }
    // Opened only once both converters exist, so a failure there leaves an earlier output file
    // untouched.
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out,
                 "// Made by platform/web/cp932_table_gen.cpp from glibc's iconv \"CP932\".\n"
                 "#include \"platform/web/cp932_tables.h\"\n"
                 "namespace pellith::platform::cp932_tables {\n"
                 "const char32_t kSingle[256] = {\n");
    // Lead bytes get 0 because they mean nothing alone. Byte 0 also gets 0, as its real value,
    // which is why decodeCp932 makes an exception for NUL.
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        std::fprintf(
            out, "0x%X,%s",
            isCp932LeadByte(static_cast<unsigned char>(b)) ? 0 : decodeOne(decoder, &byte, 1),
            b % 16 == 15 ? "\n" : "");
    }
    std::fprintf(out, "};\nconst char32_t kPairs[kCp932LeadCount * kCp932TrailCount] = {\n");
    int column = 0;
    // Lead bytes outside, trail bytes inside, both ascending: cp932PairCodePoint computes its
    // index from this layout. A pair without a character still writes a 0, since leaving it out
    // would shift every later cell.
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!isCp932LeadByte(static_cast<unsigned char>(lead))) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (!isCp932TrailByte(static_cast<unsigned char>(trail))) continue;
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            std::fprintf(out, "0x%X,%s", decodeOne(decoder, pair, 2),
                         ++column % 16 == 0 ? "\n" : "");
        }
    }
    std::fprintf(out, "};\nconst Encoding kEncode[] = {\n");
    std::size_t count = 0;
    // Counting upwards is what sorts kEncode for the binary search in encodeCp932.
    for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        // Surrogates are not characters.
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        char in[4];
        std::memcpy(in, &cp, 4);
        std::string bytes;
        if (!convert(encoder, in, 4, bytes) || bytes.size() > 2) continue;
        unsigned value = 0;
        // Packs the bytes with the first one highest: 0x82, 0xA0 gives 0x82A0. The length is
        // written beside the value because the value alone cannot tell a NUL byte from empty
        // output.
        for (char b : bytes) value = value << 8 | static_cast<unsigned char>(b);
        std::fprintf(out, "{0x%X,0x%X,%zu},%s", cp, value, bytes.size(),
                     ++count % 8 == 0 ? "\n" : "");
    }
    std::fprintf(out, "};\nconst unsigned kEncodeCount = %zu;\n}\n", count);
    iconv_close(decoder);
    iconv_close(encoder);
    // Closing writes out what is still buffered, so a failure at that point, such as a full disk,
    // also ends in exit status 1.
    return std::fclose(out) == 0 ? 0 : 1;
}
