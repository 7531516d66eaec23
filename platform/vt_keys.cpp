/*
 * Turns the bytes a terminal sends into Key entries with a state machine held in a VtKeyDecoder,
 * so a sequence or UTF-8 character may be split over several reads. decodeKeyBytes first lets
 * settleKeyTimeout end whatever has waited too long, then hands each byte to takeByte, which acts
 * on the current state. Parameter or character bytes gather in pending until a final byte calls
 * finishCsi or finishSs3, or the last continuation byte calls finishCharacter. These append the
 * keys, and backToGround then clears the state for the next key. A sequence that gives no key is
 * still consumed up to its final byte, so its tail is not typed as text.
 */
#include "platform/vt_keys.h"

#include <termios.h>
#include <unistd.h>

#include <optional>

#include "platform/cp932.h"

namespace pellith::platform {
namespace {

using State = VtKeyDecoder::State;

constexpr uint8_t kEsc = 0x1B;
// Bytes past this limit are not stored but mark the sequence malformed, which bounds pending while
// the rest is still swallowed.
constexpr std::size_t kMaxParameterBytes = 16;  // longer is no key we know

// A named key carries byte 0 here, while a typed one carries its byte and the name None or
// AltTyping.
void push(std::vector<Key>& keys, KeyName name, uint8_t byte, KeyModifier modifier) {
    keys.push_back(Key{name, byte, modifier});
}

// A byte the key types; with Alt it is an Alt typing key.
void pushTyped(std::vector<Key>& keys, uint8_t byte, KeyModifier modifier) {
    if (modifier == KeyModifier::Alt)
        push(keys, KeyName::AltTyping, byte, KeyModifier::Alt);
    else
        push(keys, KeyName::None, byte, modifier);
}

// Has to run after the finish functions, since they read pending and alt, which it clears. Leaving
// alt set would put Alt on the next key too.
void backToGround(VtKeyDecoder& d) {
    d.state = State::Ground;
    d.alt = false;
    d.malformed = false;
    d.pending.clear();
    d.utf8Needed = 0;
}

// xterm's modifier parameter: 1 + (Shift 1 | Alt 2 | Ctrl 4 | Meta 8).
KeyModifier modifierFromParameter(int m) {
    // A missing parameter arrives as -1 and counts as no modifier. For example, 5 gives bits 4,
    // which is Ctrl; 6 gives bits 5, Ctrl and Shift, and Ctrl wins; 4 gives bits 3, Shift and Alt,
    // and Alt wins.
    int bits = m > 1 ? m - 1 : 0;
    if (bits & (2 | 8)) return KeyModifier::Alt;
    if (bits & 4) return KeyModifier::Ctrl;
    if (bits & 1) return KeyModifier::Shift;
    return KeyModifier::None;
}

// The numbers of a parameter string "1;5"; nothing when it holds anything but
// digits and semicolons. An empty number is -1.
std::optional<std::vector<int>> parseParameters(const std::string& text) {
    std::vector<int> numbers;
    // No text gives an empty list, not one missing number, so callers can tell "CSI A" from "CSI ;
    // A", which gives two entries of -1.
    if (text.empty()) return numbers;
    numbers.push_back(-1);
    for (char c : text) {
        if (c == ';') {
            numbers.push_back(-1);
        } else if (c >= '0' && c <= '9') {
            int& n = numbers.back();
            // The check comes before the multiplication, so n ends at 999999 at most and cannot
            // overflow an int. The first digit replaces the -1 rather than extending it.
            if (n < 100000) n = (n < 0 ? 0 : n * 10) + (c - '0');  // larger is no key anyway
        } else {
            return std::nullopt;
        }
    }
    return numbers;
}

// The key of "CSI code ~".
std::optional<KeyName> tildeKey(int code) {
    // Two codes each for Home and End, as terminals differ in which they send. The numbering skips
    // 16 and 22, so F6 is 17 and F11 is 23.
    switch (code) {
        case 1:
        case 7: return KeyName::Home;
        case 2: return KeyName::Insert;
        case 3: return KeyName::Delete;
        case 4:
        case 8: return KeyName::End;
        case 5: return KeyName::PageUp;
        case 6: return KeyName::PageDown;
        case 11: return KeyName::F1;
        case 12: return KeyName::F2;
        case 13: return KeyName::F3;
        case 14: return KeyName::F4;
        case 15: return KeyName::F5;
        case 17: return KeyName::F6;
        case 18: return KeyName::F7;
        case 19: return KeyName::F8;
        case 20: return KeyName::F9;
        case 21: return KeyName::F10;
        case 23: return KeyName::F11;
        case 24: return KeyName::F12;
        default: return std::nullopt;
    }
}

// The key of a final letter shared by the CSI and SS3 forms.
std::optional<KeyName> letterKey(char final) {
    switch (final) {
        case 'A': return KeyName::Up;
        case 'B': return KeyName::Down;
        case 'C': return KeyName::Right;
        case 'D': return KeyName::Left;
        case 'H': return KeyName::Home;
        case 'F': return KeyName::End;
        case 'P': return KeyName::F1;
        case 'Q': return KeyName::F2;
        case 'R': return KeyName::F3;
        case 'S': return KeyName::F4;
        default: return std::nullopt;
    }
}

// The byte typed by an application keypad key (SS3 form), or 0.
uint8_t keypadByte(char final) {
    // 0 can stand for "no key" because every key here types a nonzero byte: 'p' gives '0', which
    // is 0x30, and 'y' gives '9'.
    if (final >= 'p' && final <= 'y') return static_cast<uint8_t>('0' + (final - 'p'));
    switch (final) {
        case 'M': return 13;
        case 'X': return '=';
        case 'j': return '*';
        case 'k': return '+';
        case 'l': return ',';
        case 'm': return '-';
        case 'n': return '.';
        case 'o': return '/';
        default: return 0;
    }
}

void finishCsi(VtKeyDecoder& d, char final, std::vector<Key>& keys) {
    if (d.malformed) return;
    std::optional<std::vector<int>> p = parseParameters(d.pending);
    // Private parameters such as "?1" fail to parse and end here, as does a third number. "1;5"
    // with final A gives first 1 and modifier 5, so Ctrl+Up.
    if (!p || p->size() > 2) return;
    int first = p->empty() ? -1 : (*p)[0];
    KeyModifier modifier = p->size() == 2 ? modifierFromParameter((*p)[1]) : KeyModifier::None;
    // An ESC ahead of the sequence outranks the modifier the sequence itself names.
    if (d.alt) modifier = KeyModifier::Alt;

    std::optional<KeyName> name;
    if (final == '~') {
        name = tildeKey(first);
    } else if (final == 'Z') {
        // A plain "CSI Z" names no modifier, as the final letter itself means Shift. With two
        // parameters the second one decides.
        if (p->size() < 2 && !d.alt) modifier = KeyModifier::Shift;
        pushTyped(keys, 9, modifier);  // Shift+Tab types a Tab
        return;
    } else {
        name = letterKey(final);
        // "CSI row ; column R" is a cursor report that came late, not F3.
        if (final >= 'P' && final <= 'S' && first > 1) name = std::nullopt;
    }
    if (name) push(keys, *name, 0, modifier);
}

void finishSs3(VtKeyDecoder& d, char final, std::vector<Key>& keys) {
    std::optional<std::vector<int>> p = parseParameters(d.pending);
    if (!p || p->size() > 2) return;
    KeyModifier modifier = KeyModifier::None;
    // The last number is the modifier, so both "SS3 5 A" and "SS3 1 ; 5 A" give Ctrl+Up.
    if (!p->empty()) modifier = modifierFromParameter(p->back());
    if (d.alt) modifier = KeyModifier::Alt;
    if (std::optional<KeyName> name = letterKey(final)) {
        push(keys, *name, 0, modifier);
    } else if (uint8_t b = keypadByte(final)) {
        pushTyped(keys, b, modifier);
    }
}

// A whole UTF-8 character: its code page 932 bytes, one key each.
void finishCharacter(VtKeyDecoder& d, std::vector<Key>& keys) {
    std::optional<std::string> cp932 = convertText(d.pending, "UTF-8", "CP932");
    if (!cp932) return;
    KeyModifier modifier = d.alt ? KeyModifier::Alt : KeyModifier::None;
    // One character may become two keys: あ arrives as E3 81 82 and gives 82 and A0. With Alt, both
    // carry it.
    for (char c : *cp932) pushTyped(keys, static_cast<uint8_t>(c), modifier);
}

// How many continuation bytes follow a UTF-8 lead byte; 0 for a byte that
// cannot start a character.
int utf8Continuations(uint8_t b) {
    // C0 and C1 could only begin overlong forms, and F5 and above lie beyond U+10FFFF, so neither
    // starts a character.
    if (b >= 0xC2 && b <= 0xDF) return 1;
    if (b >= 0xE0 && b <= 0xEF) return 2;
    if (b >= 0xF0 && b <= 0xF4) return 3;
    return 0;
}

void takeGroundByte(VtKeyDecoder& d, uint8_t b, std::vector<Key>& keys) {
    if (b == kEsc) {
        d.state = State::Escape;
        return;
    }
    if (b >= 0x80 && d.utf8) {
        int needed = utf8Continuations(b);
        if (needed == 0) {
            backToGround(d);  // a stray byte: no character
            return;
        }
        // alt is left as it is, so that finishCharacter can still apply an ESC that came before
        // the character.
        d.state = State::Utf8;
        d.pending.assign(1, static_cast<char>(b));
        d.utf8Needed = needed;
        return;
    }
    // Reached only by bytes that are neither ESC nor, in a UTF-8 locale, 0x80 and above. With an
    // erase byte of 127, 127 types 8; with an erase byte of 8, 127 stays 127.
    uint8_t typed = (b == d.eraseByte) ? 8 : b;
    pushTyped(keys, typed, d.alt ? KeyModifier::Alt : KeyModifier::None);
    backToGround(d);
}

// A byte that cannot belong to the sequence under way: the sequence is
// dropped and the byte taken on its own.
void abandonSequence(VtKeyDecoder& d, uint8_t b, std::vector<Key>& keys) {
    // Clearing first also drops a pending Alt, so the byte is read plain. If it is an ESC, it
    // opens a new sequence: ESC [ 1 ESC [ A still gives Up.
    backToGround(d);
    takeGroundByte(d, b, keys);
}

void takeByte(VtKeyDecoder& d, uint8_t b, std::vector<Key>& keys) {
    switch (d.state) {
        case State::Ground: takeGroundByte(d, b, keys); return;

        case State::Escape:
            if (b == '[' || b == 'O') {
                // alt is kept, so ESC ESC [ A gives Alt+Up.
                d.state = b == '[' ? State::Csi : State::Ss3;
                d.pending.clear();
                d.malformed = false;
            } else if (b == kEsc) {
                // ESC ESC: Alt with what follows; a third ESC makes the
                // first two Alt+Esc and starts afresh.
                if (d.alt) pushTyped(keys, 27, KeyModifier::Alt);
                d.alt = !d.alt;
            } else {
                // alt must be set before the byte is taken, since takeGroundByte reads it and then
                // clears it, or carries it into the Utf8 state.
                d.alt = true;
                d.state = State::Ground;
                takeGroundByte(d, b, keys);
            }
            return;

        case State::Csi:
            // Only a '[' directly after "ESC [" opens this form; after a parameter it is an
            // ordinary final byte and gives no key.
            if (b == '[' && d.pending.empty() && !d.malformed) {
                d.state = State::CsiBracket;
            } else if (b >= 0x30 && b <= 0x3F) {
                if (d.pending.size() < kMaxParameterBytes)
                    d.pending.push_back(static_cast<char>(b));
                else
                    d.malformed = true;
            } else if (b >= 0x20 && b <= 0x2F) {
                d.malformed = true;  // intermediate bytes: no key we know
            } else if (b >= 0x40 && b <= 0x7E) {
                finishCsi(d, static_cast<char>(b), keys);
                backToGround(d);
            } else {
                abandonSequence(d, b, keys);
            }
            return;

        case State::CsiBracket:
            if (b >= 'A' && b <= 'E') {
                // Counts on F1 to F5 being consecutive in KeyName: 'C' is 2 past 'A', which gives
                // F3.
                KeyName name = static_cast<KeyName>(static_cast<int>(KeyName::F1) + (b - 'A'));
                push(keys, name, 0, d.alt ? KeyModifier::Alt : KeyModifier::None);
                backToGround(d);
            } else if (b >= 0x20 && b <= 0x7E) {
                // Another printable byte ends the sequence and is swallowed with it, giving no
                // key.
                backToGround(d);
            } else {
                abandonSequence(d, b, keys);
            }
            return;

        case State::Ss3:
            if ((b >= '0' && b <= '9') || b == ';') {
                if (d.pending.size() < kMaxParameterBytes)
                    d.pending.push_back(static_cast<char>(b));
                else
                    d.malformed = true;
            } else if (b >= 0x40 && b <= 0x7E) {
                if (!d.malformed) finishSs3(d, static_cast<char>(b), keys);
                backToGround(d);
            } else {
                abandonSequence(d, b, keys);
            }
            return;

        case State::Utf8:
            if (b >= 0x80 && b <= 0xBF) {
                d.pending.push_back(static_cast<char>(b));
                // Alt and the bytes so far stay in place until the count reaches 0; a three-byte
                // character starts at 2.
                if (--d.utf8Needed == 0) {
                    finishCharacter(d, keys);
                    backToGround(d);
                }
            } else {
                abandonSequence(d, b, keys);  // a cut-off character gives nothing
            }
            return;
    }
}

}  // namespace

bool decoderWaiting(const VtKeyDecoder& d) {
    return d.state != State::Ground;
}

void settleKeyTimeout(VtKeyDecoder& d, int64_t nowMs, std::vector<Key>& keys) {
    // A wait of exactly kLoneEscapeMs already counts as over.
    if (d.state == State::Ground || nowMs - d.lastByteMs < kLoneEscapeMs) return;
    // "ESC [" alone may be Alt+[ or the start of a sequence, and only the silence after it tells
    // which. Once a parameter has come it was a sequence, and it gives nothing.
    bool bare = d.pending.empty() && !d.malformed;
    switch (d.state) {
        case State::Escape:
            pushTyped(keys, 27, d.alt ? KeyModifier::Alt : KeyModifier::None);
            break;
        case State::Csi:
            if (bare) pushTyped(keys, '[', KeyModifier::Alt);
            break;
        case State::Ss3:
            if (bare) pushTyped(keys, 'O', KeyModifier::Alt);
            break;
        default: break;  // an unfinished sequence or character is dropped
    }
    backToGround(d);
}

void decodeKeyBytes(VtKeyDecoder& d, std::string_view bytes, int64_t nowMs,
                    std::vector<Key>& keys) {
    // Must come before the new bytes are taken: otherwise an Esc pressed long before a '[' would
    // join it as the start of a sequence.
    settleKeyTimeout(d, nowMs, keys);
    // An empty read leaves lastByteMs alone, so polling without input does not prolong the wait.
    if (bytes.empty()) return;
    for (char c : bytes) takeByte(d, static_cast<uint8_t>(c), keys);
    d.lastByteMs = nowMs;
}

uint8_t terminalEraseByte(int fd) {
    termios t{};
    if (fd < 0 || ::tcgetattr(fd, &t) != 0) return 127;
    cc_t erase = t.c_cc[VERASE];
    // A disabled erase character is no real byte. On Linux the value is 0, and returning it would
    // turn a typed NUL into a Backspace.
    if (erase == _POSIX_VDISABLE) return 127;
    return static_cast<uint8_t>(erase);
}

}  // namespace pellith::platform
