/*
 * Runs a program in a pseudo-terminal with a libvterm emulator at the other end, and checks what
 * it showed and how it left the terminal. startInPty forks a session leader, which forks the
 * program as the foreground job and ends the way the program ended. Output is read in pump, which
 * records it, feeds the emulator, sends back its answers and notes the leader's exit, so the
 * screen moves on only while something pumps. Checks of the terminal's modes replay the recorded
 * output in a fresh emulator, so that probing leaves the one under test as it was.
 */
#include "tests/support/pty_harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/clock.h"
#include "platform/utf8.h"
#include "platform/vt/sequences.h"

namespace pellith::pty {
namespace {

using platform::appendUtf8;
using platform::nowMs;

// Blanks at the end are cut, so "ab" followed by empty cells gives "ab"; spaces the program itself
// wrote there are lost as well.
std::string cellsText(const VTermScreenCell* cells, int count) {
    std::string text;
    for (int c = 0; c < count; ++c) {
        const VTermScreenCell& cell = cells[c];
        if (cell.chars[0] == static_cast<uint32_t>(-1)) continue;  // right half of a wide one
        // An empty cell becomes a space, or the text after it would move to the left.
        if (cell.chars[0] == 0) {
            text += ' ';
            continue;
        }
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
            appendUtf8(text, static_cast<char32_t>(cell.chars[i]));
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// libvterm reports through these.
void onOutput(const char* bytes, size_t length, void* user) {
    // Both answers to queries and the bytes of keys pressed through libvterm arrive here, so
    // whoever wants only one kind clears `replies` first.
    static_cast<Emulator*>(user)->replies.append(bytes, length);
}
int onBell(void* user) {
    ++static_cast<Emulator*>(user)->bells;
    return 1;
}
int onPushLine(int columns, const VTermScreenCell* cells, void* user) {
    Emulator& e = *static_cast<Emulator*>(user);
    e.scrollback.push_back(cellsText(cells, columns));
    // The cells are kept beside the text so that onPopLine can give the line back with its
    // attributes. The two lists grow and shrink together.
    e.scrollbackCells.emplace_back(cells, cells + columns);
    return 1;
}
int onPopLine(int columns, VTermScreenCell* cells, void* user) {
    Emulator& e = *static_cast<Emulator*>(user);
    // 0 tells libvterm that there is no line to bring back.
    if (e.scrollbackCells.empty()) return 0;
    const std::vector<VTermScreenCell>& row = e.scrollbackCells.back();
    for (int c = 0; c < columns; ++c) {
        // The line may have been stored on a narrower screen: one of 80 cells popped at 100
        // columns gets blanks in cells 80 to 99.
        if (c < static_cast<int>(row.size())) {
            cells[c] = row[static_cast<std::size_t>(c)];
        } else {
            cells[c] = VTermScreenCell{};
            // A zeroed cell has width 0, but a blank takes up one column.
            cells[c].width = 1;
        }
    }
    e.scrollback.pop_back();
    e.scrollbackCells.pop_back();
    return 1;
}

// The order is that of libvterm's struct: the fifth place is the bell, the seventh and eighth are
// the lines pushed to and popped from the scrollback.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr, nullptr, nullptr, nullptr, onBell, nullptr, onPushLine, onPopLine,
};

void writeAllTo(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            // The descriptor does not block and the queue is full: wait a little for room, then
            // try the same bytes again.
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            return;
        }
    }
}

[[noreturn]] void execProgram(const std::vector<std::string>& argv, const PtyOptions& options) {
    // Handlers end with the exec, but ignored signals and the mask would pass on to the program.
    for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // 126 tells a folder that could not be entered from the 127 of a program that could not be
    // started.
    if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) ::_exit(126);
    std::vector<char*> args;
    // execve asks for char* but does not change the strings, which `argv` keeps alive until then.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& e : options.environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    ::execve(args[0], args.data(), env.data());
    ::_exit(127);
}

// Global because a signal handler is handed nothing but the signal's number.
volatile pid_t gProgram = 0;

