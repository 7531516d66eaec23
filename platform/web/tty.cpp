// The terminal layer of the browser build: the page's terminal (xterm.js in
// the page, 80 x 25, UTF-8) stands where the POSIX layer has a tty. Output
// goes to the page in messages, keys come from it as the bytes a terminal
// sends, and every wait sleeps (page.h), so that the page's messages are
// taken in meanwhile and a program waiting for a key uses no CPU.
//
// There are no signals: Stop on the page ends the worker the program runs
// in. The one thing the flag of the signal check does here is the timely
// flush: while output waits in the buffer the flag is up, and the run loop's
// check at every taken jump sends it within about 50 ms.
#include <cstdlib>

#include "platform/clock.h"
#include "platform/output_buffer.h"
#include "platform/terminal_start.h"
#include "platform/tty.h"
#include "platform/web/page.h"

namespace pellith::platform {
volatile sig_atomic_t gSignalsPending = 0;

namespace {

// How many signal checks go by between two looks at the clock: a look costs a
// call out to JavaScript, and jumps come every few nanoseconds.
constexpr int kChecksPerClockLook = 1024;
// The page is asked to show at most this much at a time: a program writing
// without end must not fill the page's memory faster than it draws.
constexpr std::size_t kUnshownLimit = 256 * 1024;
constexpr int kKeyFd = 0;

struct Terminal {
    bool entered = false;
    bool exiting = false;     // nothing may sleep once exit has begun
    int64_t flushDueMs = -1;  // when the buffer's oldest bytes must go out; -1: empty
    int checksToClockLook = kChecksPerClockLook;
};

Terminal& term() {
    static Terminal t;
    return t;
}

void sendToPage(std::string_view bytes) {
    if (bytes.empty()) return;
    pellith_page_write(bytes.data(), bytes.size());
    if (pellith_page_unshown() > kUnshownLimit && !term().exiting)
        pellith_page_wait_shown(kUnshownLimit / 2);
}

void atExit() {
    term().exiting = true;  // the exit handlers run outside the program's own stack
    flushBufferedOutput();
    restoreTerminal();
}

}  // namespace

// The page runs pellith alone, and a worker that runs out of memory ends
// with its WebAssembly trap, which the page reports.
void startProcess(std::string_view) {}

// No signal ends a page's process.
void setLastWords(void (*)(int)) {}

void enterTerminal() {
    Terminal& t = term();
    TerminalInfo& info = knownTerminal();
    info.outputIsTerminal = true;
    info.inputIsTerminal = true;
    info.inputFd = kKeyFd;
    info.outputFd = 1;
    info.rawOutput = true;  // the page's terminal moves down a row on LF, keeping the column
    std::atexit(atExit);
    sendToPage(vt::kAutowrapOff);
    t.entered = true;
}

void restoreTerminal() {
    Terminal& t = term();
    if (!t.entered) return;
    t.entered = false;
    if (!outputGoesToSink()) sendToPage(vt::kAutowrapOn);
}

// The exit handlers send what is left and put autowrap back.
void exitProcess(int status) {
    std::exit(status);
}

TerminalSize terminalSize() {
    return TerminalSize{};  // the default 80 x 25
}

// The page gives every run a fresh, blank terminal with its cursor at home.
std::optional<CursorReport> queryCursorPosition(int) {
    if (outputGoesToSink()) return std::nullopt;
    return CursorReport{1, 1};
}

std::string takeEarlyInput() {
    return {};
}

void serviceSignals() {
    Terminal& t = term();
    gSignalsPending = 0;
    if (t.flushDueMs < 0) return;
    gSignalsPending = 1;  // the flush is still to come
    if (--t.checksToClockLook > 0) return;
    t.checksToClockLook = kChecksPerClockLook;
    if (nowMs() >= t.flushDueMs) flushBufferedOutput();
}

// No signal ends a page's process: Stop ends its worker.
void serviceEndingSignals() {}

bool takeResize() {
    return false;
}

// The page's terminal reads keys the same way all the time, and never
// changes size.
void enterKeyModes() {}
void leaveKeyModes() {}
bool terminalRewrapsRows() {
    return false;
}

Continued takeContinued() {
    return {};
}

void sleepMs(int ms) {
    flushBufferedOutput();
    pellith_page_sleep(ms > 0 ? ms : 0);
}

void keyWaitBegins() {
    pellith_page_key_wait();
}

bool waitReadable(int fd, int timeoutMs) {
    if (fd != kKeyFd) return false;
    if (pellith_page_keys_waiting() == 0 && timeoutMs > 0) pellith_page_wait_keys(timeoutMs);
    return pellith_page_keys_waiting() > 0;
}

long readAvailable(int fd, uint8_t* buffer, std::size_t capacity) {
    if (fd != kKeyFd) return -1;
    return static_cast<long>(pellith_page_take_keys(buffer, capacity));
}

void writeAll(int fd, const char* data, std::size_t length) {
    if (fd == knownTerminal().outputFd) sendToPage(std::string_view(data, length));
}

void armFlushTimer() {
    Terminal& t = term();
    t.flushDueMs = nowMs() + kTimelyFlushMs;
    t.checksToClockLook = kChecksPerClockLook;
    gSignalsPending = 1;
}

void disarmFlushTimer() {
    term().flushDueMs = -1;
    gSignalsPending = 0;
}

}  // namespace pellith::platform
