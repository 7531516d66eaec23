/*
 * Notes which standard streams are terminals but changes no terminal mode, so the size, cursor and
 * signal calls give fixed answers while poll, read and write do the real work.
 */
#include "platform/tty.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace pellith::platform {

const TerminalInfo& startTerminal() {
    static TerminalInfo info = [] {
        TerminalInfo i;
        // A write to a pipe nobody reads then fails with EPIPE, and writeAll drops the rest,
        // instead of the signal killing the process.
        std::signal(SIGPIPE, SIG_IGN);
        i.outputIsTerminal = ::isatty(1) == 1;
        i.inputIsTerminal = ::isatty(0) == 1;
        i.inputFd = i.inputIsTerminal ? 0 : -1;
        return i;
    }();
    return info;
}

void restoreTerminal() {}
TerminalSize terminalSize() {
    return {};
}
std::optional<CursorReport> queryCursorPosition(int) {
    return std::nullopt;
}
std::string takeEarlyInput() {
    return {};
}
bool signalsPending() {
    return false;
}
void serviceSignals() {}
bool takeHangup() {
    return false;
}
bool takeResize() {
    return false;
}
bool terminalGone() {
    return false;
}

void sleepMs(int ms) {
    ::poll(nullptr, 0, ms);
}

bool waitReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    // An interrupted poll returns -1 and so counts as nothing to read.
    return ::poll(&p, 1, timeoutMs) > 0;
}

long readAvailable(int fd, uint8_t* buffer, std::size_t capacity) {
    ssize_t n = ::read(fd, buffer, capacity);
    if (n > 0) return n;
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    // End of file (n == 0) lands here too, so callers can take 0 as "try again".
    return -1;
}

void writeAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n > 0) {
            data += n;
            length -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return;  // refused: dropped without a message
        }
    }
}

}  // namespace pellith::platform