// A hang-up reaches only the session leader; a shell passes it on to its jobs.
void forwardHangup(int) {
    // The minus sends it to the whole group. With 0 it would reach the leader's own group instead,
    // hence the check.
    if (gProgram > 0) ::kill(-gProgram, SIGHUP);
}
// Catching the signal is enough to keep the leader alive: its waitpid is interrupted and taken up
// again.
void keepHangup(int) {}

// The session leader: a shell in miniature. It makes the program the
// terminal's foreground job, waits for it and ends the way it ended.
[[noreturn]] void leadSession(int slave, int master, int pidPipe,
                              const std::vector<std::string>& argv, const PtyOptions& options) {
    ::close(master);
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    // The program inherits this limit through the fork.
    rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // Holds the program back until it is the foreground job. Reading the terminal earlier, from
    // the background, would stop it with SIGTTIN.
    int go[2];
    if (::pipe(go) != 0) ::_exit(125);
    const pid_t leader = ::getpid();
    pid_t program = ::fork();
    if (program == 0) {
        harness::dieWithParent(leader);  // the leader outlives it but for a kill
        ::close(go[1]);
        ::close(pidPipe);
        ::setpgid(0, 0);
        char ok;
        // Blocks until the leader writes its byte; only an interrupted read is repeated.
        while (::read(go[0], &ok, 1) < 0 && errno == EINTR) {
        }
        ::close(go[0]);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        // A slave that is itself 0, 1 or 2 is one of the standard streams and must stay open.
        if (slave > 2) ::close(slave);
        execProgram(argv, options);
    }
    ::close(go[0]);
    gProgram = program;
    struct sigaction hangup {};
    hangup.sa_handler = options.forwardHangup ? forwardHangup : keepHangup;
    sigemptyset(&hangup.sa_mask);
    ::sigaction(SIGHUP, &hangup, nullptr);  // outlives a hang-up to report the program's end
    ::signal(SIGTTOU, SIG_IGN);
    ::setpgid(program, program);
    ::tcsetpgrp(slave, program);
    // Sent only now, so a tester that has read the pid knows that the program already owns the
    // terminal.
    ssize_t ignored = ::write(pidPipe, &program, sizeof program);
    (void)ignored;
    ::close(pidPipe);
    // The byte the program waits for: from here on it runs.
    ignored = ::write(go[1], "g", 1);
    ::close(go[1]);
    int status = 0;
    while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
    const int sig = WIFSIGNALED(status) ? WTERMSIG(status) : SIGKILL;
    ::signal(sig, SIG_DFL);
    // The leader dies of the same signal as the program, so the tester's waitpid sees the status
    // it would have had from the program itself. The signal is unblocked, or the kill would stay
    // pending and the exit below would be taken.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::kill(::getpid(), sig);
    ::_exit(128 + sig);
}

// The process's state letter in /proc (R, S, T, ...); 0 when unknown.
char processState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The line reads "12 (name) S ...", and the name may hold blanks and brackets of its own, so
    // the last bracket is the one that counts. The state is two places after it.
    std::size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return 0;
    return line[close + 2];
}

bool processStopped(pid_t pid) {
    char state = processState(pid);
    // T is a stop by a signal, t a stop by a tracer.
    return state == 'T' || state == 't';
}

// Waits until done(process) holds, taking output as it comes.
template <typename Condition>
bool waitUntil(PtyProcess& p, int timeoutMs, Condition done) {
    const int64_t deadline = nowMs() + timeoutMs;
    for (;;) {
        // Looked at before the time, so a condition that already holds succeeds even with a
        // timeout of 0.
        if (done(p)) return true;
        if (nowMs() >= deadline) return false;
        pump(p, 20);
        if (p.exited) {
            // After the exit nothing new can come, so one last pump decides and the rest of the
            // time is not waited out.
            pump(p, 0);  // everything it wrote is in the pty by now
            return done(p);
        }
    }
}

void checkExit(PtyProcess& p) {
    // Once reaped, the leader's number may belong to another process, so it is not waited for
    // again.
    if (p.exited || p.leader < 0) return;
    int status = 0;
    pid_t r = ::waitpid(p.leader, &status, WNOHANG);
    if (r == p.leader) {
        p.exited = true;
        p.status = status;
    }
}

}  // namespace

Emulator::~Emulator() {
    if (vt != nullptr) vterm_free(vt);
}

