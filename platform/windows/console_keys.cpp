#include "platform/windows/console_keys.h"

#include <optional>
#include <string>

#include "platform/cp932.h"
#include "platform/utf8.h"

namespace pellith::platform::windows {
namespace {

constexpr uint32_t kAlt = kLeftAltPressed | kRightAltPressed;
constexpr uint32_t kCtrl = kLeftCtrlPressed | kRightCtrlPressed;

// Alt outranks Ctrl, and Ctrl outranks Shift.
KeyModifier modifierOf(uint32_t state) {
    if ((state & kAlt) != 0) return KeyModifier::Alt;
    if ((state & kCtrl) != 0) return KeyModifier::Ctrl;
    if ((state & kShiftPressed) != 0) return KeyModifier::Shift;
    return KeyModifier::None;
}

// AltGr arrives as Right Alt with Left Ctrl: what it types is a character.
bool altGr(uint32_t state) {
    return (state & kRightAltPressed) != 0 && (state & kLeftCtrlPressed) != 0;
}

std::optional<KeyName> namedKey(uint16_t vk) {
    switch (vk) {
        case 0x21: return KeyName::PageUp;
        case 0x22: return KeyName::PageDown;
        case 0x23: return KeyName::End;
        case 0x24: return KeyName::Home;
        case 0x25: return KeyName::Left;
        case 0x26: return KeyName::Up;
        case 0x27: return KeyName::Right;
        case 0x28: return KeyName::Down;
        case 0x2D: return KeyName::Insert;
        case 0x2E: return KeyName::Delete;
        default: break;
    }
    if (vk >= 0x70 && vk <= 0x7B)  // F1 to F12
        return static_cast<KeyName>(static_cast<int>(KeyName::F1) + (vk - 0x70));
    return std::nullopt;
}

// The digit of a keypad key: VK_NUMPAD0 to 9 with Num Lock on; with it off
// the keypad's keys come as Insert, End, Down... without the enhanced flag
// that the separate editing keys carry (5 as VK_CLEAR).
std::optional<unsigned> keypadDigit(uint16_t vk, uint32_t state) {
    if (vk >= kVkNumpad0 && vk <= kVkNumpad0 + 9) return vk - kVkNumpad0;
    if ((state & kEnhancedKey) != 0) return std::nullopt;
    switch (vk) {
        case 0x2D: return 0;  // Insert
        case 0x23: return 1;  // End
        case 0x28: return 2;  // Down
        case 0x22: return 3;  // Page Down
        case 0x25: return 4;  // Left
        case 0x0C: return 5;  // Clear
        case 0x27: return 6;  // Right
        case 0x24: return 7;  // Home
        case 0x26: return 8;  // Up
        case 0x21: return 9;  // Page Up
        default: return std::nullopt;
    }
}

void pushCharacter(ConsoleKeyState& state, char16_t unit, KeyModifier modifier,
                   std::vector<Key>& keys) {
    char32_t cp = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        state.highSurrogate = unit;
        return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        if (state.highSurrogate == 0) return;
        cp = 0x10000 + ((static_cast<char32_t>(state.highSurrogate) - 0xD800) << 10) +
             (unit - 0xDC00);
    }
    state.highSurrogate = 0;
    std::string bytes;
    if (cp < 0x80) {
        bytes.push_back(static_cast<char>(cp));
    } else {
        std::string utf8;
        appendUtf8(utf8, cp);
        std::optional<std::string> converted = convertText(utf8, "UTF-8", "CP932");
        if (!converted) return;  // no code page 932 form: no key
        bytes = *converted;
    }
    for (char c : bytes) {
        const uint8_t b = static_cast<uint8_t>(c);
        if (modifier == KeyModifier::Alt)
            keys.push_back(Key{KeyName::AltTyping, b, KeyModifier::Alt});
        else
            keys.push_back(Key{KeyName::None, b, KeyModifier::None});
    }
}

}  // namespace

void translateKeyEvent(ConsoleKeyState& state, const ConsoleKeyEvent& event,
                       std::vector<Key>& keys) {
    const uint32_t held = event.controlState;
    if (!event.down) {
        // Releasing Alt after keypad digits types the byte of their number.
        // The console's own character for the number (in its code page) is
        // not taken: the number is the byte.
        if (event.virtualKey == kVkMenu && state.altCode)
            keys.push_back(
                Key{KeyName::None, static_cast<uint8_t>(state.altValue), KeyModifier::None});
        if (event.virtualKey == kVkMenu) state = ConsoleKeyState{};
        return;
    }
    const bool altAlone = (held & kAlt) != 0 && (held & (kCtrl | kShiftPressed)) == 0;
    if (altAlone) {
        if (std::optional<unsigned> digit = keypadDigit(event.virtualKey, held)) {
            state.altCode = true;
            state.altValue = (state.altValue * 10 + *digit) % 256;  // the number mod 256
            return;
        }
    }
    if (event.virtualKey == kVkMenu) {  // a new Alt press starts a new number
        state.altCode = false;
        state.altValue = 0;
        return;
    }
    const int repeat = event.repeat > 0 ? event.repeat : 1;
    for (int i = 0; i < repeat; ++i) {
        if (std::optional<KeyName> name = namedKey(event.virtualKey)) {
            keys.push_back(Key{*name, 0, modifierOf(held)});
            continue;
        }
        if (event.character == 0) return;  // Shift, Ctrl, Alt alone, the lock keys...
        // Ctrl with a letter types its control byte, which the console gives
        // as the character; with Alt (not AltGr) the typing key is an Alt key.
        const KeyModifier modifier =
            (held & kAlt) != 0 && !altGr(held) ? KeyModifier::Alt : KeyModifier::None;
        pushCharacter(state, event.character, modifier, keys);
    }
}

}  // namespace pellith::platform::windows
