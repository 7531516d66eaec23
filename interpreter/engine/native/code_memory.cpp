/*
 * Finds pages for finished machine code, copies the code in and then swaps write permission for
 * execute. placeCode lays the code out first, because its size decides how much mapPages asks for,
 * and the address that comes back decides the relocation. A CodeMemory then owns the pages and
 * unmaps them on a failing return too.
 */
#include "interpreter/engine/native/code_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace pellith::interpreter::native {

// The source is left with a null base, so its destructor unmaps nothing and the pages are released
// once.
CodeMemory::CodeMemory(CodeMemory&& other) noexcept
    : base(std::exchange(other.base, nullptr)), size(std::exchange(other.size, 0)) {}

CodeMemory::~CodeMemory() {
    if (base != nullptr) ::munmap(base, size);
}

bool executableMemoryAllowed() {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* base = ::mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return false;
    // Owns the page from here, so it is unmapped whether or not mprotect succeeds.
    const CodeMemory probe(base, page);
    return ::mprotect(base, page, PROT_READ | PROT_EXEC) == 0;
}

namespace {

// Pages of `size` bytes within reach of a 32-bit displacement from `near`
// (a program's own data: the free addresses below and above its image are
// tried), or anywhere without it; nothing when there are none.
void* mapPages(std::size_t size, const void* near, std::size_t page) {
    constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS;
    if (near == nullptr) {
        void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, kFlags, -1, 0);
        return base == MAP_FAILED ? nullptr : base;
    }
    const auto target = reinterpret_cast<intptr_t>(near);
    // Offsets grow in 64 MiB steps while the far end stays under 2 GiB, the reach of a signed
    // 32-bit displacement.
    constexpr intptr_t kReach = intptr_t{1} << 31, kStep = intptr_t{1} << 26;
    if (static_cast<intptr_t>(size) > kReach / 2) return nullptr;
    for (intptr_t offset = kStep; offset + static_cast<intptr_t>(size) < kReach; offset += kStep) {
        for (const intptr_t start :
             {target - offset - static_cast<intptr_t>(size), target + offset}) {
            const intptr_t aligned =
                start / static_cast<intptr_t>(page) * static_cast<intptr_t>(page);
            if (aligned <= 0) continue;
            void* base = ::mmap(reinterpret_cast<void*>(aligned), size, PROT_READ | PROT_WRITE,
                                kFlags | MAP_FIXED_NOREPLACE, -1, 0);
            if (base == MAP_FAILED) continue;
            // A kernel that knows no MAP_FIXED_NOREPLACE takes the address as a hint.
            if (base == reinterpret_cast<void*>(aligned)) return base;
            ::munmap(base, size);
        }
    }
    return nullptr;
}

}  // namespace

std::optional<CodeMemory> placeCode(asmjit::CodeHolder& code, const void* near) {
    if (code.flatten() != asmjit::kErrorOk || code.resolveUnresolvedLinks() != asmjit::kErrorOk)
        return std::nullopt;
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Rounded up to whole pages: 5000 bytes with 4096-byte pages take 8192.
    const std::size_t size = (code.codeSize() + page - 1) / page * page;
    void* base = mapPages(size, near, page);
    if (base == nullptr) return std::nullopt;
    CodeMemory memory(base, size);
    // Relocation patches the holder's bytes for the final address, so it precedes the copy;
    // mprotect comes last because the copy needs writable pages.
    if (code.relocateToBase(reinterpret_cast<uint64_t>(base)) != asmjit::kErrorOk ||
        code.copyFlattenedData(base, size, asmjit::CopySectionFlags::kPadTargetBuffer) !=
            asmjit::kErrorOk ||
        ::mprotect(base, size, PROT_READ | PROT_EXEC) != 0)
        return std::nullopt;
    return memory;
}

}  // namespace pellith::interpreter::native
