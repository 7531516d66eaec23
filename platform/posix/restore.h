#pragma once
// Putting the terminal back: the modes it had before the program entered its
// own, and the bytes that switch the program's terminal modes off again.
//
// Everything is kept in fixed storage and done with calls a signal handler may
// make, so that the same restore serves a normal exit, a signal that ends the
// process, a fault that cannot go on, and running out of memory. The bytes go
// through a descriptor that never blocks: the restore waits at most about a
// second for a terminal that has stopped reading, and not at all for one that
// is gone.

#include <termios.h>

#include <cstddef>
#include <string_view>

namespace pellith::platform::restore {

// How long a restore waits for room in a terminal that has stopped reading.
inline constexpr int kWaitMs = 1000;

// The modes have been entered: a restore puts `saved` back on modesFd (when
// not null) and sends `restoreBytes` (platform/posix/terminal_modes.h) through
// writeFd (when it is not -1). Called again whenever the modes change.
void arm(int modesFd, const termios* saved, int writeFd, std::string_view restoreBytes);
// The terminal is gone: nothing is put back any more.
void disarm();

// A write to the terminal stopped inside an escape sequence or a character:
// a restore sends these bytes first, which finish it. Empty: none.
void setCutRest(std::string_view bytes);

// The process is ending with its output cut short (a write stopped part way,
// or bytes left in the buffer): the terminal's cursor may stand anywhere in
// a row. A restore then ends that row with a line end (CR LF), so that the
// shell's prompt starts at the beginning of a row of its own; a CR alone
// when the terminal has just taken a LF (its cursor is on the row below the
// output already).
void endCutRow(bool afterLineFeed);

// Sends the rest of a cut write, the line end of a cut row and the restore
// sequences, puts the modes back and drops what was typed and not read. Once
// per arm; safe in a signal handler.
void now();

// Writes the bytes through fd, waiting at most waitMs in all for the terminal
// to take them; stops at the first error. Safe in a signal handler.
void writeWithin(int fd, const char* bytes, std::size_t length, int waitMs);

}  // namespace pellith::platform::restore
