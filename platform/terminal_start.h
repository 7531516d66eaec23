#pragma once
// The one TerminalInfo of the process and the once-only start around the
// platform variant's own part. startTerminal and terminalInfo
// (platform/tty.h) are defined once, in terminal_start.cpp, for every variant;
// each variant defines enterTerminal. Only the variants include this.

#include "platform/tty.h"

namespace pellith::platform {

// What startTerminal found, for the variant to fill in and keep up to date
// (the output's processing may change across a suspend).
TerminalInfo& knownTerminal();

// The variant's part of startTerminal: finds the kinds of the standard
// streams into knownTerminal() and enters the terminal state. The first
// startTerminal calls it, once.
void enterTerminal();

}  // namespace pellith::platform
