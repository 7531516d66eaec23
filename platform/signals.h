#pragma once
// Signals as the engine sees them: a flag that any arrived signal sets, cheap
// enough to look at on every taken jump, and the call that acts on what
// arrived (platform/tty.h says what each signal does). The handlers only set
// the flag; everything else happens in serviceSignals, at the caller's safe
// point.

#include <csignal>

namespace pellith::platform {

// Set by the signal handlers whenever a signal arrives; serviceSignals clears it.
extern volatile sig_atomic_t gSignalsPending;

// True when a signal has arrived that serviceSignals has not handled yet.
// Cheap enough for the interpreter's jump.
inline bool signalsPending() {
    return gSignalsPending != 0;
}

// Acts on arrived signals: one whose default action ends the process (a
// hang-up among them, whether the terminal is gone or not) restores the
// terminal as far as it still exists and re-raises the signal with that
// action (does not return); a suspend flushes, restores, stops, and on
// continuing enters the modes again and asks for the cursor. Without a
// terminal a suspend stops the process in the same way (unless no shell
// controls its process group, when the system drops the stop). A resize and
// a continue are remembered for takeResize / takeContinued. The timer's tick
// happens here too: the timely flush of the output buffer, and the look
// whether the terminal is still there (one that has gone ends the process by
// SIGHUP).
void serviceSignals();
// Only the signals that end the process, where a suspend must wait.
void serviceEndingSignals();

}  // namespace pellith::platform
