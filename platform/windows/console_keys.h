#pragma once
// The Windows console's key events as keys: what one KEY_EVENT_RECORD of
// ReadConsoleInputW gives, with the modifiers it reports and the Alt+keypad
// entry of a byte by its number. Plain data in and keys out, so that the
// rules hold the same wherever they are tested.

#include <cstdint>
#include <vector>

#include "platform/key.h"

namespace pellith::platform::windows {

// The fields of a KEY_EVENT_RECORD that make a key.
struct ConsoleKeyEvent {
    bool down = true;
    uint16_t repeat = 1;
    uint16_t virtualKey = 0;
    char16_t character = 0;     // uChar.UnicodeChar: a UTF-16 unit, 0 for none
    uint32_t controlState = 0;  // dwControlKeyState
};

// dwControlKeyState's bits, and the virtual keys the translation names (their
// values are the system's).
inline constexpr uint32_t kRightAltPressed = 0x0001;
inline constexpr uint32_t kLeftAltPressed = 0x0002;
inline constexpr uint32_t kRightCtrlPressed = 0x0004;
inline constexpr uint32_t kLeftCtrlPressed = 0x0008;
inline constexpr uint32_t kShiftPressed = 0x0010;
inline constexpr uint32_t kEnhancedKey = 0x0100;

inline constexpr uint16_t kVkMenu = 0x12;  // Alt
inline constexpr uint16_t kVkNumpad0 = 0x60;

// What the translation keeps between events: the number that Alt with the
// keypad's digits is building, and half a surrogate pair.
struct ConsoleKeyState {
    bool altCode = false;  // a keypad digit was pressed with Alt alone held
    unsigned altValue = 0;
    char16_t highSurrogate = 0;
};

// Appends the keys that one key event makes. A character becomes its code
// page 932 bytes, one key per byte; one that has none makes no key.
void translateKeyEvent(ConsoleKeyState& state, const ConsoleKeyEvent& event,
                       std::vector<Key>& keys);

}  // namespace pellith::platform::windows
