#pragma once
// The top-level driver: the file-name dialogue, loading, the run and the
// closing key wait. The process ends inside it, always with status 0.

#include <string_view>

#include "interpreter/engine/machine.h"

namespace pellith::interpreter {

// What runs the loaded program on the machine, reset: runProgram
// (interpreter/engine/run.h), or the playground debugger's stepping run.
using ProgramRunner = void (*)(MachineState& m, std::string_view text);

[[noreturn]] void runTopLevel(ProgramRunner run);

}  // namespace pellith::interpreter
