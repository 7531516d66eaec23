/*
 * Puts the console's output into a test's string, either directly or through the screen model, and
 * replaces the platform's two tone functions with a counter. An attach function comes first: it
 * points the shared output state at the sink and clears the tone count and signal switch. The
 * other functions then change or read that same state.
 */
#include "tests/support/console_fixture.h"

#include "console/keys.h"
#include "console/output_state.h"
#include "platform/bell.h"
#include "platform/output_buffer.h"
#include "platform/signals.h"

namespace pellith {
namespace {

// Process-wide, so a count would carry over from one test to the next without the reset in each
// attach.
int gTones = 0;
bool gSignalsAtTones = false;

}  // namespace

// The tone of a test: counted, not sounded, not waited for.
void platform::ringControllingTerminal() {}
void platform::pauseForTone() {
    ++gTones;
    if (gSignalsAtTones) platform::gSignalsPending = 1;
}

namespace harness {

void attachStream(std::string* sink) {
    console::collectOutputIn(sink);
    gTones = 0;
    gSignalsAtTones = false;
}

void attachScreen(int width, int height, int row, int column, std::string* sink) {
    console::OutputState& o = console::outputState();
    platform::sendOutputTo(sink);
    o.started = true;
    o.terminal = true;
    o.rewrap = console::Rewrap::Cut;
    console::detail::gOutputStreams = false;
    // The screen is reset before the display, which is set up from it.
    console::resetScreen(o.screen, width, height, row, column);
    console::resetDisplay(o.display, o.screen, platform::localeCodeset(), true);
    o.display.lineFeedKeepsColumn = true;
    gTones = 0;
    gSignalsAtTones = false;
}

void useCodeset(platform::Codeset codeset) {
    // Call it after attachScreen, which sets the codeset from the locale again.
    console::outputState().display.codeset = codeset;
}

void resizeTerminal(int width, int height, int cursorRowShown, int cursorColumnShown) {
    console::followNewSize(console::outputState(), width, height,
                           {cursorRowShown, cursorColumnShown});
}

std::string screenRow(int row) {
    const console::Screen& s = console::outputState().screen;
    // Rows count from 1: on a screen 25 high, 0 and 26 both give an empty string.
    if (row < 1 || row > s.height) return {};
    const uint8_t* cells = console::rowCells(s, row);
    return std::string(reinterpret_cast<const char*>(cells), static_cast<std::size_t>(s.width));
}

bool wrapPending() {
    return console::outputState().screen.wrapPending;
}

int tones() {
    return gTones;
}

void raiseSignalsAtTones() {
    gSignalsAtTones = true;
}

void clearKeys() {
    // Takes keys one by one until takeKey has none to give.
    while (console::takeKey()) {
    }
}

}  // namespace harness
}  // namespace pellith
