#pragma once
// Keys as the tests show them: "Up", "Ctrl+Left", "'a'", "0x0D", "Alt+typing
// 'x'". describe gives a list of keys as one text, so that a failed
// comparison of two lists shows both; PrintTo lets GoogleTest print a Key.
#include <cstdio>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "platform/vt/keys.h"

namespace pellith::platform {

inline std::string typedByteText(uint8_t b) {
    if (b > 0x20 && b < 0x7F) return std::string("'") + static_cast<char>(b) + "'";
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", b);
    return hex;
}

inline std::string keyText(const Key& k) {
    static const char* const kNames[] = {"",    "Up",     "Down",     "Left",   "Right",  "Home",
                                         "End", "PageUp", "PageDown", "Insert", "Delete", "F1",
                                         "F2",  "F3",     "F4",       "F5",     "F6",     "F7",
                                         "F8",  "F9",     "F10",      "F11",    "F12",    "typing"};
    static_assert(std::size(kNames) == static_cast<std::size_t>(KeyName::AltTyping) + 1);
    static const char* const kModifiers[] = {"", "Shift+", "Ctrl+", "Alt+"};
    std::string s = kModifiers[static_cast<int>(k.modifier)];
    if (k.name == KeyName::None) return s + typedByteText(k.byte);
    s += kNames[static_cast<int>(k.name)];
    if (k.name == KeyName::AltTyping || k.byte != 0) s += " " + typedByteText(k.byte);
    return s;
}

inline void PrintTo(const Key& k, std::ostream* os) {
    *os << keyText(k);
}

}  // namespace pellith::platform

namespace pellith {

inline std::string describe(const std::vector<platform::Key>& keys) {
    std::string s = "[";
    for (const platform::Key& k : keys) s += (s.size() > 1 ? ", " : "") + platform::keyText(k);
    return s + "]";
}

}  // namespace pellith
