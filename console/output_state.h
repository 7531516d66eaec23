#pragma once
// The state behind console output (console/output.h): whether the screen
// rules apply, the screen model and its display, and the changes of the
// terminal under them. console/output.cpp keeps it and is the only part of
// the program that reads it; the console's test support
// (tests/support/console_fixture.h) sets it up as a terminal of a chosen size, where
// the terminal layer would, and reads the model's cells.

#include "console/display.h"
#include "console/output.h"
#include "console/screen.h"

namespace pellith::console {

struct OutputState {
    bool started = false;
    bool terminal = false;        // the screen rules apply; else bytes go out unchanged
    bool answersQueries = false;  // the terminal reported its cursor when last asked
    // What the terminal does to its rows when it narrows: as it was last
    // seen to do, or as $TERM suggests until then.
    Rewrap rewrap = Rewrap::Cut;
    Screen screen;
    Display display;
    ScreenChanges changes;
};

// The one state of the process. Never destroyed: the exit handler flushes
// through it.
OutputState& outputState();

// The terminal has taken a new size and shows its cursor where `cursor`
// says (row 0 when it did not say): the screen model follows it as the
// terminal laid out its rows, the display forgets what the terminal shows,
// and the resize is counted.
void followNewSize(OutputState& o, int width, int height, CursorShown cursor);

}  // namespace pellith::console