// Also restarts an emulator already in use. libvterm keeps the address of `e` for its callbacks,
// so the object must stay where it is while `vt` lives.
void startEmulator(Emulator& e, int rows, int columns) {
    if (e.vt != nullptr) vterm_free(e.vt);
    e.vt = vterm_new(rows, columns);
    e.rows = rows;
    e.columns = columns;
    vterm_set_utf8(e.vt, 1);
    vterm_output_set_callback(e.vt, onOutput, &e);
    e.screen = vterm_obtain_screen(e.vt);
    vterm_screen_set_callbacks(e.screen, &kScreenCallbacks, &e);
    vterm_screen_reset(e.screen, 1);
    // Cleared after the reset, so nothing reported during it is left over.
    e.replies.clear();
    e.unfinished.clear();
    e.scrollback.clear();
    e.scrollbackCells.clear();
    e.bells = 0;
}

namespace {

// libvterm 0.1.4 (Debian 12's) takes its input in the pieces below, for two
// faults of its own:
// - its text handler keeps a code point array on the stack as long as the
//   rest of the write, four bytes for every byte: a replay of a flood of a
//   few megabytes overflowed the stack;
// - with UTF-8 on it has two decoders, and picks one by the first byte of
//   each text run, so a character cut between two writes, in a run that
//   began with an ASCII byte, comes out as U+FFFD.
// Each piece is at most a read's size and ends after a whole character.
constexpr std::size_t kFeedPiece = 4096;

// How many bytes at the end of `bytes` begin a UTF-8 character that the
// bytes do not finish.
std::size_t unfinishedUtf8(std::string_view bytes) {
    // Three bytes back are enough: the longest character has four, so an unfinished one has at
    // most three.
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const unsigned char b = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if (b < 0x80) return 0;
        if (b >= 0xC0) {
            const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            // For a tail of E3 81 the first step meets a continuation byte, the second E3 with
            // length 3, and 3 > 2 gives 2. With the third byte there, 3 > 3 fails and nothing is
            // held back.
            return length > back ? back : 0;
        }
    }
    return 0;
}

void writeToVterm(Emulator& e, std::string_view bytes) {
    while (!bytes.empty()) {
        std::string_view piece = bytes.substr(0, kFeedPiece);
        const std::size_t cut = unfinishedUtf8(piece);
        // A piece made up only of an unfinished character is written as it is; cut to nothing, it
        // would keep the loop from ever moving on.
        if (cut < piece.size()) piece.remove_suffix(cut);
        vterm_input_write(e.vt, piece.data(), piece.size());
        bytes.remove_prefix(piece.size());
    }
}

}  // namespace

void feedEmulator(Emulator& e, std::string_view bytes) {
    std::string joined;
    // A character cut between two reads, E3 and then 81 82, is put together here. `joined` lives
    // outside the block because `bytes` goes on pointing into it.
    if (!e.unfinished.empty()) {
        joined = e.unfinished;
        joined.append(bytes);
        bytes = joined;
    }
    const std::size_t cut = unfinishedUtf8(bytes);
    writeToVterm(e, bytes.substr(0, bytes.size() - cut));
    // Kept for the next call. `bytes` does not point into `unfinished`, so the assignment does not
    // overwrite what it reads.
    e.unfinished.assign(bytes.substr(bytes.size() - cut));
    vterm_screen_flush_damage(e.screen);
}

void resizeEmulator(Emulator& e, int rows, int columns) {
    vterm_set_size(e.vt, rows, columns);
    e.rows = rows;
    e.columns = columns;
}

std::string rowText(const Emulator& e, int row) {
    // Rows count from 1 here, as in terminal sequences, but from 0 in libvterm, hence the row - 1
    // below.
    std::vector<VTermScreenCell> cells(static_cast<std::size_t>(e.columns));
    for (int c = 0; c < e.columns; ++c)
        vterm_screen_get_cell(e.screen, VTermPos{row - 1, c}, &cells[static_cast<std::size_t>(c)]);
    return cellsText(cells.data(), e.columns);
}

std::string screenText(const Emulator& e) {
    std::string text;
    for (int r = 1; r <= e.rows; ++r) text += rowText(e, r) + "\n";
    return text;
}

