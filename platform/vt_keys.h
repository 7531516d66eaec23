#pragma once
// Decoding what a terminal sends for key presses: bytes, UTF-8 characters and
// the xterm/VT escape sequences, into one key per press.
//
// What is understood:
// - printable bytes as themselves; CR as 13, LF (Ctrl+J) as 10, Tab as 9,
//   Ctrl+H and the terminal's erase character (VERASE, usually 127) as 8,
//   Ctrl+letter as 1 to 26, a lone ESC as 27 once nothing else has followed
//   it for kLoneEscapeMs;
// - CSI and SS3 forms of the arrows, Home, End, Insert, Delete, Page Up,
//   Page Down and F1 to F12, with xterm's modifier parameter (Alt outranks
//   Ctrl, Ctrl outranks Shift; Meta counts as Alt), the Linux console's F1 to
//   F5 and the application keypad's SS3 forms;
// - ESC followed at once by a character: that character with Alt.
// An unknown or malformed sequence is swallowed whole and gives no key.
//
// In a UTF-8 locale each typed character becomes its code page 932 bytes, one
// key per byte; a character with no code page 932 form gives no key. In other
// locales the bytes are taken as they are.
//
// Alt with the numeric keypad's digits (typing a byte by its number) cannot be
// offered: a terminal reports neither a held Alt nor its release, nor tells the
// keypad's digits from the others.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pellith::platform {

// One key press: a byte it types, or a key known by name with the modifier held.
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

// How long an ESC (or an unfinished sequence) waits for the rest.
constexpr int64_t kLoneEscapeMs = 25;

// The decoder's state between reads: the part of a sequence or character that
// has arrived so far.
struct VtKeyDecoder {
    uint8_t eraseByte = 127;  // the terminal's VERASE
    bool utf8 = false;        // the locale is UTF-8: convert characters to code page 932

    enum class State : uint8_t { Ground, Escape, Csi, CsiBracket, Ss3, Utf8 };
    State state = State::Ground;
    bool alt = false;        // an ESC came first: the next key is pressed with Alt
    bool malformed = false;  // the sequence under way will be swallowed
    std::string pending;     // the sequence's parameter bytes, or the UTF-8 bytes so far
    int utf8Needed = 0;      // continuation bytes still to come
    int64_t lastByteMs = 0;  // when the last byte arrived
};

// Feeds bytes that arrived at nowMs (a steady clock in milliseconds) and
// appends the keys they complete. An unfinished sequence that had been waiting
// for kLoneEscapeMs or longer is settled first.
void decodeKeyBytes(VtKeyDecoder& d, std::string_view bytes, int64_t nowMs, std::vector<Key>& keys);

// Settles an unfinished sequence when nothing has followed it for
// kLoneEscapeMs: a lone ESC becomes Esc, ESC [ and ESC O become Alt+[ and
// Alt+O, anything longer is swallowed.
void settleKeyTimeout(VtKeyDecoder& d, int64_t nowMs, std::vector<Key>& keys);

// True while part of a sequence or character is waiting for the rest.
bool decoderWaiting(const VtKeyDecoder& d);

// The erase character of the terminal on fd, 127 when it cannot be had.
uint8_t terminalEraseByte(int fd);

}  // namespace pellith::platform
