// The build without the native tier (another architecture, no AsmJit, or
// PELLITH_NATIVE off): every program runs on the interpreter.

#include "interpreter/engine/native/tier.h"

namespace pellith::interpreter::native {

struct RegionCode {};

void RegionCodeDeleter::operator()(RegionCode* code) const noexcept {
    delete code;
}

bool available() {
    return false;
}

RegionCodePtr compileRegion(const DecodedProgram&, std::string_view, const Region&, bool) {
    return nullptr;
}

bool entersAt(const RegionCode&, uint32_t) {
    return false;
}

NativeStop runRegion(const RegionCode&, MachineState&, uint64_t&, uint32_t op) {
    return {op, false, true};
}

std::optional<std::string> nativeListing(const DecodedProgram&, std::string_view,
                                         const std::function<std::string(uint32_t)>&) {
    return std::nullopt;
}

}  // namespace pellith::interpreter::native
