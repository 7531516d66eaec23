#pragma once
// What every way of running a program from its file shares, with the
// dialogue (pellith) or without it (pellith-run): the one machine of the
// process, the run of the loaded text on it, and the end of the process.

#include <string_view>

namespace pellith::interpreter {

// Resets the process's machine and runs the program text on it until the
// program has ended, by the fastest engine the build and the system give.
void runLoadedProgram(std::string_view text);

// Sends what the console holds and ends the process with status 0 (a signal
// that has come in ends it its own way).
[[noreturn]] void endProcess();

}  // namespace pellith::interpreter
