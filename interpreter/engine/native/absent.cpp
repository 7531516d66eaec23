// The build without the native tier (another architecture, no AsmJit, or
// PELLITH_NATIVE off): every program runs on the interpreter.

#include "interpreter/engine/native/tier.h"

namespace pellith::interpreter::native {

std::optional<RunExit> runNative(const DecodedProgram&, std::string_view, MachineState&,
                                 std::optional<uint64_t>, uint32_t) {
    return std::nullopt;
}

std::optional<std::string> nativeListing(const DecodedProgram&, std::string_view,
                                         const std::function<std::string(uint32_t)>&) {
    return std::nullopt;
}

}  // namespace pellith::interpreter::native
