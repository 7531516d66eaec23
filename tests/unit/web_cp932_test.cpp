// The browser build's code page 932 tables, made at build time from iconv,
// against iconv itself: every double-byte character, every byte, and every
// code point typed, so that the page shows and types what the console does.
#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>

#include "platform/cp932.h"  // linked with platform/web/cp932.cpp
#include "platform/utf8.h"

namespace pellith::platform {
namespace {

std::optional<std::string> byIconv(const std::string& bytes, const char* from, const char* to) {
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char out[64];
    char* to_ = out;
    std::size_t outLeft = sizeof out;
    const bool ok = iconv(cd, &in, &inLeft, &to_, &outLeft) != static_cast<std::size_t>(-1) &&
                    iconv(cd, nullptr, nullptr, &to_, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!ok) return std::nullopt;
    return std::string(out, static_cast<std::size_t>(to_ - out));
}

std::string utf8(char32_t cp) {
    std::string s;
    appendUtf8(s, cp);
    return s;
}

TEST(WebCp932, EveryPairAndByteDecodesAsIconvDecodesIt) {
    int characters = 0;
    for (int lead = 0; lead < 256; ++lead) {
        for (int trail = 0; trail < 256; ++trail) {
            const std::string pair = {static_cast<char>(lead), static_cast<char>(trail)};
            if (!isCp932LeadByte(static_cast<unsigned char>(lead))) continue;
            std::optional<std::string> expected = byIconv(pair, "CP932", "UTF-8");
            const char32_t cp = cp932PairCodePoint(static_cast<unsigned char>(lead),
                                                   static_cast<unsigned char>(trail));
            ASSERT_EQ(cp != 0 ? std::optional(utf8(cp)) : std::nullopt, expected)
                << std::hex << lead << " " << trail;
            ASSERT_EQ(convertText(pair, "CP932", "UTF-8"), expected) << std::hex << lead << trail;
            characters += cp != 0;
        }
    }
    EXPECT_GT(characters, 7000);  // the table is not empty
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(convertText(one, "CP932", "UTF-8"), byIconv(one, "CP932", "UTF-8")) << b;
    }
}

TEST(WebCp932, EveryCodePointEncodesAsIconvEncodesIt) {
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const std::string text = utf8(cp);
        ASSERT_EQ(convertText(text, "UTF-8", "CP932"), byIconv(text, "UTF-8", "CP932"))
            << std::hex << static_cast<uint32_t>(cp);
    }
}

TEST(WebCp932, TextConvertsWholeOrNotAtAll) {
    const std::string greeting =
        "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd, ABC \xb1";  // こんにちは, ABC ｱ
    EXPECT_EQ(convertText(greeting, "CP932", "UTF-8"), byIconv(greeting, "CP932", "UTF-8"));
    EXPECT_EQ(convertText(*byIconv(greeting, "CP932", "UTF-8"), "UTF-8", "CP932"), greeting);
    EXPECT_EQ(convertText("ab\x82", "CP932", "UTF-8"), std::nullopt);  // a lead byte at the end
    EXPECT_EQ(convertText("a\xc3(", "UTF-8", "CP932"), std::nullopt);  // malformed UTF-8
    EXPECT_EQ(convertText("\xed\xa0\x80", "UTF-8", "CP932"), std::nullopt);  // a surrogate
    EXPECT_EQ(convertText("\xc0\xaf", "UTF-8", "CP932"), std::nullopt);      // overlong
    EXPECT_EQ(convertText("a", "CP932", "EUC-JP"), std::nullopt);            // no such table
}

}  // namespace
}  // namespace pellith::platform
