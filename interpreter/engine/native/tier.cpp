/*
 * Wraps a translated region in an owning handle and enters its machine code at a chosen op,
 * turning the single word that code returns into a NativeStop.
 */
#include "interpreter/engine/native/tier.h"

#include "interpreter/engine/native/code_memory.h"
#include "interpreter/engine/native/compile.h"

namespace pellith::interpreter::native {

struct RegionCode {
    NativeProgram native;
};

// Defined here, where RegionCode is complete: the header only declares it, and deleting an
// incomplete type would not run its destructor.
void RegionCodeDeleter::operator()(RegionCode* code) const noexcept {
    delete code;
}

bool available() {
    return executableMemoryAllowed();
}

RegionCodePtr compileRegion(const DecodedProgram& program, std::string_view text,
                            const Region& region, bool limited) {
    std::optional<NativeProgram> native = translateRegion(program, text, region, limited);
    if (!native) return nullptr;
    return RegionCodePtr(new RegionCode{std::move(*native)});
}

bool entersAt(const RegionCode& code, uint32_t op) {
    return code.native.entryPointAt(op) != nullptr;
}

NativeStop runRegion(const RegionCode& code, MachineState& m, uint64_t& jumpsLeft, uint32_t op) {
    // An op that entersAt refuses has a null entry point, so callers must ask first.
    const uint64_t end = code.native.entry(&m, &jumpsLeft, code.native.entryPointAt(op));
    // The cast keeps the low 32 bits as the op; the flags are tested on the full word.
    return {static_cast<uint32_t>(end), (end & kLimitReached) != 0, (end & kLeft) != 0};
}

std::optional<std::string> nativeListing(
    const DecodedProgram& program, std::string_view text,
    const std::function<std::string(uint32_t op)>& describeOp) {
    const Region whole = chooseRegion(program, program.start, {UINT32_MAX, true});
    return listRegion(program, text, whole, describeOp);
}

}  // namespace pellith::interpreter::native
