#include "platform/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <new>

#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/output_buffer.h"
#include "platform/posix/restore.h"
#include "platform/posix/terminal_modes.h"
#include "platform/terminal_start.h"

namespace pellith::platform {
volatile sig_atomic_t gSignalsPending = 0;

namespace {

constexpr int kPollMs = 100;  // a wait for room in a full output, between looks at the signals

// How often the timer ticks when no flush is due: each tick looks whether the
// terminal is still there, so that one that went away without a hang-up
// signal is noticed while a program computes without a word.
constexpr int kTickMs = 1000;

// Signals from outside whose default action ends the process: each one
// restores the terminal (as far as it still exists) at the next safe point
// and ends the process by the same signal. A hang-up is one of them: nothing
// can be shown or typed any more, not even to end an endless loop. (The
// real-time signals join them at start.)
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT,   SIGTERM, SIGALRM, SIGUSR1,
    SIGUSR2,   SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// Faults, after which the program cannot go on to a safe point: their handler
// restores the terminal itself and ends the process by the same signal.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};

constexpr char kOutOfMemory[] = ": out of memory\n";

// The name on the process's own messages, kept where running out of memory
// can still read it.
char gProcessName[32] = "pellith";
std::size_t gProcessNameLength = 7;
bool gProcessStarted = false;
void (*gLastWords)(int) = nullptr;

// Set by the handlers, acted on by serviceSignals on the main thread; the
// flag that says any of them is set is gSignalsPending.
volatile sig_atomic_t gFatal = 0;  // the first ending signal
volatile sig_atomic_t gSuspend = 0;
volatile sig_atomic_t gContinue = 0;
volatile sig_atomic_t gResize = 0;
volatile sig_atomic_t gTick = 0;  // the timer's
volatile int gWakeWrite = -1;     // the self-pipe's write end

// The timer of the timely flush and of the look at the terminal. Its signal
// is a real-time one, and a tick is told from the same signal sent by
// someone (which ends the process like any real-time signal) by the
// kernel's mark on it, SI_TIMER: no signal from outside is ever taken for
// the timer, and the timer never takes a signal meant for the process.
struct Timer {
    int signal = 0;               // 0 until the handlers are in place
    bool ignoredAtStart = false;  // a sent one stays ignored, as it was
    bool made = false;
    timer_t id{};
    bool flushArmed = false;  // the next tick is the flush's, 50 ms after the first bytes
};
Timer gTimer;

bool isTick(int sig, const siginfo_t* info) {
    return sig == gTimer.signal && info != nullptr && info->si_code == SI_TIMER;
}

void onSignal(int sig, siginfo_t* info, void*) {
    int savedErrno = errno;
    if (isTick(sig, info)) {
        gTick = 1;
    } else if (sig == gTimer.signal && gTimer.ignoredAtStart) {
        return;
    } else {
        switch (sig) {
            case SIGTSTP: gSuspend = 1; break;
            case SIGCONT: gContinue = 1; break;
            case SIGWINCH: gResize = 1; break;
            default:
                if (gFatal == 0) gFatal = sig;
                break;
        }
    }
    gSignalsPending = 1;
    if (gWakeWrite >= 0) {
        char b = 0;
        ssize_t ignored = ::write(gWakeWrite, &b, 1);  // full pipe: a wake-up is there already
        (void)ignored;
    }
    errno = savedErrno;
}

struct Terminal {
    int modesFd = -1;  // the terminal whose modes are set, or -1
    // Our own descriptor of the output terminal, which never blocks: the
    // sequences that enter and restore the modes go through it (fd 1 when it
    // cannot be opened).
    int modesWriteFd = -1;
    int wakeRead = -1;
    bool haveSaved = false;
    termios saved{};
    bool keyModesOn = false;  // keys are being read: the keys' modes are set
    bool resize = false;
    Continued continued;
    bool gone = false;
    bool outputGone = false;  // standard output is a pipe whose reader has gone
    bool servicing = false;   // serviceSignals is under way
    unsigned events = 0;      // resizes and continues so far: they end a wait early
    std::string earlyInput;
    unsigned stops = 0;  // suspends so far: the rest of a write cut by one is stale
    // The last two bytes the terminal took, which tell whether its cursor is
    // at the start of a row of its own.
    char sentBeforeLast = 0;
    char lastSent = 0;
};

// Never destroyed: the exit handler and late signals may still use it.
Terminal* gTerminal = nullptr;

Terminal& term() {
    if (gTerminal == nullptr) [[unlikely]]
        gTerminal = new Terminal;
    return *gTerminal;
}

// The process ends with its output cut short: unless the terminal took a
// line end last (CR LF, or LF CR as the scrolls send it), its cursor stands
// inside a row, which the restore ends.
void endCutRow(const Terminal* t) {
    const char last = t != nullptr ? t->lastSent : 0;
    const char before = t != nullptr ? t->sentBeforeLast : 0;
    if ((before == vt::kCarriageReturn && last == vt::kLineFeed) ||
        (before == vt::kLineFeed && last == vt::kCarriageReturn))
        return;
    restore::endCutRow(last == vt::kLineFeed);
}

// The one handler that does more than set a flag: after a fault the program
// cannot reach a safe point, so the terminal is put back here, with calls a
// handler may make. The handler was reset on entry (SA_RESETHAND), so the
// signal, raised again, ends the process once the handler returns.
void onFault(int sig) {
    if (gOutputBuffer.used > 0) endCutRow(gTerminal);
    restore::now();
    ::raise(sig);
}

void drainWakePipe(const Terminal& t) {
    if (t.wakeRead < 0) return;
    char scratch[64];
    while (::read(t.wakeRead, scratch, sizeof scratch) > 0) {
    }
}

bool isTerminalInput(const Terminal& t, int fd) {
    return fd >= 0 && (fd == knownTerminal().inputFd || fd == t.modesFd);
}

// The terminal is gone: nothing can be shown, typed or put back any more.
void markGone(Terminal& t) {
    t.gone = true;
    restore::disarm();
}

// The restore as the modes now stand.
void armRestore(Terminal& t) {
    const int writeFd = knownTerminal().outputIsTerminal ? t.modesWriteFd : -1;
    restore::arm(t.modesFd, t.haveSaved ? &t.saved : nullptr, writeFd,
                 restoreSequence(t.keyModesOn));
}

// Sends mode bytes straight to the terminal, after what the buffer holds.
void sendModeBytes(Terminal& t, std::string_view bytes) {
    if (!knownTerminal().outputIsTerminal || t.gone || outputGoesToSink()) return;
    flushBufferedOutput();
    restore::writeWithin(t.modesWriteFd, bytes.data(), bytes.size(), restore::kWaitMs);
}

void enterModes(Terminal& t) {
    if (t.gone) return;
    if (t.modesFd >= 0) {
        if (!t.haveSaved && ::tcgetattr(t.modesFd, &t.saved) == 0) t.haveSaved = true;
        if (t.haveSaved) {
            termios raw = t.saved;
            raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | INPCK);
            raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
            raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
            // An interrupt or a suspend must not flush the output queue: that
            // cuts an escape sequence short, and some terminals (rxvt-unicode)
            // then finish it with whatever comes next, the restore included.
            raw.c_lflag |= ISIG | NOFLSH;
            // Ctrl+C interrupts, Ctrl+\ quits and Ctrl+Z suspends, whatever the
            // user had set.
            raw.c_cc[VINTR] = 0x03;
            raw.c_cc[VQUIT] = 0x1C;
            raw.c_cc[VSUSP] = 0x1A;
            raw.c_cc[VMIN] = 1;
            raw.c_cc[VTIME] = 0;
            termios now{};
            if (::tcsetattr(t.modesFd, TCSANOW, &raw) == 0 && ::tcgetattr(t.modesFd, &now) == 0)
                knownTerminal().rawOutput = (now.c_oflag & OPOST) == 0;
        }
    }
    if (knownTerminal().outputIsTerminal) {
        std::string on(vt::kAutowrapOff);
        if (t.keyModesOn) on.append(keyModesOnSequence());
        restore::writeWithin(t.modesWriteFd, on.data(), on.size(), restore::kWaitMs);
    }
    armRestore(t);
}

// Raises sig with its default action, unblocked; returns the action it had,
// for a signal whose default action lets the process go on.
struct sigaction raiseWithDefaultAction(int sig) {
    struct sigaction dfl {};
    struct sigaction earlier {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, &earlier);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    return earlier;
}

[[noreturn]] void dieBy(int sig) {
    // Nothing more goes to the terminal or the output; what a tool collects
    // for itself stays with it, for its last words.
    if (outputGoesToSink()) {
        flushBufferedOutput();
    } else {
        if (gOutputBuffer.used > 0) endCutRow(gTerminal);
        dropBufferedOutput();
    }
    restore::now();
    if (void (*lastWords)(int) = gLastWords) {
        gLastWords = nullptr;
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        ::sigaction(sig, &dfl, nullptr);
        lastWords(sig);
    }
    raiseWithDefaultAction(sig);
    ::_exit(128 + sig);
}

// The terminal is gone without a hang-up signal (its other end closed):
// the process ends as a hang-up ends it.
[[noreturn]] void endByHangup(Terminal& t) {
    markGone(t);
    dieBy(SIGHUP);
}

// Whether the terminal has gone: its other end closed, or it was hung up.
bool terminalHungUp(const Terminal& t) {
    int fd = t.modesFd >= 0 ? t.modesFd : (knownTerminal().outputIsTerminal ? 1 : -1);
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// The signals that end the process, where nothing else may be done yet (in
// the middle of a write, or at the exit).
void actOnEndingSignals() {
    if (gFatal != 0) dieBy(gFatal);
}

void resume(Terminal& t) {
    if (t.gone) return;
    enterModes(t);
    t.resize = true;
    ++t.events;
    t.continued.happened = true;
    t.continued.cursor = queryCursorPosition(kCursorReportMs);
}

void suspend(Terminal& t) {
    flushBufferedOutput();
    restore::now();
    // Stops here until continued (not in an orphaned process group).
    const struct sigaction mine = raiseWithDefaultAction(SIGTSTP);
    ::sigaction(SIGTSTP, &mine, nullptr);
    ++t.stops;
    gContinue = 0;  // that continue is this one
    resume(t);
}

bool ignoredNow(int sig) {
    struct sigaction old {};
    ::sigaction(sig, nullptr, &old);
    return (old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_IGN;
}

// restart says whether an interrupted system call goes on (for signals that
// never end a wait).
void installHandler(int sig, bool restart) {
    struct sigaction sa {};
    sa.sa_sigaction = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | (restart ? SA_RESTART : 0);
    ::sigaction(sig, &sa, nullptr);
}

// A signal ignored at the start stays ignored.
void installUnlessIgnored(int sig) {
    if (!ignoredNow(sig)) installHandler(sig, false);
}

void setTimer(int firstMs) {
    itimerspec v{};
    v.it_value.tv_sec = firstMs / 1000;
    v.it_value.tv_nsec = static_cast<long>(firstMs % 1000) * 1000000L;
    v.it_interval.tv_sec = kTickMs / 1000;
    v.it_interval.tv_nsec = static_cast<long>(kTickMs % 1000) * 1000000L;
    ::timer_settime(gTimer.id, 0, &v, nullptr);
}

// The timer ticks once a second from the start, and sooner when output is
// to be flushed (armFlushTimer). Only where there is a terminal to watch.
// Its signal interrupts what waits (no SA_RESTART), as any other signal
// does: the waits go on after a tick, and a sent signal of the same number
// must end a read that waits for ever.
void startTimer(const Terminal& t) {
    if (t.modesFd < 0 && !knownTerminal().outputIsTerminal) return;
    gTimer.signal = SIGRTMIN;
    gTimer.ignoredAtStart = ignoredNow(gTimer.signal);
    installHandler(gTimer.signal, false);
    sigevent ev{};
    ev.sigev_notify = SIGEV_SIGNAL;
    ev.sigev_signo = gTimer.signal;
    if (::timer_create(CLOCK_MONOTONIC, &ev, &gTimer.id) != 0) return;
    gTimer.made = true;
    setTimer(kTickMs);
}

// The fault handler runs on a stack of its own, so that a stack overflow
// still restores the terminal.
void installFaultHandlers() {
    static char faultStack[64 * 1024];  // ample for the restore and the calls it makes
    stack_t stack{};
    stack.ss_sp = faultStack;
    stack.ss_size = sizeof faultStack;
    ::sigaltstack(&stack, nullptr);
    for (int sig : kFaultSignals) {
        struct sigaction sa {};
        sa.sa_handler = onFault;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
        ::sigaction(sig, &sa, nullptr);
    }
}

// Writes what it can without waiting on anything but the write itself.
void writeRaw(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n > 0) {
            data += n;
            length -= static_cast<std::size_t>(n);
        } else if (!(n < 0 && errno == EINTR)) {
            return;
        }
    }
}

// Memory has run out: the program cannot go on, but the user's terminal must
// not suffer for it. Nothing here allocates.
[[noreturn]] void endOutOfMemory() {
    static volatile sig_atomic_t ending = 0;
    if (ending != 0) ::_exit(1);
    ending = 1;
    const Terminal* t = gTerminal;
    if (!outputGoesToSink() && (t == nullptr || (!t->gone && !t->outputGone)))
        writeRaw(knownTerminal().outputFd, gOutputBuffer.bytes, gOutputBuffer.used);
    dropBufferedOutput();
    restore::now();
    // On a terminal the message stands on a line of its own.
    if (::isatty(2) == 1) writeRaw(2, "\n", 1);
    writeRaw(2, gProcessName, gProcessNameLength);
    writeRaw(2, kOutOfMemory, sizeof kOutOfMemory - 1);
    ::_exit(1);
}

std::terminate_handler gEarlierTerminate = nullptr;

// An exception that nothing caught: memory that ran out ends as above; any
// other puts the terminal back before the usual report and abort.
void onTerminate() {
    if (std::exception_ptr escaped = std::current_exception()) {
        try {
            std::rethrow_exception(escaped);
        } catch (const std::bad_alloc&) {
            endOutOfMemory();
        } catch (...) {
        }
    }
    flushBufferedOutput();
    restore::now();
    if (gEarlierTerminate != nullptr) gEarlierTerminate();
    std::abort();
}

// Keys are read through a descriptor of our own that never blocks: an
// interrupt key flushes the terminal's input, so bytes that poll saw may be
// gone by the time of the read, and a blocking read would then wait for ever
// (the signal has already been handled). Our own open file keeps the
// shell's standard input as it was.
int openOwnReader(int fd) {
    const char* name = ::ttyname(fd);
    if (name == nullptr) return -1;
    return ::open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
}

void atExit() {
    flushBufferedOutput();
    restoreTerminal();
    // A signal that came in while the process was ending still ends it.
    actOnEndingSignals();
}

// Our own open file of the output terminal, set never to block. -1 when it
// cannot be opened.
int openOwnWriter(int fd) {
    const char* name = ::ttyname(fd);
    if (name == nullptr) return -1;
    return ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
}

}  // namespace

