#pragma once
// Keys and the KeyQueue: the terminal's key presses in order, handed out one
// at a time to the line editor and the closing key wait.

#include <cstdint>
#include <optional>

namespace pellith::console {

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

constexpr Key byteKey(uint8_t b) {
    return Key{KeyName::None, b, KeyModifier::None};
}
constexpr Key namedKey(KeyName n, KeyModifier m = KeyModifier::None) {
    return Key{n, 0, m};
}

constexpr int kKeyQueueCapacity = 511;

// The oldest queued key; waits (50 ms steps) until there is one. Returns at
// once when standard input is not interactive.
Key waitForKey();
// True when the KeyQueue holds a key; removes nothing.
bool keyAvailable();
// Removes and returns the oldest key, or nothing.
std::optional<Key> takeKey();

// Takes the terminal's pending input into the KeyQueue without waiting.
void pumpKeys();
// Adds a key at the end of the queue, losing the oldest when it is full.
void queueKey(Key key);
// Forgets every queued key (tests).
void clearKeysForTesting();

}  // namespace pellith::console
