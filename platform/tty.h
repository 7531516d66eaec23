#pragma once
// The POSIX terminal layer: which standard streams are terminals, the size,
// raw input mode and the output modes, signals, sleeping and byte I/O.
//
// Terminal state is entered in one place (startTerminal) and restored in one
// place (restoreTerminal), which every way out of the process goes through:
// normal exit, Ctrl+C, Ctrl+\, SIGTERM, SIGHUP and suspend.
//
// Signal handlers only set a flag and write a byte to a self-pipe; the main
// thread acts on the flags at its safe points (serviceSignals), which every
// wait and sleep here calls.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace pellith::platform {

struct TerminalSize {
    int rows = 25;
    int columns = 80;
};

struct CursorReport {
    int row = 0;
    int column = 0;
};

// What the process found when it first looked at its standard streams.
struct TerminalInfo {
    bool outputIsTerminal = false;  // standard output is a tty
    bool inputIsTerminal = false;   // standard input is a tty: keys can be read
    int inputFd = -1;               // where keys and terminal replies are read, or -1
    int outputFd = 1;
};

// Decides the kinds once, enters raw mode and switches autowrap off, and
// installs the signal handlers. Later calls return the same answer.
const TerminalInfo& startTerminal();

// Puts the terminal back as it was found (termios and autowrap). Safe to call
// more than once; also called at exit.
void restoreTerminal();

// The size of the output terminal; 80 x 25 when it cannot be had.
TerminalSize terminalSize();

// Asks the terminal where its cursor is, waiting at most timeoutMs for the
// answer. Bytes that arrive before the answer are kept for takeEarlyInput.
std::optional<CursorReport> queryCursorPosition(int timeoutMs);

// Bytes typed while a cursor report was awaited; handed out once.
std::string takeEarlyInput();

// ---- signals -------------------------------------------------------------

// True when a signal has arrived that serviceSignals has not handled yet.
// Cheap enough for the interpreter's jump.
bool signalsPending();

// Acts on arrived signals: an interrupt, quit or terminate restores the
// terminal and re-raises the signal with its default action (does not
// return); a suspend restores, stops, and on continuing enters the modes
// again. A hang-up and a resize are remembered for takeHangup / takeResize.
void serviceSignals();

// True once after the terminal hung up (SIGHUP, or a read that found it gone).
bool takeHangup();
// True once after the terminal changed size or the process was continued.
bool takeResize();
// True when reads or writes found the terminal gone for good.
bool terminalGone();

// ---- waiting and byte I/O ------------------------------------------------

// Sleeps about ms milliseconds; wakes early, after servicing, on a signal.
void sleepMs(int ms);

// Waits at most timeoutMs for fd to be readable (or a signal). True when
// there is something to read (or the other end has gone).
bool waitReadable(int fd, int timeoutMs);

// Reads what is there without blocking: the count, 0 when nothing was ready,
// -1 when the stream has ended or failed.
long readAvailable(int fd, uint8_t* buffer, std::size_t capacity);

// Writes all the bytes, retrying after interruptions; bytes the file refuses
// (closed pipe, full disk, terminal gone) are dropped without a message.
void writeAll(int fd, const char* data, std::size_t length);

}  // namespace pellith::platform
