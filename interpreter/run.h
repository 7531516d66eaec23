#pragma once
// The instruction set: runs a program text on the machine state.

#include <cstdint>
#include <string_view>

#include "interpreter/machine.h"

namespace pellith::interpreter {

// Runs the text from m.Pc (1 after resetMachine) until it has run past its last
// byte or executed "}"; a jump to a label that no "[" defines ends it too. The
// stack, Pc and the flags are left in m as the run ended.
void runProgram(MachineState& m, std::string_view text);

// Test seam: runProgram, except that a jump about to be taken after maxJumps
// taken jumps ends the run before it (Pc on its "]"). Returns false when that
// happened.
bool runProgramWithJumpLimit(MachineState& m, std::string_view text, uint64_t maxJumps);

}  // namespace pellith::interpreter
