#pragma once
// The keyboard of an interactive standard input, as the console's key queue
// takes from it: the keys pressed since the last look, and a wait for more.
// A terminal's keys are decoded from the bytes it sends (platform/vt/); the
// Windows console hands out key events (platform/windows/).

#include <vector>

#include "platform/key.h"

namespace pellith::platform {

// True when standard input is a keyboard that keys can be read from.
bool keyboardPresent();

// Appends the keys pressed since the last look, without waiting. A keyboard
// whose input has ended for good ends the process: a terminal as a hang-up
// does (platform/tty.h), a console that is gone with status 0.
void takeKeys(std::vector<Key>& keys);

// Waits at most ms for the keyboard to have input (or for something that
// ends a wait early: a signal, a resize).
void waitForKeys(int ms);

}  // namespace pellith::platform
