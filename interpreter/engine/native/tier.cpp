#include "interpreter/engine/native/tier.h"

#include "interpreter/engine/native/compile.h"

namespace pellith::interpreter::native {

std::optional<RunExit> runNative(const DecodedProgram& program, std::string_view text,
                                 MachineState& m, std::optional<uint64_t> jumpLimit,
                                 uint32_t from) {
    const std::optional<NativeProgram> native =
        compileProgram(program, text, jumpLimit.has_value(), from);
    if (!native) return std::nullopt;
    const uint64_t end = native->entry(&m, jumpLimit.value_or(0));
    return RunExit{static_cast<uint32_t>(end), (end & kLimitReached) != 0};
}

std::optional<std::string> nativeListing(
    const DecodedProgram& program, std::string_view text,
    const std::function<std::string(uint32_t op)>& describeOp) {
    return listProgram(program, text, describeOp);
}

}  // namespace pellith::interpreter::native
