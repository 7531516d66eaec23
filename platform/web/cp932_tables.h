#pragma once
// The code page 932 tables of the browser build, made at build time from
// glibc's iconv by cp932_table_gen.cpp (the browser has no iconv).

#include <cstdint>

#include "platform/cp932.h"

namespace pellith::platform::cp932_tables {

// The code point of each byte on its own; 0 for a lead byte or a byte iconv
// does not decode (NUL is 0 as well, and decodes to itself).
extern const char32_t kSingle[256];

// The code point of each double-byte character, by cp932LeadIndex and
// cp932TrailIndex (platform/cp932.h); 0 when iconv decodes the pair to nothing.
extern const char32_t kPairs[kCp932LeadCount * kCp932TrailCount];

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
