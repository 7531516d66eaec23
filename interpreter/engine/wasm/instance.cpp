#include "interpreter/engine/wasm/instance.h"

#include <cstddef>

extern "C" {
// instance_library.js
uint32_t pellith_wasm_instantiate(const uint8_t* bytes, std::size_t length,
                                  const uintptr_t* functions, std::size_t count);
void pellith_wasm_release(uint32_t slot);
}

namespace pellith::interpreter::wasm {

uint32_t instantiate(const std::vector<uint8_t>& bytes, const std::vector<uintptr_t>& functions) {
    return pellith_wasm_instantiate(bytes.data(), bytes.size(), functions.data(), functions.size());
}

void release(uint32_t slot) {
    pellith_wasm_release(slot);
}

}  // namespace pellith::interpreter::wasm
