#pragma once
// The terminal modes the program sets, as the bytes that set them and the
// bytes that put them back: autowrap off for the whole run; and the keys'
// modes only while keys are read (the line editor, the key wait):
// keypad-transmit mode (the smkx and rmkx of the terminfo entry of $TERM,
// xterm's forms when there is no entry) and, on xterm, Alt as an ESC prefix.
// Built on first use, so that a restore only sends bytes that are ready.

#include <string_view>

namespace pellith::platform {

std::string_view keyModesOnSequence();
std::string_view keyModesOffSequence();

// What puts the terminal back while the program's modes are on: the keys'
// modes off first when they are on, then autowrap on.
std::string_view restoreSequence(bool keyModesOn);

}  // namespace pellith::platform
