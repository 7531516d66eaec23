#include "platform/vt/terminfo_keys.h"

#include <cstdlib>
#include <string_view>

// Last: term.h defines a macro for every capability's long name.
#include <term.h>

namespace pellith::platform {
namespace {

struct Capability {
    const char* name;
    Key key;
};

constexpr Key keyOf(KeyName name, KeyModifier modifier = KeyModifier::None) {
    return Key{name, 0, modifier};
}

// The standard key capabilities that name a key the program knows. The
// function keys past F12 are left out: kf13 is Shift+F1 on xterm but
// Shift+F3 on rxvt-unicode and the Linux console; the built-in forms name
// those keys rightly.
const Capability kCapabilities[] = {
    {"kcuu1", keyOf(KeyName::Up)},
    {"kcud1", keyOf(KeyName::Down)},
    {"kcub1", keyOf(KeyName::Left)},
    {"kcuf1", keyOf(KeyName::Right)},
    {"khome", keyOf(KeyName::Home)},
    {"kend", keyOf(KeyName::End)},
    {"kich1", keyOf(KeyName::Insert)},
    {"kdch1", keyOf(KeyName::Delete)},
    {"kpp", keyOf(KeyName::PageUp)},
    {"knp", keyOf(KeyName::PageDown)},
    {"kf1", keyOf(KeyName::F1)},
    {"kf2", keyOf(KeyName::F2)},
    {"kf3", keyOf(KeyName::F3)},
    {"kf4", keyOf(KeyName::F4)},
    {"kf5", keyOf(KeyName::F5)},
    {"kf6", keyOf(KeyName::F6)},
    {"kf7", keyOf(KeyName::F7)},
    {"kf8", keyOf(KeyName::F8)},
    {"kf9", keyOf(KeyName::F9)},
    {"kf10", keyOf(KeyName::F10)},
    {"kf11", keyOf(KeyName::F11)},
    {"kf12", keyOf(KeyName::F12)},
    {"kLFT", keyOf(KeyName::Left, KeyModifier::Shift)},
    {"kRIT", keyOf(KeyName::Right, KeyModifier::Shift)},
    {"kri", keyOf(KeyName::Up, KeyModifier::Shift)},
    {"kind", keyOf(KeyName::Down, KeyModifier::Shift)},
    {"kHOM", keyOf(KeyName::Home, KeyModifier::Shift)},
    {"kEND", keyOf(KeyName::End, KeyModifier::Shift)},
    {"kIC", keyOf(KeyName::Insert, KeyModifier::Shift)},
    {"kDC", keyOf(KeyName::Delete, KeyModifier::Shift)},
    {"kPRV", keyOf(KeyName::PageUp, KeyModifier::Shift)},
    {"kNXT", keyOf(KeyName::PageDown, KeyModifier::Shift)},
    {"kUP", keyOf(KeyName::Up, KeyModifier::Shift)},  // ncurses' extended names
    {"kDN", keyOf(KeyName::Down, KeyModifier::Shift)},
    {"kcbt", Key{KeyName::None, control::kTab, KeyModifier::Shift}},  // Shift+Tab types a Tab
};

// ncurses' extended names for keys with modifiers: the key's name, then
// xterm's modifier number (kUP5 is Ctrl+Up).
struct ExtendedKey {
    const char* stem;
    KeyName name;
};
const ExtendedKey kExtendedKeys[] = {
    {"kUP", KeyName::Up},        {"kDN", KeyName::Down},   {"kLFT", KeyName::Left},
    {"kRIT", KeyName::Right},    {"kHOM", KeyName::Home},  {"kEND", KeyName::End},
    {"kIC", KeyName::Insert},    {"kDC", KeyName::Delete}, {"kPRV", KeyName::PageUp},
    {"kNXT", KeyName::PageDown},
};

// The capability's string, empty when the entry does not have it.
std::string stringCapability(const char* name) {
    const char* s = ::tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
    return s;
}

bool usableKeySequence(std::string_view s) {
    return s.size() >= 2 && s.size() <= kLongestKeySequence && s[0] == control::kEsc;
}

// A mode sequence is sent only when it is escape sequences of printable bytes:
// no padding, no other control byte.
bool usableModeSequence(std::string_view s) {
    if (s.empty() || s.size() > kLongestKeySequence || s[0] != control::kEsc) return false;
    if (s.find("$<") != std::string_view::npos) return false;
    for (char c : s)
        if (c != control::kEsc && (c < 0x20 || c > 0x7E)) return false;
    return true;
}

void addKey(KeyTable& table, const std::string& bytes, Key key) {
    if (!usableKeySequence(bytes)) return;
    for (const KeySequence& s : table)
        if (s.bytes == bytes) return;  // the first capability with these bytes names them
    table.push_back(KeySequence{bytes, key});
}

}  // namespace

TerminfoKeys readTerminfoKeys(const char* term) {
    TerminfoKeys result;
    if (term == nullptr || *term == '\0') return result;
    int error = 0;
    // No terminal descriptor: nothing of the terminal's own is looked at.
    if (::setupterm(term, -1, &error) != 0) return result;  // ERR: no entry, no database
    result.found = true;

    std::string on = stringCapability("smkx");
    std::string off = stringCapability("rmkx");
    if (usableModeSequence(on) && usableModeSequence(off)) {
        result.keypadOn = on;
        result.keypadOff = off;
    }
    for (const Capability& c : kCapabilities) addKey(result.keys, stringCapability(c.name), c.key);
    for (const ExtendedKey& e : kExtendedKeys) {
        for (int n = 2; n <= 8; ++n) {
            std::string name = std::string(e.stem) + static_cast<char>('0' + n);
            addKey(result.keys, stringCapability(name.c_str()),
                   keyOf(e.name, modifierFromParameter(n)));
        }
    }
    ::del_curterm(cur_term);
    return result;
}

// Never destroyed, like everything the exit path may use.
const TerminfoKeys& terminalKeys() {
    static const TerminfoKeys* keys = new TerminfoKeys(readTerminfoKeys(std::getenv("TERM")));
    return *keys;
}

}  // namespace pellith::platform
