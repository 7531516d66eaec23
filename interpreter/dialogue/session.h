#pragma once
// What every way of running a program from its file shares, with the
// dialogue (pellith) or without it (pellith-run): the one machine of the
// process, the run of the loaded text on it, and the end of the process.

#include <string_view>

#include "interpreter/engine/machine.h"

namespace pellith::interpreter {

// What runs a loaded program on the machine, reset: runProgram
// (interpreter/engine/run.h), the fastest engine the build and the system
// give, or the playground debugger's stepping run.
using ProgramRunner = void (*)(MachineState& m, std::string_view text);

// Resets the process's machine and runs the program text on it with `run`
// until the program has ended.
void runLoadedProgram(std::string_view text, ProgramRunner run);

// Sends what the console holds and ends the process with status 0 (a signal
// that has come in ends it its own way).
[[noreturn]] void endProcess();

}  // namespace pellith::interpreter
