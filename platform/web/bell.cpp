// The tone of the browser build: the page's bell, and the same pause as on a
// terminal, slept through as every wait is.
#include "platform/bell.h"

#include "platform/tty.h"
#include "platform/web/page.h"

namespace pellith::platform {

void ringControllingTerminal() {
    pellith_page_bell();
}

void pauseForTone() {
    sleepMs(kTonePauseMs);
}

}  // namespace pellith::platform
