// The Windows console's key events as keys: modifiers, the keys that give
// nothing, characters as code page 932 bytes, and Alt with the keypad's
// digits typing a byte by its number.
#include "platform/windows/console_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace pellith::platform::windows {
namespace {

constexpr uint16_t kVkShift = 0x10, kVkControl = 0x11, kVkCapital = 0x14, kVkLeft = 0x25,
                   kVkHome = 0x24, kVkDelete = 0x2E, kVkF5 = 0x74, kVkA = 0x41, kVkQ = 0x51,
                   kVkReturn = 0x0D;

ConsoleKeyEvent down(uint16_t vk, char16_t ch = 0, uint32_t state = 0) {
    return {true, 1, vk, ch, state};
}
ConsoleKeyEvent up(uint16_t vk, char16_t ch = 0, uint32_t state = 0) {
    return {false, 1, vk, ch, state};
}

std::vector<Key> keysOf(const std::vector<ConsoleKeyEvent>& events) {
    ConsoleKeyState state;
    std::vector<Key> keys;
    for (const ConsoleKeyEvent& e : events) translateKeyEvent(state, e, keys);
    return keys;
}

Key byte(uint8_t b) {
    return Key{KeyName::None, b, KeyModifier::None};
}

TEST(ConsoleKeys, EachPressGivesItsKey) {
    struct Case {
        const char* what;
        std::vector<ConsoleKeyEvent> events;
        std::vector<Key> keys;
    };
    const std::vector<Case> cases = {
        {"a letter, pressed and released", {down(kVkA, u'a'), up(kVkA, u'a')}, {byte('a')}},
        {"Enter", {down(kVkReturn, u'\r')}, {byte(13)}},
        {"Ctrl+Enter types LF", {down(kVkReturn, u'\n', kLeftCtrlPressed)}, {byte(10)}},
        {"Ctrl+A types 1", {down(kVkA, 1, kRightCtrlPressed)}, {byte(1)}},
        {"Left", {down(kVkLeft, 0, kEnhancedKey)}, {Key{KeyName::Left, 0, KeyModifier::None}}},
        {"Shift+Home",
         {down(kVkHome, 0, kShiftPressed | kEnhancedKey)},
         {Key{KeyName::Home, 0, KeyModifier::Shift}}},
        {"Alt outranks Ctrl and Shift",
         {down(kVkDelete, 0, kLeftAltPressed | kLeftCtrlPressed | kShiftPressed | kEnhancedKey)},
         {Key{KeyName::Delete, 0, KeyModifier::Alt}}},
        {"Ctrl outranks Shift",
         {down(kVkF5, 0, kLeftCtrlPressed | kShiftPressed)},
         {Key{KeyName::F5, 0, KeyModifier::Ctrl}}},
        {"Alt+q is an Alt typing key",
         {down(kVkQ, u'q', kLeftAltPressed)},
         {Key{KeyName::AltTyping, 'q', KeyModifier::Alt}}},
        {"AltGr+q types its character",
         {down(kVkQ, u'@', kRightAltPressed | kLeftCtrlPressed)},
         {byte('@')}},
        {"an auto-repeat of three", {{true, 3, kVkA, u'b', 0}}, {byte('b'), byte('b'), byte('b')}},
        {"Shift, Ctrl, Alt and Caps Lock alone give nothing",
         {down(kVkShift, 0, kShiftPressed), down(kVkControl, 0, kLeftCtrlPressed),
          down(kVkMenu, 0, kLeftAltPressed), up(kVkMenu), down(kVkCapital)},
         {}},
        {"a Japanese character is its two code page 932 bytes",
         {down(0, u'\u3042')},
         {byte(0x82), byte(0xA0)}},
        {"a character code page 932 has no form for gives nothing", {down(0, u'\u00E9')}, {}},
        {"a character beyond the BMP, as a surrogate pair, gives nothing",
         {down(0, u'\xD83D'), down(0, u'\xDE00')},
         {}},
    };
    for (const Case& c : cases) EXPECT_EQ(keysOf(c.events), c.keys) << c.what;
}

TEST(ConsoleKeys, AltWithKeypadDigitsTypesTheByteOfTheirNumber) {
    auto altCode = [](std::vector<uint16_t> keypad, uint32_t extra = 0) {
        std::vector<ConsoleKeyEvent> events = {down(kVkMenu, 0, kLeftAltPressed)};
        for (uint16_t vk : keypad) {
            events.push_back(down(vk, 0, kLeftAltPressed | extra));
            events.push_back(up(vk, 0, kLeftAltPressed | extra));
        }
        // The console hands its own character over with the release of Alt.
        events.push_back(up(kVkMenu, u'\u00E9'));
        return keysOf(events);
    };
    const uint16_t n0 = kVkNumpad0;
    EXPECT_EQ(altCode({uint16_t(n0 + 6), uint16_t(n0 + 5)}), std::vector<Key>{byte(65)});
    EXPECT_EQ(altCode({uint16_t(n0 + 3), uint16_t(n0 + 2), uint16_t(n0 + 1)}),
              std::vector<Key>{byte(65)})
        << "321 mod 256";
    EXPECT_EQ(altCode({uint16_t(n0 + 1), uint16_t(n0 + 3), uint16_t(n0 + 0)}),
              std::vector<Key>{byte(130)})
        << "a byte above 127, whatever the console's code page makes of it";
    // Num Lock off: the keypad's 6 and 5 arrive as Right and Clear, without
    // the enhanced flag of the separate arrow keys.
    EXPECT_EQ(altCode({0x27, 0x0C}), std::vector<Key>{byte(65)});
    // The separate Right arrow with Alt is Alt+Right, not a digit.
    EXPECT_EQ(keysOf({down(kVkMenu, 0, kLeftAltPressed),
                      down(0x27, 0, kLeftAltPressed | kEnhancedKey), up(kVkMenu)}),
              (std::vector<Key>{Key{KeyName::Right, 0, KeyModifier::Alt}}));
    // Alt released without digits types nothing.
    EXPECT_EQ(keysOf({down(kVkMenu, 0, kLeftAltPressed), up(kVkMenu)}), std::vector<Key>{});
    // With Ctrl held too the keypad digits build no number.
    EXPECT_EQ(altCode({uint16_t(n0 + 6), uint16_t(n0 + 5)}, kLeftCtrlPressed), std::vector<Key>{});
}

}  // namespace
}  // namespace pellith::platform::windows