Cursor cursorOf(const Emulator& e) {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(e.vt), &pos);
    // libvterm's position 0, 0 is row 1, column 1 here.
    return {pos.row + 1, pos.col + 1};
}

VTermScreenCell cellAt(const Emulator& e, int row, int column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(e.screen, VTermPos{row - 1, column - 1}, &cell);
    return cell;
}

namespace {

// Whether the emulator, in the state it is in, wraps at the right edge: two
// letters from the last cell of row 1 put the second in row 2, column 1.
bool wrapsAtTheEdge(Emulator& probe) {
    // At 80 columns this sends "\x1b[1;80Hab": `a` fills the last cell, and `b` either goes to the
    // next row or lands on top of `a`. It needs two rows and alters the screen, so it is done on a
    // probe.
    feedEmulator(probe, "\x1b[1;" + std::to_string(probe.columns) + "Hab");
    VTermScreenCell cell = cellAt(probe, 2, 1);
    return cell.chars[0] == 'b';
}

}  // namespace

bool autowrapAfter(std::string_view bytes, int rows, int columns) {
    Emulator probe;
    startEmulator(probe, rows, columns);
    feedEmulator(probe, bytes);
    return wrapsAtTheEdge(probe);
}

PtyProcess::~PtyProcess() {
    harness::stopWatch(watch);
    // An exit already noted means that the leader is reaped, and its number is left alone.
    if (!exited && leader > 0) {
        if (pid > 0) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
        }
        // The leader goes after the program, which is in another process group and would not be
        // reached by a kill of the leader's.
        harness::killAndReap(leader);
    }
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
}

bool startInPty(PtyProcess& p, const std::vector<std::string>& argv, const PtyOptions& options) {
    p.options = options;
    winsize size{};
    // The size told to the program may differ from the emulator's own; 0 means the same.
    size.ws_row =
        static_cast<unsigned short>(options.reportedRows ? options.reportedRows : options.rows);
    size.ws_col = static_cast<unsigned short>(options.reportedColumns ? options.reportedColumns
                                                                      : options.columns);
    // The harness keeps the slave open too: the modes can then be read after the program has
    // ended, and the master does not fail when the program closes its side.
    if (::openpty(&p.master, &p.slave, nullptr, nullptr, &size) != 0) return false;
    ::fcntl(p.master, F_SETFD, FD_CLOEXEC);
    ::fcntl(p.slave, F_SETFD, FD_CLOEXEC);
    startEmulator(p.emulator, options.rows, options.columns);
    feedEmulator(p.emulator, options.before);
    // The program did not ask what `before` asked, so those answers must not reach it as input.
    p.emulator.replies.clear();
    // Taken before the fork, when the program cannot yet have changed anything.
    p.termiosAtStart = termiosNow(p);

    int pidPipe[2];
    if (::pipe2(pidPipe, O_CLOEXEC) != 0) return false;
    const pid_t tester = ::getpid();
    p.leader = ::fork();
    if (p.leader < 0) return false;
    if (p.leader == 0) {
        harness::dieWithParent(tester);
        ::close(pidPipe[0]);
        ::fcntl(p.slave, F_SETFD, 0);
        leadSession(p.slave, p.master, pidPipe[1], argv, options);
    }
    ::close(pidPipe[1]);
    pid_t program = -1;
    ssize_t n;
    // Waits for the leader to have the program in the foreground. If the leader ends earlier, the
    // pipe closes and the read gives 0, which the size check below turns into false.
    while ((n = ::read(pidPipe[0], &program, sizeof program)) < 0 && errno == EINTR) {
    }
    ::close(pidPipe[0]);
    if (n != sizeof program) return false;
    p.pid = program;
    p.watch = harness::watchGroups(p.leader, p.pid);
    return true;
}

namespace {

// The emulator's answers go back into the pty once they are due.
void sendAnswersDue(PtyProcess& p) {
    if (p.heldAnswers.empty() || nowMs() < p.answersDueMs) return;
    writeAllTo(p.master, p.heldAnswers);
    p.heldAnswers.clear();
}

}  // namespace

