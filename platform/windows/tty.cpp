// The terminal layer on the Windows console. Standard input and output are a
// console when GetConsoleMode takes them; otherwise they are byte streams,
// read and written with ReadFile and WriteFile as they are stored (no
// line-end or Ctrl+Z translation), exactly as on POSIX.
//
// The console's modes are entered in one place (enterTerminal, which the first
// startTerminal calls) and put back in one place (restoreModes), which every
// way out goes through: the exit, an interrupt, a fault nothing handles,
// memory that ran out. While the program
// runs, output is processed (CR, LF and BS act) without the console's own
// wrap at the end of a row, and input gives key events, with Ctrl+C as an
// interrupt and window-size events on.
//
// Ctrl+C and Ctrl+Break end the process at once, with the status of the
// system's default handling (STATUS_CONTROL_C_EXIT), after the modes are put
// back; a tool with last words (the tracer) says them first, on the main
// thread at its next safe point, where a read that waits is cancelled to
// reach it, as a signal interrupts one on POSIX. The console's closing report
// (window closed, logoff, shutdown) queues the closing key, under a lock,
// and holds the report until the process has ended, so that a closing key
// wait under way returns and the process ends with status 0.
//
// There are no signals. The flag of the signal check serves the timely
// flush: while output waits in the buffer the flag is up, and the run loop's
// check at every taken jump sends it within about 50 ms.
#include <windows.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "platform/clock.h"
#include "platform/output_buffer.h"
#include "platform/terminal_start.h"
#include "platform/tty.h"
#include "platform/windows/console.h"

namespace pellith::platform {
volatile sig_atomic_t gSignalsPending = 0;

namespace windows {

Console& console() {
    static Console* c = new Console;  // never destroyed: the exit handlers use it
    return *c;
}

}  // namespace windows

namespace {

using windows::Console;
using windows::console;

// How many signal checks go by between two looks at the clock: jumps come
// every few nanoseconds.
constexpr int kChecksPerClockLook = 1024;
// How long a closing report is held for the process to end.
constexpr DWORD kClosingHoldMs = 10000;
// How long an interrupt waits for the main thread to start a tool's last
// words before it ends the process without them.
constexpr int kLastWordsWaitMs = 2000;

constexpr DWORD kProgramOutputMode = ENABLE_PROCESSED_OUTPUT;
constexpr DWORD kProgramInputMode = ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT;
// Of the input modes found, these are the user's choices and stay.
constexpr DWORD kKeptInputModes =
    ENABLE_EXTENDED_FLAGS | ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE;

struct Terminal {
    int64_t flushDueMs = -1;  // when the buffer's oldest bytes must go out; -1: empty
    int checksToClockLook = kChecksPerClockLook;
};

Terminal& term() {
    static Terminal* t = new Terminal;
    return *t;
}

// The name on the process's own messages.
char gProcessName[32] = "pellith";
std::size_t gProcessNameLength = 7;
bool gProcessStarted = false;

// A tool's last words, and the interrupt that asks for them: set by the
// control handler's thread, acted on by serviceSignals on the main thread.
void (*volatile gLastWords)(int) = nullptr;
volatile LONG gInterrupted = 0;
volatile LONG gSayingLastWords = 0;
HANDLE gMainThread = nullptr;

// Safe from any thread, more than once.
void restoreModes() {
    Console& c = console();
    if (!c.entered) return;
    c.entered = false;
    if (c.outputIsConsole) ::SetConsoleMode(c.output, c.outputModeFound);
    if (c.inputIsConsole) ::SetConsoleMode(c.input, c.inputModeFound);
}

void enterModes(Console& c) {
    if (c.outputIsConsole) ::SetConsoleMode(c.output, kProgramOutputMode);
    if (c.inputIsConsole)
        ::SetConsoleMode(c.input, (c.inputModeFound & kKeptInputModes) | kProgramInputMode);
    c.entered = true;
}

BOOL WINAPI onControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            // The first interrupt of a tool with last words: the main thread
            // says them and ends the process. A read that waits is cancelled
            // until it does; a second interrupt, or a main thread that never
            // comes, ends the process at once.
            if (gLastWords != nullptr && ::InterlockedExchange(&gInterrupted, 1) == 0) {
                gSignalsPending = 1;
                for (int waited = 0; waited < kLastWordsWaitMs; waited += 20) {
                    if (gSayingLastWords != 0) {
                        ::Sleep(INFINITE);  // the process's end ends this thread
                    }
                    if (gLastWords == nullptr) break;  // finishing: no last words now
                    if (gMainThread != nullptr) ::CancelSynchronousIo(gMainThread);
                    ::Sleep(20);
                }
            }
            // As the system's own handling does, with the modes put back first.
            restoreModes();
            ::ExitProcess(STATUS_CONTROL_C_EXIT);
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: {
            Console& c = console();
            {
                std::lock_guard<std::mutex> guard(c.closingLock);
                c.closingKeys.push_back(closingKey());
            }
            ::SetEvent(c.closingEvent);
            // The system ends the process once the report is answered: hold
            // it while the key wait returns and the process ends with status
            // 0, which ends this thread too. Answering at the exit instead
            // would race the exit status with the system's ending.
            ::Sleep(kClosingHoldMs);
            return TRUE;
        }
        default: return FALSE;
    }
}

