#pragma once
// Runs a program in a pseudo-terminal of a fixed size and watches its screen
// through libvterm, as a user would see it in an xterm. One difference shows
// in a resize: as the window gets shorter, libvterm keeps the rows below the
// cursor and lets rows leave at the top, where xterm drops those below.
//
// The program runs as a shell's foreground job: a small session leader owns
// the terminal and puts the program in its own process group in the
// foreground, so Ctrl+C, Ctrl+Z and a hang-up reach it as they do from a
// shell. What the program writes is fed to the emulator; the emulator's
// replies (the cursor position report) go back into the pty.
//
// Every wait takes a timeout and checks its condition as output arrives, so
// the tests hold on a slow machine; none relies on a fixed sleep.

#include <sys/types.h>
#include <vterm.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"

namespace pellith::pty {

inline constexpr int kTimeoutMs = 15000;
// The closing prompt as the screen shows it (harness::kPressAnyKey holds the
// bytes the program writes).
inline const std::string kPressAnyKeyOnScreen = "何かキーを押してください";

struct Cursor {
    int row = 0;  // 1-based
    int column = 0;
    bool operator==(const Cursor&) const = default;
};

// A libvterm terminal in UTF-8 mode.
struct Emulator {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    int rows = 0;
    int columns = 0;
    std::string replies;     // what the terminal answered, not sent yet
    std::string unfinished;  // the start of a UTF-8 character the last feed cut
    // Rows that left the top, oldest first, as rowText. As in xterm, the
    // newest come back when the window grows taller.
    std::vector<std::string> scrollback;
    std::vector<std::vector<VTermScreenCell>> scrollbackCells;
    int bells = 0;

    Emulator() = default;
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;
    ~Emulator();
};

void startEmulator(Emulator& emulator, int rows, int columns);
// Any number of bytes, cut anywhere: the screen shows what a terminal given
// them in one write would.
void feedEmulator(Emulator& emulator, std::string_view bytes);
void resizeEmulator(Emulator& emulator, int rows, int columns);
// A row (1-based) as UTF-8 text, without the blanks at its end. The second
// cell of a double-width character gives nothing.
std::string rowText(const Emulator& emulator, int row);
// Every row, each followed by a line end (for failure messages).
std::string screenText(const Emulator& emulator);
Cursor cursorOf(const Emulator& emulator);
// The cell (1-based) as libvterm has it.
VTermScreenCell cellAt(const Emulator& emulator, int row, int column);
// Whether a terminal that took `bytes` from its start would wrap at the
// right edge (DECAWM), found by trying it on a fresh emulator.
bool autowrapAfter(std::string_view bytes, int rows, int columns);

struct PtyOptions {
    int rows = 24;
    int columns = 80;
    std::vector<std::string> environment = {"LC_ALL=C.UTF-8", "TERM=xterm"};
    std::string directory;  // empty: the current one
    // Answer the program's cursor position queries (a terminal that stays
    // silent when false).
    bool answerQueries = true;
    // When not 0, the answers reach the program that much later (a loaded
    // machine's terminal, or one at the far end of a slow link).
    int answerDelayMs = 0;
    // What the terminal shows before the program starts, as a shell would
    // have left it (fed to the emulator only), e.g. "$ ls\r\n" or a CUP.
    std::string before;
    // When not 0, the size the pty reports, which the emulator does not take
    // on (a terminal that claims a size far beyond any screen).
    int reportedRows = 0;
    int reportedColumns = 0;
    // The session leader passes a hang-up on to the program, as a shell
    // does; when false it traps it and keeps it to itself, so the program
    // only finds its terminal gone.
    bool forwardHangup = true;
};

struct PtyProcess {
    pid_t pid = -1;     // the program
    pid_t leader = -1;  // the session leader; its exit status mirrors the program's
    int master = -1;
    int slave = -1;  // kept open, so the terminal's modes can be read after the end
    PtyOptions options;
    Emulator emulator;
    std::string output;          // every byte the program wrote
    std::string termiosAtStart;  // as termiosNow, before the program ran
    bool exited = false;
    int status = -1;            // the wait status, once exited
    harness::GroupWatch watch;  // the leader's and the program's groups
    std::string heldAnswers;    // the emulator's answers, until answersDueMs
    int64_t answersDueMs = 0;