void startProcess(std::string_view name) {
    gProcessNameLength = std::min(name.size(), sizeof gProcessName);
    std::memcpy(gProcessName, name.data(), gProcessNameLength);
    if (gProcessStarted) return;
    gProcessStarted = true;
    gEarlierTerminate = std::set_terminate(onTerminate);
    std::set_new_handler(endOutOfMemory);
}

void setLastWords(void (*lastWords)(int sig)) {
    gLastWords = lastWords;
}

void enterTerminal() {
    Terminal& t = term();
    TerminalInfo& info = knownTerminal();
    info.outputIsTerminal = ::isatty(1) == 1;
    info.inputIsTerminal = ::isatty(0) == 1;
    if (info.inputIsTerminal) {
        t.modesFd = 0;
        info.inputFd = openOwnReader(0);
        if (info.inputFd < 0) info.inputFd = 0;
    } else if (info.outputIsTerminal) {
        t.modesFd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (t.modesFd >= 0) {
            info.inputFd = t.modesFd;
        } else {
            t.modesFd = 1;  // no controlling terminal: set the modes through the output
            info.inputFd = openOwnReader(1);
        }
    }

    if (info.outputIsTerminal) {
        t.modesWriteFd = openOwnWriter(1);
        if (t.modesWriteFd < 0) t.modesWriteFd = 1;
    }

    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        t.wakeRead = fds[0];
        gWakeWrite = fds[1];
    }
    // Output nobody can take any more is dropped: a closed pipe (which ends
    // the process, see writeAll) and a file past its size limit.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    for (int sig : kEndingSignals) installUnlessIgnored(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) installUnlessIgnored(sig);
    installUnlessIgnored(SIGTSTP);
    for (int sig : {SIGCONT, SIGWINCH}) installHandler(sig, true);
    startTimer(t);
    installFaultHandlers();
    if (!gProcessStarted) startProcess("pellith");
    std::atexit(atExit);
    enterModes(t);
}

