#pragma once
// The POSIX terminal layer: which standard streams are terminals, the size,
// raw input mode and the output modes, signals, sleeping and byte I/O. The
// output buffer that collects what goes to standard output is
// platform/output_buffer.h.
//
// Terminal state is entered in one place (startTerminal, and again after a
// suspend) and restored in one place (platform/posix/restore.h), which every way
// out of the process goes through: the exit, every signal whose default
// action ends the process (Ctrl+C, Ctrl+\, SIGTERM, a hang-up, SIGALRM,
// SIGUSR1, the real-time signals and the like), a fault (SIGSEGV, abort), an
// exception nothing caught, memory that ran out, and a suspend. A terminal
// that goes away without a hang-up signal (its reads end, its writes fail, or
// the once-a-second look of the timer finds it hung up) ends the process as
// a hang-up does, by SIGHUP.
//
// Signal handlers only set a flag and write a byte to a self-pipe; the main
// thread acts on the flags at its safe points (serviceSignals), which every
// wait and sleep here calls, as do the interpreter at every taken jump, the
// reads of the program file and of redirected input, and a full output
// buffer. A process ended by a signal ends by that signal. The one exception
// is a fault, whose handler restores the terminal itself. A signal that was
// ignored when the process started (nohup, a background job of a shell
// without job control) stays ignored.

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/default_size.h"
#include "platform/signals.h"
#include "platform/vt/sequences.h"

namespace pellith::platform {

struct TerminalSize {
    int rows = kDefaultRows;
    int columns = kDefaultColumns;
};

using CursorReport = vt::CursorReport;

// What the process found when it first looked at its standard streams.
struct TerminalInfo {
    bool outputIsTerminal = false;  // standard output is a tty
    bool inputIsTerminal = false;   // standard input is a tty: keys can be read
    // Where keys and terminal replies are read, without blocking: the
    // terminal of standard input when it is a tty, else /dev/tty when
    // standard output is one (for the cursor report only: keys are read only
    // when inputIsTerminal), else -1.
    int inputFd = -1;
    int outputFd = 1;
    // Output processing (OPOST) is off on the terminal: a LF moves the cursor
    // down and keeps its column.
    bool rawOutput = false;
};

// Decides the kinds once, enters raw mode and autowrap off, and installs the
// signal handlers, the timer and the exit handler. Later calls return the
// same answer.
const TerminalInfo& startTerminal();
// What startTerminal found, without starting anything: before it has run,
// standard output as a plain stream, no terminal.
const TerminalInfo& terminalInfo();

// Puts the terminal back as it was found (termios and modes). Safe to call
// more than once; also called at exit, after the output buffer is flushed.
void restoreTerminal();

// Ends the process with this status, after acting on any signal that has come
// in (which may end it by that signal instead). Every way out that the
// program chooses goes through here.
[[noreturn]] void exitProcess(int status);

// The size of the output terminal; the default size when it cannot be had.
TerminalSize terminalSize();

// How long an answer to the cursor query is awaited at most: the wait ends
// as soon as the terminal has answered (its answer to the device attributes
// query that follows the cursor query says it has said all it will), so only
// a terminal that answers neither (hardly any) costs this, once at the start
// and once after each suspend; it is not asked again on a resize.
inline constexpr int kCursorReportMs = 2000;
// After the cursor report, how long its device attributes are awaited.
inline constexpr int kAttributesAfterReportMs = 100;

// Asks the terminal where its cursor is (and its device attributes, whose
// answer ends the wait), waiting at most timeoutMs for the answer. Bytes that arrive before the
// answer are kept for takeEarlyInput. Flushes the output buffer first. Nothing when output is not a
// terminal, there is no terminal to read from, or no answer came in time.
std::optional<CursorReport> queryCursorPosition(int timeoutMs);

// Bytes typed while a cursor report was awaited. Each byte is handed out
// once; a report is asked for again after a suspend, so call this before
// every read of the terminal.
std::string takeEarlyInput();

// ---- the process ---------------------------------------------------------

// Names the process for the messages it writes itself ("pellith-run: out of
// memory"), and makes memory that runs out, and an exception that nothing
// caught, end it as they end pellith: the terminal put back, one line on
// standard error, status 1. startTerminal does this, as "pellith", when
// nothing did it before.
void startProcess(std::string_view name);

// What a tool writes before a signal ends the process (the tracer's end line
// and profile): called once, on the main thread, at the safe point where the
// signal is acted on, once the terminal has been put back and with the
// signal's default action restored, so that a second one ends the process at
// once. It writes to its own descriptors, not through the console.
void setLastWords(void (*lastWords)(int sig));

// ---- signals -------------------------------------------------------------

// signalsPending, serviceSignals and serviceEndingSignals are in
// platform/signals.h.

// True once after the terminal changed size or the process was continued.
bool takeResize();

// Once after the process was continued from a stop: the shell has written
// on the screen meanwhile. `cursor` is where the terminal's cursor is now
// (asked again), nothing when it did not answer.
struct Continued {
    bool happened = false;
    std::optional<CursorReport> cursor;
};
Continued takeContinued();

// ---- the keys' modes ---------------------------------------------------------

// Keypad-transmit mode and, on xterm, Alt as an ESC prefix belong to the time
// keys are read (platform/posix/terminal_modes.h): the line editor and the
// key wait switch them on before they read and off when they are done. Each
// sends its bytes only when the modes change; a restore switches them off
// when they are on.
void enterKeyModes();
void leaveKeyModes();

// Whether $TERM names a terminal that re-wraps its rows at a new width
// (tmux, GNU screen, rxvt-unicode, kitty...), as xterm does not: what a
// resize is taken to have done when the cursor's new place cannot tell.
bool terminalRewrapsRows();

// ---- waiting and byte I/O ------------------------------------------------

// The console's key wait, which takes any key (the closing one, after the
// run), is about to begin. The page says so and lets a new run take over; a
// terminal has nothing to do.
void keyWaitBegins();

// Sleeps about ms milliseconds; wakes early, after servicing, on a signal.
void sleepMs(int ms);

// Waits at most timeoutMs for fd to be readable (or a signal). True when
// there is something to read (or the other end has gone).
bool waitReadable(int fd, int timeoutMs);

// Reads what is there without blocking: the count, 0 when nothing was ready,
// -1 when the stream has ended or failed. The terminal's end ends the
// process as a hang-up does.
long readAvailable(int fd, uint8_t* buffer, std::size_t capacity);

// Writes all the bytes, retrying after interruptions; bytes the file refuses
// (a full disk, a file past its size limit) are dropped without a message.
// Standard output that is a pipe nobody reads any more ends the process with
// status 0, a terminal that is gone (EIO) ends it as a hang-up does (SIGHUP).
void writeAll(int fd, const char* data, std::size_t length);

}  // namespace pellith::platform
