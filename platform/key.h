#pragma once
// One key press as the console's input hands it out: a byte it types, or a
// key known by name with the modifier held. Every platform's keyboard makes
// these: the terminal's key decoder (platform/vt/keys.h) from the bytes a
// terminal sends, the Windows console's from its key events.

#include <cstdint>

namespace pellith::platform {

// The keys that type no byte and are known by name.
enum class KeyName : uint8_t {
    None,  // the key types `byte`
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Insert,
    Delete,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    AltTyping,  // a typing key pressed with Alt; `byte` is what it types
};

enum class KeyModifier : uint8_t { None, Shift, Ctrl, Alt };

struct Key {
    KeyName name = KeyName::None;
    uint8_t byte = 0;
    KeyModifier modifier = KeyModifier::None;
    bool operator==(const Key&) const = default;
};

// The key of a closing console (window closed, logoff, shutdown): Alt+F4, as
// if it had been pressed.
constexpr Key closingKey() {
    return Key{KeyName::F4, 0, KeyModifier::Alt};
}

}  // namespace pellith::platform