    PtyProcess() = default;
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;
    ~PtyProcess();  // kills the program if it still runs
};

// Starts argv[0] (a path) with argv in a new pty. False when that failed.
bool startInPty(PtyProcess& process, const std::vector<std::string>& argv,
                const PtyOptions& options = {});
// Takes what the program wrote, waiting up to waitMs for the first bytes; of
// a flood, a bounded part at a time.
void pump(PtyProcess& process, int waitMs);
// Types bytes at the terminal's keyboard.
void typeBytes(PtyProcess& process, std::string_view bytes);
// Waits until the row reads exactly `text` (trailing blanks aside).
bool waitForRow(PtyProcess& process, int row, std::string_view text, int timeoutMs = kTimeoutMs);
// Waits until some row contains `text`.
bool waitForScreenContaining(PtyProcess& process, std::string_view text,
                             int timeoutMs = kTimeoutMs);
bool waitForCursor(PtyProcess& process, Cursor cursor, int timeoutMs = kTimeoutMs);
// Waits until the program's output holds `bytes` (at `from` or later).
bool waitForOutput(PtyProcess& process, std::string_view bytes, std::size_t from = 0,
                   int timeoutMs = kTimeoutMs);
// Waits until the program has stopped (Ctrl+Z).
bool waitForStopped(PtyProcess& process, int timeoutMs = kTimeoutMs);
// Waits until the terminal takes keys one at a time without echoing them
// (ICANON and ECHO off): keys typed before that are echoed by the kernel and
// held until a line end.
bool waitForRawInput(PtyProcess& process, int timeoutMs = kTimeoutMs);
// Waits, without taking its output, until the program sleeps: for a program
// that writes for ever, until the terminal's queue is full and the write waits.
bool waitForBlockedWrite(PtyProcess& process, int timeoutMs = kTimeoutMs);
// The system call the program sleeps in (its number), or -1 when it runs.
long sleepingIn(const PtyProcess& process);
// Waits, without taking its output, until the program sleeps in another
// system call than `call`, or has ended: a program whose write to a held
// terminal a signal cut short then waits in its restore.
bool waitForSleepElsewhere(PtyProcess& process, long call, int timeoutMs = kTimeoutMs);
// Holds the terminal's output (as a terminal does when it stops reading), or
// lets it go again: while held, no byte the program writes is taken.
void holdOutput(PtyProcess& process, bool hold);
// The program's peak resident memory so far, in kilobytes (0 when unknown).
long peakMemoryKb(const PtyProcess& process);
void sendSignal(PtyProcess& process, int signal);
// Changes the terminal's size, as a window resize does (the program gets SIGWINCH).
void resizePty(PtyProcess& process, int rows, int columns);
// Closes the master side: the terminal hangs up.
void hangUp(PtyProcess& process);
// Waits for the program to end; `status` then holds its wait status.
bool waitForExit(PtyProcess& process, int timeoutMs = kTimeoutMs);
// The terminal's modes, as `stty -g` prints them.
std::string termiosNow(const PtyProcess& process);
// Whether the terminal now wraps at the right edge, after all the output.
bool autowrapOn(const PtyProcess& process);
// What the terminal would now send, after all the output, for Up and then the
// keypad's 7: "\x1b[A7" normally, "\x1bOA\x1bOw" in keypad-transmit mode.
std::string upAndKeypad7(const PtyProcess& process);
// Whether every escape sequence and every UTF-8 character in `bytes` is whole,
// as a terminal needs them to be that never gives up on a sequence it has
// begun (rxvt-unicode ignores CAN inside one). On false, `where` tells the
// offset and what stands there.
bool sequencesWhole(std::string_view bytes, std::string* where = nullptr);

// ---- what every way out must leave (GoogleTest expectations) ----------------

// The keys' modes are back as they were: keypad-transmit mode off, and
// xterm's Alt mode, where it was set, put back after it was last set.
void expectKeyModesRestored(const PtyProcess& process);
// The program has ended with status 0 and left the terminal as it found it:
// its termios, autowrap on, the keys' modes.
void expectCleanEnd(PtyProcess& process, int timeoutMs = kTimeoutMs);
// The same for a program ended by the signal `sig`.
void expectKilledBy(PtyProcess& process, int sig);

}  // namespace pellith::pty
