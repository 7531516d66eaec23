#pragma once
// The console in a test's own process, with no terminal behind it: output
// collected in a string as from a redirected standard output, or drawn
// through the screen model as on a terminal of a chosen size; tones counted,
// never sounded and never waited for. Set the input with useInputMode
// (console/input_mode.h): QueuedKeys for keys the test queues.
//
// The tones are a link-time seam: this library defines the platform's
// ringControllingTerminal and pauseForTone (platform/bell.h), so a program
// that links it never links platform/posix/bell.cpp. Everything here is in the one
// file that holds them, so whatever a test uses of it brings them along.

#include <string>

#include "platform/cp932.h"

namespace pellith::harness {

// Output goes unchanged into `sink`, as to a redirected standard output.
// The tone count starts again at 0.
void attachStream(std::string* sink);

// Output goes through a fresh screen model of width x height with the cursor
// on (row, column), as on a terminal whose cursor stands there. The bytes that would be drawn go to
// `sink` when it is not null (at flushOutput and before a tone). The display encoding is the
// locale's. The tone count starts again at 0.
void attachScreen(int width, int height, int row, int column, std::string* sink);

// The display encoding for what is drawn from now on.
void useCodeset(platform::Codeset codeset);

// The terminal has taken a new size, as after SIGWINCH, and reports its
// cursor on (cursorRowShown, cursorColumnShown) (row 0: no report). Until a
// report tells otherwise, the terminal is taken to cut its rows (xterm).
void resizeTerminal(int width, int height, int cursorRowShown = 0, int cursorColumnShown = 0);

// The bytes the screen model holds in a row (1-based), `width` of them.
std::string screenRow(int row);
bool wrapPending();

// The tones sounded since the last attach.
int tones();

// From now on until the next attach, each tone also raises the signal flag
// (platform/signals.h), as a signal that arrives while it sounds would: a way
// to have the flag up in the middle of a run.
void raiseSignalsAtTones();

// Forgets every queued key.
void clearKeys();

}  // namespace pellith::harness
