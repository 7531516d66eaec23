#pragma once
// Keys and the KeyQueue: the keyboard's key presses in order, handed out one
// at a time to the line editor and the closing key wait.
//
// Keys come from the keyboard only when they are asked for: what is typed
// while a program runs waits in the system's input buffer until the next
// take. The platform's keyboard makes them (platform/key_input.h): on a
// terminal from the bytes it sends, as platform/vt/keys.h describes, with the
// keys that the terminfo entry of $TERM names (Alt with keypad digits cannot
// be offered there); on the Windows console from its key events, where the
// console's closing report queues the key of a closing console, Alt+F4
// (platform/key.h). Ctrl+C (and Ctrl+\ or Ctrl+Break) are no keys: the
// platform turns them into the interrupt that ends the process. Nor is the
// closing of a terminal: its hang-up ends the process wherever it comes
// (platform/tty.h).

#include <cstdint>
#include <optional>

#include "platform/key.h"

namespace pellith::console {

// The key types are the platform's, whose keyboard makes them.
using platform::Key;
using platform::KeyModifier;
using platform::KeyName;

constexpr Key byteKey(uint8_t b) {
    return Key{KeyName::None, b, KeyModifier::None};
}
constexpr Key namedKey(KeyName n, KeyModifier m = KeyModifier::None) {
    return Key{n, 0, m};
}

// Pellith 1.2's key queue holds 511 keys and loses the oldest beyond that:
// keys typed far ahead of a program are lost here as they were there.
constexpr int kKeyQueueCapacity = 511;

// How often the closing key wait looks for a key.
constexpr int kKeyWaitStepMs = 50;

// The oldest queued key; waits (kKeyWaitStepMs steps) until there is one.
// Returns at once when standard input is not interactive.
Key waitForKey();
// True when the KeyQueue holds a key; removes nothing.
bool keyAvailable();
// Removes and returns the oldest key, or nothing.
std::optional<Key> takeKey();
// Adds a key at the end of the queue, losing the oldest when it is full.
void queueKey(Key key);

// One look for a key, the step of every wait for one: the oldest queued key,
// after taking in what the terminal has sent when the queue is empty (with
// the keys' modes switched on for the reading). Without a key it tells why:
// no key can be typed any more (no terminal, and the queue was all there
// was: a script of keys); or nothing has come yet, and it has sent the
// pending output and waited at most waitMs for the terminal to have input.
struct KeyLook {
    enum class Outcome { Key, NothingYet, NoneCanCome };
    Outcome outcome = Outcome::NothingYet;
    Key key;
};
KeyLook lookForKey(int waitMs);
// The reading of keys is done for now (a line has been edited): the keys'
// modes go off until the next look.
void endKeyReading();

}  // namespace pellith::console