void atExit() {
    flushBufferedOutput();
    restoreTerminal();
}

LONG WINAPI onFault(EXCEPTION_POINTERS*) {
    restoreModes();
    return EXCEPTION_CONTINUE_SEARCH;
}

constexpr char kOutOfMemory[] = ": out of memory\n";

void writeError(const char* text, std::size_t length) {
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(length), &written,
                nullptr);
}

// Memory has run out: one line on standard error, status 1. Nothing here
// allocates.
[[noreturn]] void endOutOfMemory() {
    dropBufferedOutput();
    restoreModes();
    writeError(gProcessName, gProcessNameLength);
    writeError(kOutOfMemory, sizeof kOutOfMemory - 1);
    ::ExitProcess(1);
}

std::terminate_handler gEarlierTerminate = nullptr;

// An exception nothing caught: out of memory as above, anything else with the
// modes put back first.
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
    restoreModes();
    if (gEarlierTerminate != nullptr) gEarlierTerminate();
    std::abort();
}

// The interrupt's end for a tool with last words, on the main thread.
[[noreturn]] void sayLastWords() {
    ::InterlockedExchange(&gSayingLastWords, 1);
    void (*lastWords)(int) = gLastWords;
    gLastWords = nullptr;
    // What a tool collects for itself stays with it, for its last words;
    // nothing more goes to the console.
    if (outputGoesToSink())
        flushBufferedOutput();
    else
        dropBufferedOutput();
    restoreModes();
    if (lastWords != nullptr) lastWords(SIGINT);
    ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

HANDLE handleOf(int fd) {
    switch (fd) {
        case 0: return ::GetStdHandle(STD_INPUT_HANDLE);
        case 1: return ::GetStdHandle(STD_OUTPUT_HANDLE);
        case 2: return ::GetStdHandle(STD_ERROR_HANDLE);
        default: return INVALID_HANDLE_VALUE;
    }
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
    TerminalInfo& info = knownTerminal();
    Console& c = console();
    c.input = ::GetStdHandle(STD_INPUT_HANDLE);
    c.output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    c.inputIsConsole = ::GetConsoleMode(c.input, &c.inputModeFound) != 0;
    c.outputIsConsole = ::GetConsoleMode(c.output, &c.outputModeFound) != 0;
    c.closingEvent = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    info.outputIsTerminal = c.outputIsConsole;
    info.inputIsTerminal = c.inputIsConsole;
    info.inputFd = c.inputIsConsole ? 0 : -1;
    info.outputFd = 1;
    info.rawOutput = false;  // a LF goes to the start of the next row

    // Ctrl+C interrupts, even when the process was started with it ignored.
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    ::SetConsoleCtrlHandler(onControl, TRUE);
    ::SetUnhandledExceptionFilter(onFault);
    ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(),
                      &gMainThread, 0, FALSE, DUPLICATE_SAME_ACCESS);
    if (!gProcessStarted) startProcess("pellith");
    std::atexit(atExit);
    enterModes(c);
    // A console that reads its keys from a terminal (Wine's) takes that
    // terminal raw when its input is first waited on: looked at now, keys
    // typed while a program runs are held as key events, as on any console,
    // rather than echoed and held back by the terminal until a line end.
    if (c.inputIsConsole) ::WaitForSingleObject(c.input, 0);
}

