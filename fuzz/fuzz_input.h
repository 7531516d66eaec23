#pragma once
// Reading a fuzz target's input as a stream of small values and byte runs;
// past the end every byte reads 0 and every run is empty.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pellith::fuzz {

struct Input {
    const uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool done() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    std::string_view bytes(std::size_t n) {
        n = std::min(n, size - std::min(at, size));
        std::string_view s(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return s;
    }
};

}  // namespace pellith::fuzz