void pump(PtyProcess& p, int waitMs) {
    if (p.master >= 0) {
        pollfd fd{p.master, POLLIN, 0};
        int timeout = waitMs;
        // A program that writes without end would keep this loop going, and
        // the wait that pumps would never look at its condition again: take at
        // most this much at a time, more than a pty's queue holds, so that
        // what a program left there when it ended or stopped is all taken.
        const std::size_t stopAt = p.output.size() + (std::size_t{256} << 10);
        while (p.output.size() < stopAt && ::poll(&fd, 1, timeout) > 0) {
            // Only the first poll waits; the following ones take what is already there.
            timeout = 0;
            char bytes[4096];
            ssize_t n = ::read(p.master, bytes, sizeof bytes);
            if (n <= 0) break;
            std::string_view got(bytes, static_cast<std::size_t>(n));
            p.output.append(got);
            feedEmulator(p.emulator, got);
            if (!p.emulator.replies.empty()) {
                if (p.options.answerQueries) {
                    // The first answer held sets the time for all that join it: with a delay of 50
                    // ms, answers made at 0 and at 30 both go out at 50.
                    if (p.heldAnswers.empty()) p.answersDueMs = nowMs() + p.options.answerDelayMs;
                    p.heldAnswers += p.emulator.replies;
                }
                // Dropped even when queries go unanswered, or old answers would pile up.
                p.emulator.replies.clear();
            }
            sendAnswersDue(p);
        }
        // Needed also when nothing was read: a program silently waiting for its answer writes
        // nothing that would start the loop.
        sendAnswersDue(p);
    }
    checkExit(p);
}

void typeBytes(PtyProcess& p, std::string_view bytes) {
    if (p.master >= 0) writeAllTo(p.master, bytes);
}

bool waitForRow(PtyProcess& p, int row, std::string_view text, int timeoutMs) {
    // The row must match whole, and its blanks at the end are cut, so `text` must not end in a
    // space.
    return waitUntil(p, timeoutMs, [&](PtyProcess& q) { return rowText(q.emulator, row) == text; });
}

bool waitForScreenContaining(PtyProcess& p, std::string_view text, int timeoutMs) {
    return waitUntil(p, timeoutMs, [&](PtyProcess& q) {
        for (int r = 1; r <= q.emulator.rows; ++r)
            if (rowText(q.emulator, r).find(text) != std::string::npos) return true;
        return false;
    });
}

bool waitForCursor(PtyProcess& p, Cursor cursor, int timeoutMs) {
    return waitUntil(p, timeoutMs, [&](PtyProcess& q) { return cursorOf(q.emulator) == cursor; });
}

bool waitForOutput(PtyProcess& p, std::string_view bytes, std::size_t from, int timeoutMs) {
    return waitUntil(p, timeoutMs, [&](PtyProcess& q) {
        // `from` is an output size noted earlier, so that only what came after it is searched.
        return q.output.size() >= from && q.output.find(bytes, from) != std::string::npos;
    });
}

bool waitForStopped(PtyProcess& p, int timeoutMs) {
    return waitUntil(p, timeoutMs, [](PtyProcess& q) { return processStopped(q.pid); });
}

bool waitForRawInput(PtyProcess& p, int timeoutMs) {
    return waitUntil(p, timeoutMs, [](PtyProcess& q) {
        // The modes belong to the terminal, so the harness's own slave descriptor shows what the
        // program set.
        termios t{};
        return q.slave >= 0 && ::tcgetattr(q.slave, &t) == 0 && (t.c_lflag & (ICANON | ECHO)) == 0;
    });
}

bool waitForBlockedWrite(PtyProcess& p, int timeoutMs) {
    // No pumping here, unlike in the other waits: taking output would make room and let the
    // blocked write go on.
    const int64_t deadline = nowMs() + timeoutMs;
    while (processState(p.pid) != 'S') {
        if (nowMs() >= deadline) return false;
        ::usleep(1000);
    }
    return true;
}

long sleepingIn(const PtyProcess& p) {
    std::ifstream syscall("/proc/" + std::to_string(p.pid) + "/syscall");
    long call = -1;
    // The file begins with the number of the system call, but says "running" for a process that is
    // not blocked; the number then cannot be read and -1 is returned.
    if (processState(p.pid) != 'S' || !(syscall >> call)) return -1;
    return call;
}

