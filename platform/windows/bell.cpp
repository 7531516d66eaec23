// The tone on Windows: Beep, 1000 Hz for 250 ms, with or without a console.
// Beep returns when the tone has ended where the system plays it itself, at
// once where it hands it on (Wine rings the terminal's bell): the pause
// lasts whatever is left of the 250 ms.
#include "platform/bell.h"

#include <windows.h>

#include "platform/clock.h"
#include "platform/tty.h"
#include "platform/windows/console.h"

namespace pellith::platform {
namespace {

int64_t gToneStartedMs = -1;

}  // namespace

namespace windows {

void soundTone() {
    gToneStartedMs = nowMs();
    ::Beep(1000, kTonePauseMs);
}

}  // namespace windows

void ringControllingTerminal() {
    windows::soundTone();
}

void pauseForTone() {
    const int64_t left =
        gToneStartedMs < 0 ? kTonePauseMs : gToneStartedMs + kTonePauseMs - nowMs();
    gToneStartedMs = -1;
    if (left > 0) sleepMs(static_cast<int>(left));
}

}  // namespace pellith::platform
