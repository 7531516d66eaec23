#pragma once
// The native tier as the run sees it: the decoded program compiled and run
// as machine code, where this build has the tier and the system gives
// executable memory.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "interpreter/engine/decode.h"
#include "interpreter/engine/machine.h"

namespace pellith::interpreter::native {

// Runs the program on m's stack and memory from op `from`: its start, or a
// label's entry that a taken jump came to. With a jump limit, a jump about to
// be taken once that many have been taken ends the run before it. Nothing,
// and m untouched, when the tier cannot be had.
std::optional<RunExit> runNative(const DecodedProgram& program, std::string_view text,
                                 MachineState& m, std::optional<uint64_t> jumpLimit, uint32_t from);

// The machine code the tier makes of the program, as text: each op's code
// after a comment that describeOp gives for it. Nothing in a build without
// the tier.
std::optional<std::string> nativeListing(const DecodedProgram& program, std::string_view text,
                                         const std::function<std::string(uint32_t op)>& describeOp);

}  // namespace pellith::interpreter::native
