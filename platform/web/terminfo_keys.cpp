// The page's terminal has no terminfo entry: it is xterm.js, whose keys send
// xterm's sequences, which the key decoder knows without a table.
#include "platform/vt/terminfo_keys.h"

namespace pellith::platform {

TerminfoKeys readTerminfoKeys(const char*) {
    return {};
}

const TerminfoKeys& terminalKeys() {
    static const TerminfoKeys none;
    return none;
}

}  // namespace pellith::platform
