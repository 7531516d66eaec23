#include "interpreter/dialogue/session.h"

#include "console/output.h"
#include "platform/tty.h"

namespace pellith::interpreter {
namespace {

// The one machine of the process; large, so not on the stack.
MachineState& machine() {
    static MachineState m;
    return m;
}

}  // namespace

void runLoadedProgram(std::string_view text, ProgramRunner run) {
    MachineState& m = machine();
    resetMachine(m);
    run(m, text);
}

void endProcess() {
    console::flushOutput();
    platform::exitProcess(0);
}

}  // namespace pellith::interpreter
