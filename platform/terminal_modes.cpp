#include "platform/terminal_modes.h"

#include <string>

#include "platform/terminfo_keys.h"
#include "platform/vt.h"

namespace pellith::platform {
namespace {

struct KeyboardModes {
    std::string on;
    std::string off;
};

// The modes are put back in the reverse order of setting them.
KeyboardModes buildKeyboardModes() {
    const TerminfoKeys& entry = terminalKeys();
    std::string_view keypadOn = entry.found ? entry.keypadOn : vt::kKeypadTransmitOn;
    std::string_view keypadOff = entry.found ? entry.keypadOff : vt::kKeypadTransmitOff;
    KeyboardModes m;
    m.on.append(vt::kAutowrapOff)
        .append(keypadOn)
        .append(vt::kAltSendsEscapeSave)
        .append(vt::kAltSendsEscapeOn);
    m.off.append(vt::kAltSendsEscapeRestore).append(keypadOff).append(vt::kAutowrapOn);
    return m;
}

// Never destroyed: the exit handler restores after static destructors have run.
const KeyboardModes& keyboardModes() {
    static const KeyboardModes* modes = new KeyboardModes(buildKeyboardModes());
    return *modes;
}

}  // namespace

std::string_view modesOnSequence(bool readsKeys) {
    return readsKeys ? std::string_view(keyboardModes().on) : vt::kAutowrapOff;
}

std::string_view modesOffSequence(bool readsKeys) {
    return readsKeys ? std::string_view(keyboardModes().off) : vt::kAutowrapOn;
}

}  // namespace pellith::platform
