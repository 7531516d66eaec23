#include "interpreter/engine/native/code_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <utility>

namespace pellith::interpreter::native {

CodeMemory::CodeMemory(CodeMemory&& other) noexcept
    : base(std::exchange(other.base, nullptr)), size(std::exchange(other.size, 0)) {}

CodeMemory::~CodeMemory() {
    if (base != nullptr) ::munmap(base, size);
}

bool executableMemoryAllowed() {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* base = ::mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return false;
    const CodeMemory probe(base, page);
    return ::mprotect(base, page, PROT_READ | PROT_EXEC) == 0;
}

std::optional<CodeMemory> placeCode(asmjit::CodeHolder& code) {
    if (code.flatten() != asmjit::kErrorOk || code.resolveUnresolvedLinks() != asmjit::kErrorOk)
        return std::nullopt;
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t size = (code.codeSize() + page - 1) / page * page;
    void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return std::nullopt;
    CodeMemory memory(base, size);
    if (code.relocateToBase(reinterpret_cast<uint64_t>(base)) != asmjit::kErrorOk ||
        code.copyFlattenedData(base, size, asmjit::CopySectionFlags::kPadTargetBuffer) !=
            asmjit::kErrorOk ||
        ::mprotect(base, size, PROT_READ | PROT_EXEC) != 0)
        return std::nullopt;
    return memory;
}

}  // namespace pellith::interpreter::native
