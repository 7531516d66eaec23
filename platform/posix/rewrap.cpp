#include <cstdlib>
#include <string_view>

#include "platform/tty.h"

namespace pellith::platform {

// The terminals known to re-wrap their rows when the window narrows, by the
// names they give $TERM: GNU screen and tmux (screen*, tmux*), rxvt-unicode
// (once its scrollback holds rows), kitty, alacritty and foot. VTE terminals
// call themselves xterm-256color and cannot be told from xterm by the name.
bool terminalRewrapsRows() {
    const char* term = std::getenv("TERM");
    if (term == nullptr) return false;
    const std::string_view name(term);
    for (std::string_view prefix :
         {"screen", "tmux", "rxvt-unicode", "xterm-kitty", "alacritty", "foot"})
        if (name.starts_with(prefix)) return true;
    return false;
}

}  // namespace pellith::platform