void restoreTerminal() {
    restoreModes();
}

void exitProcess(int status) {
    std::exit(status);
}

TerminalSize terminalSize() {
    TerminalSize size;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const Console& c = console();
    if (c.outputIsConsole && ::GetConsoleScreenBufferInfo(c.output, &info)) {
        size.rows = info.srWindow.Bottom - info.srWindow.Top + 1;
        size.columns = info.srWindow.Right - info.srWindow.Left + 1;
    }
    return size;
}

// The console tells where its cursor is at once.
std::optional<CursorReport> queryCursorPosition(int) {
    const Console& c = console();
    if (!c.outputIsConsole || outputGoesToSink()) return std::nullopt;
    flushBufferedOutput();
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(c.output, &info)) return std::nullopt;
    return CursorReport{info.dwCursorPosition.Y - info.srWindow.Top + 1,
                        info.dwCursorPosition.X - info.srWindow.Left + 1};
}

std::string takeEarlyInput() {
    return {};
}

void serviceSignals() {
    Terminal& t = term();
    if (gInterrupted != 0 && gLastWords != nullptr) sayLastWords();
    gSignalsPending = 0;
    if (t.flushDueMs < 0) return;
    gSignalsPending = 1;  // the flush is still to come
    if (--t.checksToClockLook > 0) return;
    t.checksToClockLook = kChecksPerClockLook;
    if (nowMs() >= t.flushDueMs) flushBufferedOutput();
}

// Nothing ends the process at a safe point: Ctrl+C ends it from its handler.
void serviceEndingSignals() {}

bool takeResize() {
    Console& c = console();
    const bool r = c.resized;
    c.resized = false;
    return r;
}

Continued takeContinued() {
    return {};
}

// The console reads keys the same way all the time; its size and cursor are
// always known exactly, so a resize needs no guess at what it did.
void enterKeyModes() {}
void leaveKeyModes() {}
void keyWaitBegins() {}
bool terminalRewrapsRows() {
    return false;
}

void sleepMs(int ms) {
    ::Sleep(static_cast<DWORD>(ms > 0 ? ms : 0));
}

bool waitReadable(int fd, int timeoutMs) {
    const HANDLE h = handleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    return ::WaitForSingleObject(h, static_cast<DWORD>(timeoutMs > 0 ? timeoutMs : 0)) ==
           WAIT_OBJECT_0;
}

long readAvailable(int fd, uint8_t* buffer, std::size_t capacity) {
    const HANDLE h = handleOf(fd);
    DWORD available = 0;
    if (!::PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr))
        return ::GetLastError() == ERROR_BROKEN_PIPE ? -1 : 0;
    if (available == 0) return 0;
    DWORD got = 0;
    if (!::ReadFile(h, buffer, static_cast<DWORD>(std::min<std::size_t>(capacity, available)), &got,
                    nullptr))
        return -1;
    return static_cast<long>(got);
}

void writeAll(int fd, const char* data, std::size_t length) {
    Console& c = console();
    const bool toOutput = fd == knownTerminal().outputFd;
    if (toOutput && c.outputIsConsole) return windows::writeToConsole(c, data, length);
    const HANDLE h = handleOf(fd);
    while (length > 0) {
        DWORD written = 0;
        if (!::WriteFile(h, data, static_cast<DWORD>(std::min<std::size_t>(length, 1 << 30)),
                         &written, nullptr)) {
            // Nobody reads the pipe any more (however the system words it):
            // nobody sees the output either.
            if (toOutput && ::GetFileType(h) == FILE_TYPE_PIPE) {
                dropBufferedOutput();
                exitProcess(0);
            }
            return;  // a full disk and the like: the rest is dropped without a message
        }
        data += written;
        length -= written;
    }
}

void armFlushTimer() {
    Terminal& t = term();
    if (!knownTerminal().outputIsTerminal) return;  // the timer runs only where someone watches
    t.flushDueMs = nowMs() + kTimelyFlushMs;
    t.checksToClockLook = kChecksPerClockLook;
    gSignalsPending = 1;
}

void disarmFlushTimer() {
    term().flushDueMs = -1;
    gSignalsPending = 0;
}

}  // namespace pellith::platform