void restoreTerminal() {
    restore::now();
}

void exitProcess(int status) {
    serviceSignals();  // a signal that has come in ends the process its own way
    std::exit(status);
}

TerminalSize terminalSize() {
    const Terminal& t = term();
    TerminalSize size;
    winsize ws{};
    int fd = knownTerminal().outputIsTerminal ? 1 : t.modesFd;
    if (fd >= 0 && ::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        size.rows = ws.ws_row;
        size.columns = ws.ws_col;
    }
    return size;
}

std::optional<CursorReport> queryCursorPosition(int timeoutMs) {
    Terminal& t = term();
    if (!knownTerminal().outputIsTerminal || knownTerminal().inputFd < 0 || t.gone ||
        outputGoesToSink())
        return std::nullopt;
    flushBufferedOutput();
    std::string query(vt::kQueryCursor);
    query += vt::kQueryDeviceAttributes;
    restore::writeWithin(t.modesWriteFd, query.data(), query.size(), restore::kWaitMs);
    std::string got;
    std::optional<CursorReport> report;
    int64_t deadline = nowMs() + timeoutMs;
    for (bool answered = false; !answered;) {
        int64_t left = deadline - nowMs();
        if (left <= 0) break;
        pollfd p[2] = {{knownTerminal().inputFd, POLLIN, 0}, {t.wakeRead, POLLIN, 0}};
        int r = ::poll(p, t.wakeRead >= 0 ? 2 : 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        if (p[1].revents != 0) {
            // Only an interrupt is acted on here; the other signals wait for
            // serviceSignals (their flags stay set).
            drainWakePipe(t);
            actOnEndingSignals();
        }
        if ((p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) {
            char bytes[256];
            ssize_t n = ::read(knownTerminal().inputFd, bytes, sizeof bytes);
            if (n > 0) {
                got.append(bytes, static_cast<std::size_t>(n));
                if (!report) {
                    report = vt::extractCursorReport(got);
                    // A terminal that answers DSR 6 but not DA1 (rare) is
                    // not waited for much longer.
                    if (report) deadline = std::min(deadline, nowMs() + kAttributesAfterReportMs);
                }
                answered = vt::extractDeviceAttributes(got);
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                endByHangup(t);
            }
        }
    }
    t.earlyInput += got;
    return report;
}

std::string takeEarlyInput() {
    std::string bytes;
    bytes.swap(term().earlyInput);
    return bytes;
}

void serviceSignals() {
    if (gSignalsPending == 0) return;
    Terminal& t = term();
    if (t.servicing) return;  // the flags stay for the call under way, or the next one
    t.servicing = true;
    gSignalsPending = 0;
    drainWakePipe(t);
    actOnEndingSignals();
    if (gTick != 0) {
        gTick = 0;
        if (terminalHungUp(t)) endByHangup(t);
        gTimer.flushArmed = false;  // this was its tick, or one that came before it
        flushBufferedOutput();
    }
    if (gSuspend != 0) {
        gSuspend = 0;
        suspend(t);
    }
    if (gContinue != 0) {
        gContinue = 0;
        resume(t);
    }
    if (gResize != 0) {
        gResize = 0;
        t.resize = true;
        ++t.events;
    }
    t.servicing = false;
}

// The flush is timely only where someone watches: on a terminal.
void armFlushTimer() {
    if (gTimer.flushArmed || !gTimer.made || !terminalInfo().outputIsTerminal) return;
    setTimer(kTimelyFlushMs);
    gTimer.flushArmed = true;
}

// The buffer has gone out: the next bytes set the flush's 50 ms again, and
// meanwhile the timer goes on ticking once a second.
void disarmFlushTimer() {
    gTimer.flushArmed = false;
}

void serviceEndingSignals() {
    if (gSignalsPending == 0) return;
    actOnEndingSignals();
}

void enterKeyModes() {
    Terminal& t = term();
    if (t.keyModesOn || !knownTerminal().inputIsTerminal) return;
    t.keyModesOn = true;
    sendModeBytes(t, keyModesOnSequence());
    armRestore(t);
}

void leaveKeyModes() {
    Terminal& t = term();
    if (!t.keyModesOn) return;
    t.keyModesOn = false;
    sendModeBytes(t, keyModesOffSequence());
    armRestore(t);
}

bool takeResize() {
    serviceSignals();
    Terminal& t = term();
    bool r = t.resize;
    t.resize = false;
    return r;
}

void keyWaitBegins() {}

Continued takeContinued() {
    serviceSignals();
    Continued c;
    std::swap(c, term().continued);
    return c;
}

void sleepMs(int ms) {
    Terminal& t = term();
    const int64_t deadline = nowMs() + ms;
    const unsigned events = t.events;
    for (;;) {
        serviceSignals();
        // Something new for the caller to look at ends the sleep early.
        if (t.events != events) return;
        int64_t left = deadline - nowMs();
        if (left <= 0) return;
        pollfd p{t.wakeRead, POLLIN, 0};
        ::poll(&p, t.wakeRead >= 0 ? 1 : 0, static_cast<int>(left));
    }
}

bool waitReadable(int fd, int timeoutMs) {
    Terminal& t = term();
    const int64_t deadline = nowMs() + timeoutMs;
    const unsigned events = t.events;
    for (;;) {
        serviceSignals();
        if (t.events != events) return false;
        int64_t left = deadline - nowMs();
        pollfd p[2] = {{fd, POLLIN, 0}, {t.wakeRead, POLLIN, 0}};
        int r = ::poll(p, t.wakeRead >= 0 ? 2 : 1, left > 0 ? static_cast<int>(left) : 0);
        if (r > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) return true;
        if (r < 0 && errno != EINTR) return false;
        if (r == 0 || left <= 0) return false;
    }
}

long readAvailable(int fd, uint8_t* buffer, std::size_t capacity) {
    Terminal& t = term();
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return 0;
    ssize_t n = ::read(fd, buffer, capacity);
    if (n > 0) return n;
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    if (isTerminalInput(t, fd)) endByHangup(t);
    return -1;
}

namespace {

// A write to the terminal is about to stop part way for good: the restore
// first sends what finishes the sequence or character it stopped inside.
void noteCut(const char* start, const char* at, std::size_t left) {
    const std::string_view sent(start, static_cast<std::size_t>(at - start));
    const std::string_view unsent(at, left);
    restore::setCutRest(unsent.substr(0, vt::restOfCutUnit(sent, unsent, localeCodeset())));
}

// A write was refused. A pipe whose reader has gone can never be read again:
// the process ends at once, as nobody sees its output any more. A terminal
// that fails with EIO is gone: the process ends as on a hang-up. Anything
// else (a full disk, a file past its size limit) drops the bytes and goes on.
void refused(Terminal& t, bool toOutput, bool toTerminal, int error) {
    if (toOutput && error == EPIPE) {
        t.outputGone = true;
        dropBufferedOutput();  // it can go nowhere
        exitProcess(0);
    }
    if (toTerminal && error == EIO) {
        dropBufferedOutput();
        endByHangup(t);
    }
}

}  // namespace

void writeAll(int fd, const char* data, std::size_t length) {
    Terminal& t = term();
    const bool toOutput = fd == knownTerminal().outputFd;
    const bool toTerminal = toOutput && knownTerminal().outputIsTerminal;
    if ((toTerminal && t.gone) || (toOutput && t.outputGone)) return;
    const char* const start = data;
    const unsigned stops = t.stops;
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n > 0) {
            if (toTerminal) {
                t.sentBeforeLast = n >= 2 ? data[n - 2] : t.lastSent;
                t.lastSent = data[n - 1];
            }
            data += n;
            length -= static_cast<std::size_t>(n);
            if (length == 0 || gSignalsPending == 0) continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, kPollMs);
            if (gSignalsPending == 0) continue;
        } else if (!(n < 0 && errno == EINTR)) {
            refused(t, toOutput, toTerminal, errno);
            return;  // the rest is dropped without a message
        }
        // A signal came in: one that ends the process ends it here; after a
        // suspend the screen has changed under us, so the rest of this write
        // is stale. Everything else waits for the end of the write: it may
        // send bytes of its own, which must not land inside this write's
        // sequences.
        const bool stopping = gFatal != 0 || gSuspend != 0;
        if (toTerminal && stopping) noteCut(start, data, length);
        if (toTerminal && gFatal != 0) endCutRow(&t);
        actOnEndingSignals();
        if (gSuspend != 0) {
            gSuspend = 0;
            suspend(t);
        }
        if (stopping) restore::setCutRest({});
        if (t.stops != stops) return;
    }
}

}  // namespace pellith::platform
