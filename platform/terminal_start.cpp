#include "platform/terminal_start.h"

namespace pellith::platform {

namespace {
// Constant-initialized: the restore, which a fault's handler may run, reads
// it with no guard to pass.
constinit TerminalInfo gKnown;
}  // namespace

TerminalInfo& knownTerminal() {
    return gKnown;
}

const TerminalInfo& terminalInfo() {
    return knownTerminal();
}

const TerminalInfo& startTerminal() {
    static bool started = false;
    if (!started) {
        started = true;  // before entering: what enterTerminal calls may ask again
        enterTerminal();
    }
    return knownTerminal();
}

}  // namespace pellith::platform
