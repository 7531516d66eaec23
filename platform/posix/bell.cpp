#include "platform/bell.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/tty.h"
#include "platform/vt/sequences.h"

namespace pellith::platform {
namespace {

int gBellFd = -2;  // /dev/tty, -1 when it cannot be opened, -2 before it is tried

}  // namespace

void ringControllingTerminal() {
    if (gBellFd == -2) gBellFd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (gBellFd < 0) return;
    char bel = vt::kBell;
    ssize_t ignored = ::write(gBellFd, &bel, 1);
    (void)ignored;
}

void pauseForTone() {
    sleepMs(kTonePauseMs);
}

}  // namespace pellith::platform
