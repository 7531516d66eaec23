#pragma once
// Decoding what a terminal sends for key presses: bytes, UTF-8 characters and
// escape sequences, into one key per press.
//
// What is understood:
// - printable bytes as themselves; CR as 13, LF (Ctrl+J) as 10, Tab as 9,
//   Ctrl+H and the terminal's erase character (VERASE, usually 127) as 8,
//   Ctrl+letter as 1 to 26, a lone ESC as 27 once nothing else has followed
//   it for kLoneEscapeMs;
// - the keys the terminal's own description names (a KeyTable, from terminfo),
//   before anything built in;
// - the CSI and SS3 forms of the arrows, Home, End, Insert, Delete, Page Up,
//   Page Down and F1 to F12: xterm's, with its modifier parameter (Alt
//   outranks Ctrl, Ctrl outranks Shift; Meta counts as Alt), the Linux
//   console's F1 to F5, rxvt-unicode's (ESC [ a to d and ESC O a to d for
//   Shift and Ctrl with the arrows; a sequence ending in $, ^ or @ instead of
//   ~ for Shift, Ctrl and Ctrl+Shift; F11 to F20 for Shift with F1 to F10),
//   st's forms outside keypad-transmit mode (ESC [ P for Delete, ESC [ 2 J and
//   ESC [ K for Shift+Home and Shift+End...), and the application keypad's SS3
//   forms as the characters of its keys;
// - ESC followed at once by a character: that character with Alt.
// A sequence the terminal sends but no key is known for is dropped whole. A
// sequence that turns out broken ends at the first byte that cannot belong to
// it, and that byte and what follows are decoded afresh; one that is cut off
// is ended after kLoneEscapeMs. Either way no key typed after it is lost.
//
// In a UTF-8 locale each typed character becomes its code page 932 bytes, one
// key per byte; a character with no code page 932 form gives no key. In other
// locales the bytes are taken as they are.
//
// Alt with the numeric keypad's digits (typing a byte by its number) cannot be
// offered: a terminal reports neither a held Alt nor its release, nor tells the
// keypad's digits from the others.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/control_bytes.h"
#include "platform/key.h"

namespace pellith::platform {

// No key's sequence is longer, in a terminal's description or in a built-in
// form: the longest known are far shorter (xterm's Ctrl+Shift+F12,
// ESC [ 2 4 ; 6 ~, takes seven bytes). A sequence that would grow longer is
// broken, the byte that would make it longer read as a key of its own; a
// description's sequence that is longer is no key. It bounds what the
// decoder holds.
constexpr std::size_t kLongestKeySequence = 32;

// How long an ESC (or an unfinished sequence) waits for the rest. A key's
// sequence comes in one read from a local terminal and within a few
// milliseconds over ssh, while no one types Esc and another key 25 ms apart;
// it is also the line editor's step, so a lone Esc acts at its next look.
constexpr int64_t kLoneEscapeMs = 25;

// A key the terminal's description names and the bytes it sends for it.
struct KeySequence {
    std::string bytes;  // starts with ESC
    Key key;
};
using KeyTable = std::vector<KeySequence>;

// The decoder's state between reads: the part of a sequence or character that
// has arrived so far.
struct VtKeyDecoder {
    uint8_t eraseByte = control::kDel;  // the terminal's VERASE
    bool utf8 = false;                  // the locale is UTF-8: convert characters to code page 932
    KeyTable table;                     // the terminal's own keys; may be empty

    // Described: the bytes so far start one of the table's sequences only.
    enum class State : uint8_t { Ground, Escape, Csi, CsiBracket, Ss3, Described, Utf8 };
    State state = State::Ground;
    bool alt = false;           // an ESC came first: the next key is pressed with Alt
    bool intermediate = false;  // the CSI sequence has had an intermediate byte
    std::string sequence;       // the escape sequence so far, from its ESC
    std::string character;      // the UTF-8 bytes so far
    int utf8Needed = 0;         // continuation bytes still to come
    int64_t lastByteMs = 0;     // when the last byte arrived
};

// Feeds bytes that arrived at nowMs (a steady clock in milliseconds) and
// appends the keys they complete. An unfinished sequence that had been waiting
// for kLoneEscapeMs or longer is ended first.
void decodeKeyBytes(VtKeyDecoder& d, std::string_view bytes, int64_t nowMs, std::vector<Key>& keys);

// Ends an unfinished sequence when nothing has followed it for
// kLoneEscapeMs: a lone ESC becomes Esc, ESC [ and ESC O become Alt+[ and
// Alt+O, a whole sequence of the table that a longer one begins with becomes
// its key, anything else is dropped.
void endTimedOutSequence(VtKeyDecoder& d, int64_t nowMs, std::vector<Key>& keys);

// True while part of a sequence or character is waiting for the rest.
bool decoderWaiting(const VtKeyDecoder& d);

// The modifier of xterm's modifier parameter, 1 + (Shift 1 | Alt 2 | Ctrl 4 |
// Meta 8): the strongest one held (Meta counts as Alt). Terminfo's extended
// key names (kUP5) carry the same numbers.
KeyModifier modifierFromParameter(int m);

// The erase character of the terminal on fd, 127 when it cannot be had.
uint8_t terminalEraseByte(int fd);

}  // namespace pellith::platform
