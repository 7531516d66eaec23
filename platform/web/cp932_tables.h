#pragma once
// The code page 932 tables of the browser build, made at build time from
// glibc's iconv by cp932_table_gen.cpp (the browser has no iconv).

#include <cstdint>

namespace pellith::platform::cp932_tables {

// The code point of each byte on its own; 0 for a lead byte or a byte iconv
// does not decode (NUL is 0 as well, and decodes to itself).
extern const char32_t kSingle[256];

// The code point of each double-byte character, by lead index (0x81-0x9F,
// then 0xE0-0xFC) times 188 plus trail index (0x40-0x7E, then 0x80-0xFC);
// 0 when iconv decodes the pair to nothing.
constexpr int kLeadCount = 60;
constexpr int kTrailCount = 188;
extern const char32_t kPairs[kLeadCount * kTrailCount];

// What iconv makes of each code point it can write in code page 932, in
// ascending code point order: `length` bytes (0, 1 or 2; iconv drops the tag
// characters U+E0000-U+E007F), one byte or a pair (lead << 8 | trail).
struct Encoding {
    char32_t codePoint;
    uint16_t bytes;
    uint8_t length;
};
extern const Encoding kEncode[];
extern const unsigned kEncodeCount;

}  // namespace pellith::platform::cp932_tables
