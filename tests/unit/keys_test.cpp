// The terminal's bytes decoded into keys, and the KeyQueue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/input_mode.h"
#include "console/keys.h"
#include "platform/vt/keys.h"
#include "tests/support/console_fixture.h"
#include "tests/support/key_text.h"

namespace pellith {
namespace {

using platform::Key;
using platform::KeyModifier;
using platform::KeyName;

Key typed(uint8_t b, KeyModifier m = KeyModifier::None) {
    return Key{KeyName::None, b, m};
}
Key named(KeyName n, KeyModifier m = KeyModifier::None) {
    return Key{n, 0, m};
}
Key alt(uint8_t b) {
    return Key{KeyName::AltTyping, b, KeyModifier::Alt};
}

// The keys of bytes that all arrive in one read, once the lone-ESC wait is over.
std::vector<Key> decodeAll(std::string_view bytes, bool utf8 = false, uint8_t erase = 127) {
    platform::VtKeyDecoder d;
    d.utf8 = utf8;
    d.eraseByte = erase;
    std::vector<Key> keys;
    platform::decodeKeyBytes(d, bytes, 1000, keys);
    platform::endTimedOutSequence(d, 1000 + platform::kLoneEscapeMs, keys);
    EXPECT_FALSE(platform::decoderWaiting(d));
    return keys;
}

struct Case {
    const char* bytes;
    std::vector<Key> keys;
};

void expectCases(const std::vector<Case>& cases, bool utf8 = false) {
    for (const Case& c : cases) {
        std::vector<Key> got = decodeAll(c.bytes, utf8);
        EXPECT_EQ(describe(got), describe(c.keys)) << "bytes: " << testing::PrintToString(c.bytes);
    }
}

TEST(KeyDecoder, BytesAndControlKeys) {
    expectCases({
        {"a", {typed('a')}},
        {"Az~", {typed('A'), typed('z'), typed('~')}},
        {"\r", {typed(13)}},
        {"\n", {typed(10)}},
        {"\t", {typed(9)}},
        {"\x7f", {typed(8)}},  // the terminal's erase character is Backspace
        {"\x08", {typed(8)}},
        {"\x01\x1a", {typed(1), typed(26)}},
        {"\x1c\x1f", {typed(28), typed(31)}},
        {"\x82\xa0", {typed(0x82), typed(0xa0)}},  // not a UTF-8 locale: bytes as they are
    });
    // Where the erase character is Ctrl+H, 127 stays Ctrl+Backspace.
    EXPECT_EQ(describe(decodeAll("\x7f\x08", false, 8)), describe({typed(127), typed(8)}));
}

TEST(KeyDecoder, CsiAndSs3Forms) {
    expectCases({
        {"\x1b[A\x1b[B\x1b[C\x1b[D",
         {named(KeyName::Up), named(KeyName::Down), named(KeyName::Right), named(KeyName::Left)}},
        {"\x1bOA\x1bOB\x1bOC\x1bOD",
         {named(KeyName::Up), named(KeyName::Down), named(KeyName::Right), named(KeyName::Left)}},
        {"\x1b[H\x1bOH\x1b[1~\x1b[7~",
         {named(KeyName::Home), named(KeyName::Home), named(KeyName::Home), named(KeyName::Home)}},
        {"\x1b[F\x1bOF\x1b[4~\x1b[8~",
         {named(KeyName::End), named(KeyName::End), named(KeyName::End), named(KeyName::End)}},
        {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
         {named(KeyName::Insert), named(KeyName::Delete), named(KeyName::PageUp),
          named(KeyName::PageDown)}},
        {"\x1bOP\x1bOQ\x1bOR\x1bOS",
         {named(KeyName::F1), named(KeyName::F2), named(KeyName::F3), named(KeyName::F4)}},
        {"\x1b[11~\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
         {named(KeyName::F1), named(KeyName::F5), named(KeyName::F6), named(KeyName::F10),
          named(KeyName::F11), named(KeyName::F12)}},
        {"\x1b[[A\x1b[[E", {named(KeyName::F1), named(KeyName::F5)}},  // Linux console
        {"\x1b[Z", {typed(9, KeyModifier::Shift)}},                    // Shift+Tab
        {"\x1bOM\x1bOp\x1bOy", {typed(13), typed('0'), typed('9')}},   // application keypad
    });
}

TEST(KeyDecoder, ModifierParameter) {
    expectCases({
        {"\x1b[1;2A", {named(KeyName::Up, KeyModifier::Shift)}},
        {"\x1b[1;3A", {named(KeyName::Up, KeyModifier::Alt)}},
        {"\x1b[1;5C", {named(KeyName::Right, KeyModifier::Ctrl)}},
        {"\x1b[1;6D", {named(KeyName::Left, KeyModifier::Ctrl)}},  // Ctrl outranks Shift
        {"\x1b[1;4H", {named(KeyName::Home, KeyModifier::Alt)}},   // Alt outranks Shift
        {"\x1b[1;7F", {named(KeyName::End, KeyModifier::Alt)}},    // Alt outranks Ctrl
        {"\x1b[1;9B", {named(KeyName::Down, KeyModifier::Alt)}},   // Meta counts as Alt
        {"\x1b[1;1A", {named(KeyName::Up)}},
        {"\x1b[3;5~", {named(KeyName::Delete, KeyModifier::Ctrl)}},
        {"\x1b[3;2~", {named(KeyName::Delete, KeyModifier::Shift)}},
        {"\x1b[1;2P", {named(KeyName::F1, KeyModifier::Shift)}},
        {"\x1b[24;8~", {named(KeyName::F12, KeyModifier::Alt)}},
        {"\x1bO5P", {named(KeyName::F1, KeyModifier::Ctrl)}},
        {"\x1bO1;2A", {named(KeyName::Up, KeyModifier::Shift)}},
    });
}

TEST(KeyDecoder, EscapeFollowedByACharacterIsAlt) {
    expectCases({
        {"\x1b"
         "a",
         {alt('a')}},
        {"\x1b\x7f", {alt(8)}},
        {"\x1b\r", {alt(13)}},
        {"\x1b\x1b[A", {named(KeyName::Up, KeyModifier::Alt)}},
        {"\x1b\x1b", {alt(27)}},
        {"\x1b\x1b\x1b", {alt(27), typed(27)}},
        {"\x1b[", {alt('[')}},  // nothing followed: Alt+[, not a sequence
        {"\x1bO", {alt('O')}},
    });
}

TEST(KeyDecoder, RxvtUnicodeForms) {
    expectCases({
        {"\x1b[a\x1b[b\x1b[c\x1b[d",
         {named(KeyName::Up, KeyModifier::Shift), named(KeyName::Down, KeyModifier::Shift),
          named(KeyName::Right, KeyModifier::Shift), named(KeyName::Left, KeyModifier::Shift)}},
        {"\x1bOa\x1bOb\x1bOc\x1bOd",
         {named(KeyName::Up, KeyModifier::Ctrl), named(KeyName::Down, KeyModifier::Ctrl),
          named(KeyName::Right, KeyModifier::Ctrl), named(KeyName::Left, KeyModifier::Ctrl)}},
        // "$" ends a sequence as "~" does, with Shift; "^" with Ctrl; "@" with Ctrl+Shift.
        {"\x1b[7$\x1b[8$\x1b[3$\x1b[24$",
         {named(KeyName::Home, KeyModifier::Shift), named(KeyName::End, KeyModifier::Shift),
          named(KeyName::Delete, KeyModifier::Shift), named(KeyName::F12, KeyModifier::Shift)}},
        {"\x1b[3^\x1b[7@\x1b[11^",
         {named(KeyName::Delete, KeyModifier::Ctrl), named(KeyName::Home, KeyModifier::Ctrl),
          named(KeyName::F1, KeyModifier::Ctrl)}},
        {"\x1b[25~\x1b[34~\x1b[26^",  // F13 to F20: Shift with F3 to F10
         {named(KeyName::F3, KeyModifier::Shift), named(KeyName::F10, KeyModifier::Shift),
          named(KeyName::F4, KeyModifier::Ctrl)}},
        {"\x1b\x1b[D\x1b\x1b[8$",
         {named(KeyName::Left, KeyModifier::Alt), named(KeyName::End, KeyModifier::Alt)}},
        // The keys typed right after them are not lost.
        {"\x1b[7$12\x1b[8$a\x1b[3$\r",
         {named(KeyName::Home, KeyModifier::Shift), typed('1'), typed('2'),
          named(KeyName::End, KeyModifier::Shift), typed('a'),
          named(KeyName::Delete, KeyModifier::Shift), typed(13)}},
    });
}

TEST(KeyDecoder, StForms) {
    expectCases({
        // Outside keypad-transmit mode st borrows editing sequences.
        {"\x1b[P\x1b[2J\x1b[K\x1b[2K",
         {named(KeyName::Delete), named(KeyName::Home, KeyModifier::Shift),
          named(KeyName::End, KeyModifier::Shift), named(KeyName::Delete, KeyModifier::Shift)}},
        {"\x1b[J\x1b[M\x1b[4h\x1b[4l\x1b[L",
         {named(KeyName::End, KeyModifier::Ctrl), named(KeyName::Delete, KeyModifier::Ctrl),
          named(KeyName::Insert), named(KeyName::Insert, KeyModifier::Shift),
          named(KeyName::Insert, KeyModifier::Ctrl)}},
        // In keypad-transmit mode it sends xterm's forms.
        {"\x1b[3~\x1b[1;2H\x1b[1;2F\x1b[3;2~",
         {named(KeyName::Delete), named(KeyName::Home, KeyModifier::Shift),
          named(KeyName::End, KeyModifier::Shift), named(KeyName::Delete, KeyModifier::Shift)}},
        {"\x1b[1;2P\x1b[1P", {named(KeyName::F1, KeyModifier::Shift), named(KeyName::F1)}},
    });
}

TEST(KeyDecoder, UnknownSequencesGiveNoKey) {
    expectCases({
        {"\x1b[99~x", {typed('x')}},
        {"\x1b[200~", {}},
        {"\x1b[99999999999~", {}},
        {"\x1b[<0;10;5M", {}},     // a mouse report
        {"\x1b[?1;2c", {}},        // a device attributes reply
        {"\x1b[?1;2$y", {}},       // a mode report: "$" is an intermediate byte here
        {"\x1b[24;80R", {}},       // a cursor report that came late
        {"\x1b[2A\x1b[2;5C", {}},  // no key has a count
        {"\x1b[1;2;3A", {}},       // too many parameters
        {"\x1b[1 q", {}},          // intermediate byte
        {"\x1bOz\x1b[@", {}},
        {"\x1b[1;", {}},  // cut off: dropped at the timeout
    });
}

TEST(KeyDecoder, ABrokenSequenceEndsAtTheFirstByteThatCannotBelongToIt) {
    expectCases({
        {"\x1b[1;\r", {typed(13)}},
        {"\x1b[1\x1b[B", {named(KeyName::Down)}},
        {"\x1b[1;2$5", {typed('5')}},  // a parameter cannot follow an intermediate
        {"\x1b[ 1", {typed('1')}},
        {"\x1b[[Zx", {typed('Z'), typed('x')}},  // the Linux console's F keys end in A to E
        {"\x1bO1;\x7f", {typed(8)}},
        {"\x1b[\r", {alt('['), typed(13)}},  // a bare introducer is Alt with it, as at the timeout
        {"\x1b\x1bO\t", {alt('O'), typed(9)}},
    });
    // No key's sequence is that long: the bytes past the longest one are keys.
    std::vector<Key> ones(10, typed('1'));
    ones.push_back(typed('A'));
    EXPECT_EQ(describe(decodeAll("\x1b[" + std::string(40, '1') + "A")), describe(ones));
}

TEST(KeyDecoder, TheTerminalsOwnKeysComeFirst) {
    platform::KeyTable table = {
        {"\033A", named(KeyName::Up)},             // a VT52's arrow
        {"\x1b\t", typed(9, KeyModifier::Shift)},  // the Linux console's Shift+Tab
        {"\x1b[3~", named(KeyName::Insert)},       // overrides the built-in Delete
        {"\x1bOw", named(KeyName::Home)},          // overrides the keypad's 7
        {"\x1bpq", named(KeyName::F5)},
        {"\x1bpqr", named(KeyName::F6)},  // the longer one wins
    };
    struct TableCase {
        std::string bytes;
        std::vector<Key> keys;
    };
    const TableCase cases[] = {
        {"\033A\x1b\t", {named(KeyName::Up), typed(9, KeyModifier::Shift)}},
        {"\033\033A\x1b\x1b\t", {named(KeyName::Up, KeyModifier::Alt), alt(9)}},
        {"\x1b[3~\x1bOw\x1bOx", {named(KeyName::Insert), named(KeyName::Home), typed('8')}},
        {"\x1bpqr\x1bpq", {named(KeyName::F6), named(KeyName::F5)}},  // the second at the timeout
        {"\x1bpqz", {named(KeyName::F5), typed('z')}},
        {"\x1bpz\x1bp", {alt('p'), typed('z'), alt('p')}},
        {"\033B\x1b[3;2~", {alt('B'), named(KeyName::Delete, KeyModifier::Shift)}},
    };
    for (const TableCase& c : cases) {
        platform::VtKeyDecoder d;
        d.table = table;
        std::vector<Key> keys;
        platform::decodeKeyBytes(d, c.bytes, 1000, keys);
        platform::endTimedOutSequence(d, 1000 + platform::kLoneEscapeMs, keys);
        EXPECT_EQ(describe(keys), describe(c.keys)) << testing::PrintToString(c.bytes);
        EXPECT_FALSE(platform::decoderWaiting(d));
    }
}

TEST(KeyDecoder, LoneEscapeWaitsForTheRest) {
    platform::VtKeyDecoder d;
    std::vector<Key> keys;
    platform::decodeKeyBytes(d, "\x1b", 1000, keys);
    platform::endTimedOutSequence(d, 1010, keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(platform::decoderWaiting(d));
    // The rest of a sequence in a later read within the wait still counts.
    platform::decodeKeyBytes(d, "[", 1015, keys);
    platform::decodeKeyBytes(d, "A", 1030, keys);
    EXPECT_EQ(describe(keys), describe({named(KeyName::Up)}));

    keys.clear();
    platform::decodeKeyBytes(d, "\x1b", 2000, keys);
    platform::endTimedOutSequence(d, 2000 + platform::kLoneEscapeMs, keys);
    EXPECT_EQ(describe(keys), describe({typed(27)}));

    // A character after the wait is its own key, not Alt with it.
    keys.clear();
    platform::decodeKeyBytes(d, "\x1b", 3000, keys);
    platform::decodeKeyBytes(d, "a", 3000 + platform::kLoneEscapeMs + 5, keys);
    EXPECT_EQ(describe(keys), describe({typed(27), typed('a')}));
}

TEST(KeyDecoder, Utf8CharactersBecomeCodePage932Bytes) {
    expectCases(
        {
            {"a\\", {typed('a'), typed('\\')}},
            {"\xe3\x81\x82", {typed(0x82), typed(0xa0)}},  // あ
            {"\xe6\x97\xa5\xe6\x9c\xac",                   // 日本
             {typed(0x93), typed(0xfa), typed(0x96), typed(0x7b)}},
            {"\xef\xbd\xb1", {typed(0xb1)}},               // half-width ｱ: one byte
            {"\xe2\x91\xa0", {typed(0x87), typed(0x40)}},  // ①, a code page 932 extension
            {"\xe2\x82\xac", {}},                          // € has no code page 932 form
            {"\xf0\x9f\x98\x80", {}},                      // nor has an emoji
            {"\xff\xc3", {}},                              // not UTF-8; cut off
            {"\xe3\x81"
             "a",
             {typed('a')}},
            {"\xe3\x81\x1b[A", {named(KeyName::Up)}},
            {"\x1b\xe3\x81\x82", {alt(0x82), alt(0xa0)}},
        },
        true);

    // A character split over two reads.
    platform::VtKeyDecoder d;
    d.utf8 = true;
    std::vector<Key> keys;
    platform::decodeKeyBytes(d, "\xe3", 1000, keys);
    platform::decodeKeyBytes(d, "\x81\x82", 1005, keys);
    EXPECT_EQ(describe(keys), describe({typed(0x82), typed(0xa0)}));
}

TEST(KeyQueue, KeepsTheNewest511InOrder) {
    harness::clearKeys();
    for (int i = 0; i < 600; ++i)
        console::queueKey(console::Key{console::KeyName::None, static_cast<uint8_t>(i % 256),
                                       static_cast<console::KeyModifier>(i / 256)});
    for (int i = 600 - console::kKeyQueueCapacity; i < 600; ++i) {
        ASSERT_TRUE(console::keyAvailable());
        std::optional<console::Key> k = console::takeKey();
        ASSERT_TRUE(k.has_value());
        EXPECT_EQ(k->byte, i % 256);
        EXPECT_EQ(static_cast<int>(k->modifier), i / 256);
    }
    EXPECT_FALSE(console::keyAvailable());
    EXPECT_FALSE(console::takeKey().has_value());
}

TEST(KeyQueue, WaitForKeyTakesAQueuedKeyAndDoesNotWaitWithoutATerminal) {
    harness::clearKeys();
    console::useInputMode(console::InputMode::QueuedKeys);
    console::queueKey(console::namedKey(console::KeyName::F5));
    console::queueKey(console::byteKey('x'));
    EXPECT_EQ(console::waitForKey(), console::namedKey(console::KeyName::F5));
    EXPECT_TRUE(console::keyAvailable());

    // Standard input redirected: no key can ever be pressed, so it returns at once.
    console::useInputMode(console::InputMode::Stream);
    harness::clearKeys();
    console::waitForKey();
    EXPECT_FALSE(console::keyAvailable());
}

}  // namespace
}  // namespace pellith
