#pragma once
// Keys and the KeyQueue: the terminal's key presses in order, handed out one
// at a time to the line editor and the closing key wait.
//
// Keys come from the terminal only when they are asked for: what is typed
// while a program runs waits in the kernel's tty buffer until the next take.
// The bytes are decoded as platform/vt_keys.h describes, with the keys that
// the terminfo entry of $TERM names (Alt with keypad digits cannot be offered
// on a terminal). The terminal's hang-up queues the
// key of a closing console, Alt+F4. Ctrl+C and Ctrl+\ are no keys: the
// terminal layer turns them into the interrupt that ends the process.

#include <cstdint>
#include <optional>

#include "platform/vt_keys.h"

namespace pellith::console {

// The key types live with the terminal's key decoder, which makes them.
using platform::Key;
using platform::KeyModifier;
using platform::KeyName;

constexpr Key byteKey(uint8_t b) {
    return Key{KeyName::None, b, KeyModifier::None};
}
constexpr Key namedKey(KeyName n, KeyModifier m = KeyModifier::None) {
    return Key{n, 0, m};
}

constexpr int kKeyQueueCapacity = 511;

// The key queued when the terminal hangs up, as for a closing console.
constexpr Key closingKey() {
    return namedKey(KeyName::F4, KeyModifier::Alt);
}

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
// Sends the pending output, then waits at most ms for the terminal to have
// input (or sleeps, when there is no terminal to watch).
void waitForKeyInput(int ms);
// False when no key can be typed any more: the terminal is gone, or there is
// no terminal and the queue is all there is (tests).
bool keysCanArrive();
// True when the terminal's input has ended for good (hung up, closed).
bool keyInputGone();

// Forgets every queued key (tests).
void clearKeysForTesting();

}  // namespace pellith::console
