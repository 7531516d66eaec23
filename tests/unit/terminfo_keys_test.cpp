// The keys and keypad modes of real terminals, read from the installed
// terminfo database, and how the decoder reads the sequences they send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vt/keys.h"
#include "platform/vt/terminfo_keys.h"
#include "tests/support/key_text.h"

namespace pellith {
namespace {

using platform::Key;
using platform::KeyModifier;
using platform::KeyName;
using platform::KeyTable;

// Wraps a key that has a name. The 0 is the character field, which counts for keys without a name:
// Key{KeyName::None, 9, KeyModifier::Shift} is Shift+Tab.
Key named(KeyName n, KeyModifier m = KeyModifier::None) {
    return Key{n, 0, m};
}

// Runs the bytes through a fresh decoder at time 1000, then moves the clock on by the lone-escape
// time. The second call hands out a sequence the decoder still holds, such as an ESC that could
// have been the start of a longer one.
std::vector<Key> decode(const KeyTable& table, const std::string& bytes) {
    platform::VtKeyDecoder d;
    d.table = table;
    std::vector<Key> keys;
    platform::decodeKeyBytes(d, bytes, 1000, keys);
    platform::endTimedOutSequence(d, 1000 + platform::kLoneEscapeMs, keys);
    return keys;
}

const char* const kTerminals[] = {"xterm",  "rxvt-unicode", "st-256color",
                                  "screen", "tmux",         "linux"};

TEST(TerminfoKeys, EveryKeyOfSixTerminalsDecodesWithTheirEntryAndWithoutIt) {
    for (const char* term : kTerminals) {
        SCOPED_TRACE(term);
        platform::TerminfoKeys entry = platform::readTerminfoKeys(term);
        ASSERT_TRUE(entry.found);
        EXPECT_GE(entry.keys.size(), 20u);  // the arrows, the editing keys, F1 to F12 at least
        for (const platform::KeySequence& s : entry.keys) {
            // Both sides are lists described as text, so a sequence that falls apart into two keys
            // fails as well as one that gives the wrong key.
            const std::string want = describe({s.key});
            EXPECT_EQ(describe(decode(entry.keys, s.bytes)), want)
                << testing::PrintToString(s.bytes);
            // The built-in forms know them too, but for the Linux console's
            // Shift+Tab, which is ESC Tab, as Alt+Tab is there.
            if (s.bytes == "\x1b\t") continue;
            // With an empty table just the decoder's built-in forms are left to recognise the
            // bytes.
            EXPECT_EQ(describe(decode({}, s.bytes)), want) << testing::PrintToString(s.bytes);
        }
    }
}

TEST(TerminfoKeys, WhatTheEntriesSay) {
    struct Case {
        const char* term;
        const char* bytes;
        Key key;
    };
    // The modifier sits in the sequence: in the xterm forms the number after ';' is 1 plus 1 for
    // Shift, 2 for Alt or 4 for Ctrl, so "1;5D" is Ctrl+Left. rxvt-unicode changes the last byte
    // instead: "[7~" is Home and "[7$" is Shift+Home.
    const Case cases[] = {
        {"xterm", "\x1bOA", named(KeyName::Up)},
        {"xterm", "\x1b[3~", named(KeyName::Delete)},
        {"xterm", "\x1b[1;2H", named(KeyName::Home, KeyModifier::Shift)},
        {"xterm", "\x1b[1;5D", named(KeyName::Left, KeyModifier::Ctrl)},
        {"xterm", "\x1b[3;3~", named(KeyName::Delete, KeyModifier::Alt)},
        {"xterm", "\x1b[Z", Key{KeyName::None, 9, KeyModifier::Shift}},
        {"rxvt-unicode", "\x1b[7~", named(KeyName::Home)},
        {"rxvt-unicode", "\x1b[7$", named(KeyName::Home, KeyModifier::Shift)},
        {"rxvt-unicode", "\x1b[d", named(KeyName::Left, KeyModifier::Shift)},
        {"rxvt-unicode", "\x1bOd", named(KeyName::Left, KeyModifier::Ctrl)},
        {"rxvt-unicode", "\x1b[3^", named(KeyName::Delete, KeyModifier::Ctrl)},
        {"rxvt-unicode", "\x1b[3@", named(KeyName::Delete, KeyModifier::Ctrl)},
        {"st-256color", "\x1b[3~", named(KeyName::Delete)},
        {"st-256color", "\x1b[1~", named(KeyName::Home)},
        {"st-256color", "\x1b[1;2D", named(KeyName::Left, KeyModifier::Shift)},
        {"screen", "\x1b[1~", named(KeyName::Home)},
        {"screen", "\x1b[4~", named(KeyName::End)},
        {"tmux", "\x1b[1;2F", named(KeyName::End, KeyModifier::Shift)},
        {"linux", "\x1b[[A", named(KeyName::F1)},
        {"linux", "\x1b\t", Key{KeyName::None, 9, KeyModifier::Shift}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + testing::PrintToString(std::string(c.bytes)));
        platform::TerminfoKeys entry = platform::readTerminfoKeys(c.term);
        bool seen = false;
        for (const platform::KeySequence& s : entry.keys) {
            if (s.bytes != c.bytes) continue;
            seen = true;
            // There is no break after a match: if an entry lists the bytes twice, both have to
            // name the same key.
            EXPECT_EQ(describe({s.key}), describe({c.key}));
        }
        // Without this a sequence absent from the entry would pass, since the loop would compare
        // nothing.
        EXPECT_TRUE(seen);
    }
}

TEST(TerminfoKeys, KeypadTransmitModeOfEachTerminal) {
    // The defaults describe a terminal with an entry but no keypad strings, so a case below names
    // just what differs.
    struct Case {
        const char* term;
        bool found = true;  // the terminal has an entry
        const char* on = "";
        const char* off = "";
    };
    const Case cases[] = {
        {.term = "xterm", .on = "\x1b[?1h\x1b=", .off = "\x1b[?1l\x1b>"},
        {.term = "st-256color", .on = "\x1b[?1h\x1b=", .off = "\x1b[?1l\x1b>"},
        {.term = "rxvt-unicode", .on = "\x1b=", .off = "\x1b>"},
        {.term = "screen", .on = "\x1b[?1h\x1b=", .off = "\x1b[?1l\x1b>"},
        {.term = "linux"},  // its keypad always transmits
        {.term = "dumb"},
        {.term = "no-such-terminal", .found = false},
        {.term = "", .found = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        platform::TerminfoKeys entry = platform::readTerminfoKeys(c.term);
        EXPECT_EQ(entry.found, c.found);
        EXPECT_EQ(entry.keypadOn, c.on);
        EXPECT_EQ(entry.keypadOff, c.off);
    }
    // A null name is what getenv gives when TERM is unset; it counts as a terminal without an
    // entry.
    EXPECT_FALSE(platform::readTerminfoKeys(nullptr).found);
    // "dumb" shows that the two results are separate: its entry is found, yet it holds no keys.
    EXPECT_TRUE(platform::readTerminfoKeys("dumb").keys.empty());
}

}  // namespace
}  // namespace pellith