bool waitForSleepElsewhere(PtyProcess& p, long call, int timeoutMs) {
    const int64_t deadline = nowMs() + timeoutMs;
    for (;;) {
        const char state = processState(p.pid);
        // A program that is gone or a zombie will not sleep in the call again, so it counts as
        // having left it.
        if (state == 0 || state == 'Z') return true;
        const long now = sleepingIn(p);
        if (now >= 0 && now != call) return true;
        if (nowMs() >= deadline) return false;
        ::usleep(1000);
    }
}

void holdOutput(PtyProcess& p, bool hold) {
    // Works like Ctrl+S and Ctrl+Q: while output is held, the program's writes fill the queue and
    // then block.
    if (p.slave >= 0) ::tcflow(p.slave, hold ? TCOOFF : TCOON);
}

long peakMemoryKb(const PtyProcess& p) {
    std::ifstream status("/proc/" + std::to_string(p.pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

void sendSignal(PtyProcess& p, int signal) {
    // Goes to the program alone, not to its group, and not after the exit, when the number may be
    // another process's.
    if (p.pid > 0 && !p.exited) ::kill(p.pid, signal);
}

void resizePty(PtyProcess& p, int rows, int columns) {
    // The emulator changes first, so what the program redraws on SIGWINCH meets a screen of the
    // new size.
    resizeEmulator(p.emulator, rows, columns);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(p.master, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH to the foreground job
}

void hangUp(PtyProcess& p) {
    if (p.master >= 0) ::close(p.master);
    p.master = -1;
    // While the harness holds the slave open the terminal lives on; let it go
    // too, so that the program finds it gone.
    if (p.slave >= 0) ::close(p.slave);
    p.slave = -1;
}

bool waitForExit(PtyProcess& p, int timeoutMs) {
    return waitUntil(p, timeoutMs, [](PtyProcess& q) { return q.exited; });
}

std::string termiosNow(const PtyProcess& p) {
    termios t{};
    // After hangUp there is no slave to ask; this text equals no real modes, so a comparison with
    // them fails.
    if (p.slave < 0 || ::tcgetattr(p.slave, &t) != 0) return "unavailable";
    char text[64];
    std::snprintf(text, sizeof text, "%x:%x:%x:%x", static_cast<unsigned>(t.c_iflag),
                  static_cast<unsigned>(t.c_oflag), static_cast<unsigned>(t.c_cflag),
                  static_cast<unsigned>(t.c_lflag));
    std::string modes = text;
    for (cc_t c : t.c_cc) {
        std::snprintf(text, sizeof text, ":%x", static_cast<unsigned>(c));
        modes += text;
    }
    return modes;
}

bool autowrapOn(const PtyProcess& p) {
    return autowrapAfter(p.options.before + p.output, p.emulator.rows, p.emulator.columns);
}

namespace {

// A fresh emulator that has taken all of the program's output.
void replayOutput(Emulator& probe, const PtyProcess& p) {
    startEmulator(probe, p.emulator.rows, p.emulator.columns);
    feedEmulator(probe, p.options.before + p.output);
}

std::string upAndKeypad7In(Emulator& probe) {
    // Answers to queries in the replayed output would otherwise stand before the keys' bytes.
    probe.replies.clear();
    // What the keys send shows the modes: "\x1b[A" and "7" in the normal ones, "\x1bOA" and
    // "\x1bOw" in the application ones.
    vterm_keyboard_key(probe.vt, VTERM_KEY_UP, VTERM_MOD_NONE);
    vterm_keyboard_key(probe.vt, VTERM_KEY_KP_7, VTERM_MOD_NONE);
    return probe.replies;
}

}  // namespace

std::string upAndKeypad7(const PtyProcess& p) {
    Emulator probe;
    replayOutput(probe, p);
    return upAndKeypad7In(probe);
}

// Walks the bytes one unit at a time, an escape sequence, a UTF-8 character or a single byte, and
// fails at the start of the first unit that is cut short.
bool sequencesWhole(std::string_view bytes, std::string* where) {
    auto fail = [&](std::size_t at, const char* what) {
        if (where != nullptr) {
            *where = std::string(what) + " at byte " + std::to_string(at) + " of " +
                     std::to_string(bytes.size()) + ":";
            for (std::size_t i = at; i < bytes.size() && i < at + 12; ++i) {
                char hex[4];
                std::snprintf(hex, sizeof hex, " %02x", static_cast<unsigned char>(bytes[i]));
                *where += hex;
            }
        }
        return false;
    };
    // False past the end too, so a sequence that the end of the output cuts fails like one with a
    // wrong byte.
    auto in = [&](std::size_t i, unsigned lo, unsigned hi) {
        return i < bytes.size() && static_cast<unsigned char>(bytes[i]) >= lo &&
               static_cast<unsigned char>(bytes[i]) <= hi;
    };
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b == 0x1B) {
            std::size_t j = i + 1;
            // A control sequence has parameters, then intermediate bytes, then one final byte: in
            // "\x1b[1;5H" the loops pass "1;5" and H ends it, while "\x1b[1;" has no final byte.
            if (in(j, '[', '[')) {
                ++j;
                while (in(j, 0x30, 0x3F)) ++j;
                while (in(j, 0x20, 0x2F)) ++j;
                if (!in(j, 0x40, 0x7E)) return fail(i, "a cut control sequence");
            } else {
                while (in(j, 0x20, 0x2F)) ++j;
                // Such as "\x1b7" or "\x1b(B". The `]` of a title sequence counts as final here,
                // and its text is then walked as plain bytes.
                if (!in(j, 0x30, 0x7E)) return fail(i, "a cut escape sequence");
            }
            i = j + 1;
        } else if (b >= 0x80) {
            // 0 marks 0x80 to 0xBF, which can only continue a character.
            const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
            if (length == 0) return fail(i, "a UTF-8 continuation byte without its lead");
            for (std::size_t k = 1; k < length; ++k)
                if (!in(i + k, 0x80, 0xBF)) return fail(i, "a cut UTF-8 character");
            i += length;
        } else {
            ++i;
        }
    }
    return true;
}

namespace {

void expectKeyModesRestoredIn(const PtyProcess& p, Emulator& probe) {
    EXPECT_EQ(upAndKeypad7In(probe), "\x1b[A7");
    // The last switch-on counts: the restore must come after it, and one that closed an earlier
    // pair does not do. Output that never switched it on has nothing to restore.
    const std::size_t set = p.output.rfind(platform::vt::kAltSendsEscapeOn);
    if (set != std::string::npos) {
        EXPECT_NE(p.output.find(platform::vt::kAltSendsEscapeRestore, set), std::string::npos);
    }
}

// The terminal as the program found it: its termios, and, from one replay of
// the output, the keys' modes and autowrap on.
void expectTerminalAsFound(const PtyProcess& p) {
    EXPECT_EQ(termiosNow(p), p.termiosAtStart);
    Emulator probe;
    replayOutput(probe, p);
    expectKeyModesRestoredIn(p, probe);  // before the autowrap probe writes to it
    EXPECT_TRUE(wrapsAtTheEdge(probe));
}

}  // namespace

void expectKeyModesRestored(const PtyProcess& p) {
    Emulator probe;
    replayOutput(probe, p);
    expectKeyModesRestoredIn(p, probe);
}

void expectCleanEnd(PtyProcess& p, int timeoutMs) {
    // A program still running has no status to judge, so the function ends here and shows the
    // screen it hung on.
    ASSERT_TRUE(waitForExit(p, timeoutMs)) << screenText(p.emulator);
    EXPECT_TRUE(WIFEXITED(p.status) && WEXITSTATUS(p.status) == 0) << "status " << p.status;
    expectTerminalAsFound(p);
}

void expectKilledBy(PtyProcess& p, int sig) {
    ASSERT_TRUE(waitForExit(p)) << screenText(p.emulator);
    // The status is the leader's, which ends by the program's own signal.
    EXPECT_TRUE(WIFSIGNALED(p.status) && WTERMSIG(p.status) == sig) << "status " << p.status;
    expectTerminalAsFound(p);
}

}  // namespace pellith::pty
