#pragma once
// Memory for generated code, never writable and executable at once: the code
// is copied into pages mapped readable and writable, which are then made
// readable and executable. Where the system refuses either step (a policy
// that forbids executable memory), there is no code memory and the
// interpreter runs instead.

#include <asmjit/core.h>

#include <cstddef>
#include <optional>

namespace pellith::interpreter::native {

// One mapping of code, unmapped when it goes.
struct CodeMemory {
    void* base = nullptr;
    std::size_t size = 0;

    CodeMemory() = default;
    CodeMemory(void* b, std::size_t s) : base(b), size(s) {}
    CodeMemory(CodeMemory&& other) noexcept;
    CodeMemory& operator=(CodeMemory&&) = delete;
    CodeMemory(const CodeMemory&) = delete;
    CodeMemory& operator=(const CodeMemory&) = delete;
    ~CodeMemory();
};

// Whether the system lets a page be made executable after it was written:
// one page mapped, made readable and executable, and unmapped. Asked before
// compiling, so that where a policy refuses it no program is compiled in
// vain.
bool executableMemoryAllowed();

// The code held by `code`, all its sections one after the other, relocated
// to where it is placed and made executable; nothing when the system refuses
// the memory or its protection. With `near`, the code goes where a 32-bit
// displacement from any of it reaches `near` (the code refers to it by
// one), or nowhere.
std::optional<CodeMemory> placeCode(asmjit::CodeHolder& code, const void* near = nullptr);

}  // namespace pellith::interpreter::native
