/*
 * Compiles the decoded program for a single run, enters the native code and unpacks its one 64-bit
 * result.
 */
#include "interpreter/native/tier.h"

#include "interpreter/native/compile.h"

namespace pellith::interpreter::native {

std::optional<NativeEnd> runNative(const DecodedProgram& program, std::string_view text,
                                   MachineState& m, std::optional<uint64_t> jumpLimit) {
    const std::optional<NativeProgram> native =
        compileProgram(program, text, jumpLimit.has_value());
    if (!native) return std::nullopt;
    const uint64_t end = native->entry(&m, jumpLimit.value_or(0));
    // The cast keeps the low 32 bits; kLimitReached is tested on the whole value.
    return NativeEnd{static_cast<uint32_t>(end), (end & kLimitReached) != 0};
}

}  // namespace pellith::interpreter::native
