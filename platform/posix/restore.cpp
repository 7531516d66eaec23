#include "platform/posix/restore.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/clock.h"
#include "platform/vt/sequences.h"

namespace pellith::platform::restore {
namespace {

// The rest of a write cut inside a sequence or character: never more than the
// 32 bytes vt::restOfCutUnit gives.
constexpr std::size_t kCutRestMax = 64;
// Far more than the sequences that put the modes back (a terminfo entry's
// rmkx, xterm's Alt mode, autowrap) ever take.
constexpr std::size_t kRestoreMax = 256;

struct Record {
    int modesFd = -1;
    bool haveSaved = false;
    termios saved{};
    int writeFd = -1;
    char cutRest[kCutRestMax];
    std::size_t cutRestLength = 0;
    // What ends the cut row: 0 nothing, else CR and, when 2, LF.
    volatile sig_atomic_t endRow = 0;
    char bytes[kRestoreMax];
    std::size_t length = 0;
    volatile sig_atomic_t armed = 0;
};

Record gRecord;

}  // namespace

void arm(int modesFd, const termios* saved, int writeFd, std::string_view restoreBytes) {
    Record& r = gRecord;
    r.armed = 0;
    r.modesFd = modesFd;
    r.haveSaved = saved != nullptr && modesFd >= 0;
    if (r.haveSaved) r.saved = *saved;
    r.writeFd = writeFd;
    r.length = restoreBytes.copy(r.bytes, kRestoreMax);
    r.cutRestLength = 0;
    r.armed = 1;
}

void disarm() {
    gRecord.armed = 0;
}

void setCutRest(std::string_view bytes) {
    Record& r = gRecord;
    r.cutRestLength = bytes.size() < kCutRestMax ? bytes.size() : kCutRestMax;
    bytes.copy(r.cutRest, r.cutRestLength);
}

void endCutRow(bool afterLineFeed) {
    gRecord.endRow = afterLineFeed ? 1 : 2;
}

void now() {
    Record& r = gRecord;
    if (r.armed == 0) return;
    r.armed = 0;
    if (r.writeFd >= 0) {
        char out[kCutRestMax + 2 + sizeof r.bytes];
        std::size_t n = 0;
        for (std::size_t i = 0; i < r.cutRestLength; ++i) out[n++] = r.cutRest[i];
        // Output processing is still off: each byte explicitly.
        if (r.endRow != 0) out[n++] = vt::kCarriageReturn;
        if (r.endRow == 2) out[n++] = vt::kLineFeed;
        for (std::size_t i = 0; i < r.length; ++i) out[n++] = r.bytes[i];
        writeWithin(r.writeFd, out, n, kWaitMs);
    }
    r.cutRestLength = 0;
    if (r.haveSaved) {
        ::tcsetattr(r.modesFd, TCSANOW, &r.saved);
        // What was typed for this program and not read is not the shell's.
        ::tcflush(r.modesFd, TCIFLUSH);
    }
}

void writeWithin(int fd, const char* bytes, std::size_t length, int waitMs) {
    const int64_t deadline = nowMs() + waitMs;
    while (length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        if (n > 0) {
            bytes += n;
            length -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return;  // gone, or refused for good
        const int64_t left = deadline - nowMs();
        if (left <= 0) return;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(left)) > 0 &&
            (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return;
    }
}

}  // namespace pellith::platform::restore
