#pragma once
// The byte rules run exactly as they read, one byte at a time on a
// MachineState, with nothing decoded ahead. Slow and plain: the tests and the
// fuzzer hold runProgram to it.

#include <cstdint>
#include <string_view>

#include "interpreter/machine.h"

namespace pellith::interpreter {

// Runs the text from m.Pc with m's flags. A jump to a label no "[" defines
// ends the run (Pc on its "]"). A jump about to be taken after maxJumps taken
// jumps ends it too, before the jump; the result is then false.
bool runByteRules(MachineState& m, std::string_view text, uint64_t maxJumps);

}  // namespace pellith::interpreter
