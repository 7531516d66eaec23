#pragma once
// The terminal modes the program sets while it runs, as the bytes that set
// them and the bytes that put them back: autowrap off always; while keys are
// read from the terminal also keypad-transmit mode (the smkx and rmkx of the
// terminfo entry of $TERM, xterm's forms when there is no entry) and, on
// xterm, Alt as an ESC prefix. Built on first use, so that a restore only
// sends bytes that are ready.

#include <string_view>

namespace pellith::platform {

std::string_view modesOnSequence(bool readsKeys);
std::string_view modesOffSequence(bool readsKeys);

}  // namespace pellith::platform
