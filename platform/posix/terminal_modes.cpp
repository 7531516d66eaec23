#include "platform/posix/terminal_modes.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/vt/sequences.h"
#include "platform/vt/terminfo_keys.h"

namespace pellith::platform {
namespace {

struct KeyboardModes {
    std::string on;
    std::string off;
    std::string restoreWithKeys;  // off, then autowrap on
};

// xterm's Alt mode goes to xterm's own entries (xterm, xterm-256color, ...)
// and to a terminal without a terminfo entry, which gets xterm's forms
// throughout. Others send Alt as an ESC prefix anyway or have no such mode:
// st logs the sequences as unknown and takes the save for a cursor save, and
// kitty, whose entry borrows xterm's prefix (xterm-kitty), logs a parse error
// for them on every run.
bool wantsAltMode(const TerminfoKeys& entry) {
    if (!entry.found) return true;
    const char* term = std::getenv("TERM");
    if (term == nullptr) return false;
    const std::string_view name(term);
    return (name == "xterm" || name.starts_with("xterm-")) && name != "xterm-kitty";
}

// The modes are put back in the reverse order of setting them.
KeyboardModes buildKeyboardModes() {
    const TerminfoKeys& entry = terminalKeys();
    const bool alt = wantsAltMode(entry);
    KeyboardModes m;
    m.on.append(entry.found ? entry.keypadOn : vt::kKeypadTransmitOn);
    if (alt) m.on.append(vt::kAltSendsEscapeSave).append(vt::kAltSendsEscapeOn);
    if (alt) m.off.append(vt::kAltSendsEscapeRestore);
    m.off.append(entry.found ? entry.keypadOff : vt::kKeypadTransmitOff);
    m.restoreWithKeys = m.off;
    m.restoreWithKeys.append(vt::kAutowrapOn);
    return m;
}

// Never destroyed: the exit handler restores after static destructors have run.
const KeyboardModes& keyboardModes() {
    static const KeyboardModes* modes = new KeyboardModes(buildKeyboardModes());
    return *modes;
}

}  // namespace

std::string_view keyModesOnSequence() {
    return keyboardModes().on;
}

std::string_view keyModesOffSequence() {
    return keyboardModes().off;
}

std::string_view restoreSequence(bool keyModesOn) {
    return keyModesOn ? std::string_view(keyboardModes().restoreWithKeys) : vt::kAutowrapOn;
}

}  // namespace pellith::platform
