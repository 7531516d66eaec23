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

// Acts on arrived signals: one whose default action ends the process
// restores the terminal and re-raises the signal with that action (does not
// return); a suspend flushes, restores, stops, and on continuing enters the
// modes again and asks for the cursor. Without a terminal a suspend stops the
// process in the same way (unless no shell controls its process group, when
// the system drops the stop). A hang-up that leaves the terminal gone ends the
// process with status 0 (nothing can be shown or typed any more, not even to
// end an endless loop); without a terminal to read keys from, it ends the
// process by SIGHUP; otherwise it (a signal someone sent), a resize and a
// continue are remembered for takeHangup / takeResize / takeContinued. The
// timely flush of the output buffer happens here too.
void serviceSignals();
// Only the signals that end the process, where a suspend must wait.
void serviceEndingSignals();

}  // namespace pellith::platform
