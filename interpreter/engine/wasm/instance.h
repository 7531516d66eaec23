#pragma once
// Modules made at run time, compiled and instantiated by the engine the core
// runs in (instance_library.js, in the page's worker or in Node), with the
// core's own memory and functions as their imports. An instance's entry is
// put into a slot of the core's function table, so that the core calls it as
// it calls any function pointer: straight from WebAssembly to WebAssembly,
// with no JavaScript between them (through which a suspended wait could not
// pass).

#include <cstdint>
#include <vector>

namespace pellith::interpreter::wasm {

// The module name of everything a module imports from the core: its memory
// as "memory", the functions it is given as "f0", "f1"... in their order.
inline constexpr const char* kCoreModule = "core";
inline constexpr const char* kCoreMemory = "memory";
// What the module exports as its entry.
inline constexpr const char* kEntryExport = "run";

// The slot of the function table that holds the entry of a new instance of
// the module, whose imports are the functions at `functions` (function
// pointers of the core); 0 when the module cannot be compiled or
// instantiated here (an engine that refuses it, a policy that forbids
// compiling, a link error).
uint32_t instantiate(const std::vector<uint8_t>& bytes, const std::vector<uintptr_t>& functions);

// The slot is free again, and the instance goes once nothing holds it.
void release(uint32_t slot);

// The entry in `slot` as a function pointer of type F, which must be the
// entry's own signature.
template <typename F>
F entryIn(uint32_t slot) {
    return reinterpret_cast<F>(static_cast<uintptr_t>(slot));
}

}  // namespace pellith::interpreter::wasm
