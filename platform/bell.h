#pragma once
// The tone: how it sounds without a terminal on standard output, and the
// pause that follows it. On a terminal the display sends the BEL itself,
// among the output it draws; either way the pause comes from here.

namespace pellith::platform {

// How long a tone lasts, and so how long the program waits after sounding
// it: Pellith 1.2's tone sounds 250 ms, and a program that beeps in a loop
// is timed by it.
inline constexpr int kTonePauseMs = 250;

// Sounds the bell of the controlling terminal (through /dev/tty, when it
// opens), for a tone while standard output is redirected; does not pause.
void ringControllingTerminal();

// Waits the length of a tone just sounded, acting on signals meanwhile.
void pauseForTone();

}  // namespace pellith::platform
