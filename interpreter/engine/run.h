#pragma once
// The instruction set: runs a program text on the machine state.

#include <cstdint>
#include <string_view>

#include "interpreter/engine/machine.h"

namespace pellith::interpreter {

// What carries out the decoded program. Fastest: its native code where the
// build has the native tier and the system gives executable memory, else the
// interpreter. Native: the native code only; a run it cannot have throws
// std::runtime_error before anything ran.
enum class Engine : uint8_t { Fastest, Interpreter, Native };

// Runs the text from m.Pc (1 after resetMachine) until it has run past its last
// byte or executed "}"; a jump to a label that no "[" defines ends it too. The
// stack, Pc and the flags are left in m as the run ended.
void runProgram(MachineState& m, std::string_view text);

// Test seam: runProgram on the given engine, except that a jump about to be
// taken after maxJumps taken jumps ends the run before it (Pc on its "]").
// Returns false when that happened.
bool runProgramWithJumpLimit(MachineState& m, std::string_view text, uint64_t maxJumps,
                             Engine engine = Engine::Fastest);

}  // namespace pellith::interpreter
