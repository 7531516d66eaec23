#include "platform/vt/keys.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "platform/control_bytes.h"
#include "platform/cp932.h"

namespace pellith::platform {
namespace {

using State = VtKeyDecoder::State;

using control::kEsc;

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

// A key as a table names it, pressed with Alt when an ESC came before it.
void pushDescribed(std::vector<Key>& keys, const Key& key, bool alt) {
    if (!alt)
        keys.push_back(key);
    else if (key.name == KeyName::None || key.name == KeyName::AltTyping)
        pushTyped(keys, key.byte, KeyModifier::Alt);
    else
        push(keys, key.name, 0, KeyModifier::Alt);
}

// The modifiers rank Alt over Ctrl over Shift, in the order of the enum.
KeyModifier strongest(KeyModifier a, KeyModifier b) {
    return std::max(a, b);
}

void backToGround(VtKeyDecoder& d) {
    d.state = State::Ground;
    d.alt = false;
    d.intermediate = false;
    d.sequence.clear();
    d.character.clear();
    d.utf8Needed = 0;
}

const KeySequence* findExact(const KeyTable& table, std::string_view bytes) {
    for (const KeySequence& s : table)
        if (s.bytes == bytes) return &s;
    return nullptr;
}

// True when some sequence of the table is longer than `bytes` and starts with them.
bool startsLonger(const KeyTable& table, std::string_view bytes) {
    for (const KeySequence& s : table)
        if (s.bytes.size() > bytes.size() && s.bytes.compare(0, bytes.size(), bytes) == 0)
            return true;
    return false;
}

// The numbers of a parameter string "1;5"; nothing when it holds anything but
// digits and semicolons. An empty number is -1.
std::optional<std::vector<int>> parseParameters(std::string_view text) {
    std::vector<int> numbers;
    if (text.empty()) return numbers;
    numbers.push_back(-1);
    for (char c : text) {
        if (c == ';') {
            numbers.push_back(-1);
        } else if (c >= '0' && c <= '9') {
            int& n = numbers.back();
            if (n < 100000) n = (n < 0 ? 0 : n * 10) + (c - '0');  // larger is no key anyway
        } else {
            return std::nullopt;
        }
    }
    return numbers;
}

// The bytes between the introducer (ESC [ or ESC O) and the final byte.
std::string_view parameterBytes(const VtKeyDecoder& d) {
    return std::string_view(d.sequence).substr(2, d.sequence.size() - 3);
}

struct NamedKey {
    KeyName name;
    KeyModifier modifier = KeyModifier::None;  // the one the code itself stands for
};

// The key of "CSI code ~". Codes 25 to 34 are F13 to F20, which rxvt-unicode
// and the Linux console send for Shift with F3 to F10.
std::optional<NamedKey> tildeKey(int code) {
    switch (code) {
        case 1:
        case 7: return NamedKey{KeyName::Home};
        case 2: return NamedKey{KeyName::Insert};
        case 3: return NamedKey{KeyName::Delete};
        case 4:
        case 8: return NamedKey{KeyName::End};
        case 5: return NamedKey{KeyName::PageUp};
        case 6: return NamedKey{KeyName::PageDown};
        case 11: return NamedKey{KeyName::F1};
        case 12: return NamedKey{KeyName::F2};
        case 13: return NamedKey{KeyName::F3};
        case 14: return NamedKey{KeyName::F4};
        case 15: return NamedKey{KeyName::F5};
        case 17: return NamedKey{KeyName::F6};
        case 18: return NamedKey{KeyName::F7};
        case 19: return NamedKey{KeyName::F8};
        case 20: return NamedKey{KeyName::F9};
        case 21: return NamedKey{KeyName::F10};
        case 23: return NamedKey{KeyName::F11};
        case 24: return NamedKey{KeyName::F12};
        case 25: return NamedKey{KeyName::F3, KeyModifier::Shift};
        case 26: return NamedKey{KeyName::F4, KeyModifier::Shift};
        case 28: return NamedKey{KeyName::F5, KeyModifier::Shift};
        case 29: return NamedKey{KeyName::F6, KeyModifier::Shift};
        case 31: return NamedKey{KeyName::F7, KeyModifier::Shift};
        case 32: return NamedKey{KeyName::F8, KeyModifier::Shift};
        case 33: return NamedKey{KeyName::F9, KeyModifier::Shift};
        case 34: return NamedKey{KeyName::F10, KeyModifier::Shift};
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

// rxvt-unicode's arrows with a lower-case final: Shift after CSI, Ctrl after SS3.
std::optional<KeyName> lowerArrowKey(char final) {
    if (final >= 'a' && final <= 'd') return letterKey(static_cast<char>(final - 'a' + 'A'));
    return std::nullopt;
}

// st's keys outside keypad-transmit mode, which borrow editing sequences:
// "CSI P" Delete, "CSI 2 J" Shift+Home, "CSI K" Shift+End, "CSI 2 K"
// Shift+Delete, "CSI J" Ctrl+End, "CSI M" Ctrl+Delete, "CSI 4 h" Insert,
// "CSI 4 l" Shift+Insert, "CSI L" Ctrl+Insert.
std::optional<NamedKey> stKey(char final, std::string_view parameters) {
    const bool none = parameters.empty();
    switch (final) {
        case 'P':
            if (none) return NamedKey{KeyName::Delete};
            break;
        case 'J':
            if (none) return NamedKey{KeyName::End, KeyModifier::Ctrl};
            if (parameters == "2") return NamedKey{KeyName::Home, KeyModifier::Shift};
            break;
        case 'K':
            if (none) return NamedKey{KeyName::End, KeyModifier::Shift};
            if (parameters == "2") return NamedKey{KeyName::Delete, KeyModifier::Shift};
            break;
        case 'M':
            if (none) return NamedKey{KeyName::Delete, KeyModifier::Ctrl};
            break;
        case 'L':
            if (none) return NamedKey{KeyName::Insert, KeyModifier::Ctrl};
            break;
        case 'h':
            if (parameters == "4") return NamedKey{KeyName::Insert};
            break;
        case 'l':
            if (parameters == "4") return NamedKey{KeyName::Insert, KeyModifier::Shift};
            break;
        default: break;
    }
    return std::nullopt;
}

// The byte typed by an application keypad key (SS3 form), or 0. The digits'
// forms are read as the digits, as the keypad of a VT100 types them, whether
// a terminal sends them with Num Lock on or off.
uint8_t keypadByte(char final) {
    if (final >= 'p' && final <= 'y') return static_cast<uint8_t>('0' + (final - 'p'));
    switch (final) {
        case 'M': return control::kCr;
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

// rxvt-unicode ends the "~" keys with "$" for Shift, "^" for Ctrl and "@" for
// Ctrl+Shift.
std::optional<KeyModifier> rxvtSuffixModifier(char final) {
    switch (final) {
        case '~': return KeyModifier::None;
        case '$': return KeyModifier::Shift;
        case '^':
        case '@': return KeyModifier::Ctrl;
        default: return std::nullopt;
    }
}

// A whole CSI sequence (its final byte is the last of d.sequence).
void finishCsi(const VtKeyDecoder& d, std::vector<Key>& keys) {
    if (const KeySequence* s = findExact(d.table, d.sequence)) {
        pushDescribed(keys, s->key, d.alt);
        return;
    }
    if (d.intermediate) return;
    const char final = d.sequence.back();
    const std::string_view parameters = parameterBytes(d);
    std::optional<std::vector<int>> p = parseParameters(parameters);
    if (!p || p->size() > 2) return;
    const int first = p->empty() ? -1 : (*p)[0];
    KeyModifier modifier = p->size() == 2 ? modifierFromParameter((*p)[1]) : KeyModifier::None;

    std::optional<NamedKey> key;
    if (std::optional<KeyModifier> suffix = rxvtSuffixModifier(final)) {
        if (final != '~' && p->size() != 1) return;
        key = tildeKey(first);
        modifier = strongest(modifier, *suffix);
    } else if (final == 'Z') {
        if (p->size() < 2) modifier = KeyModifier::Shift;
        pushTyped(keys, control::kTab,
                  d.alt ? KeyModifier::Alt : modifier);  // Shift+Tab types a Tab
        return;
    } else if (std::optional<KeyName> arrow = lowerArrowKey(final)) {
        if (p->empty()) key = NamedKey{*arrow, KeyModifier::Shift};
    } else if (std::optional<NamedKey> st = stKey(final, parameters)) {
        key = st;
    } else if (std::optional<KeyName> name = letterKey(final)) {
        // Keys have no first number but 1: "CSI row ; column R" is a cursor
        // report that came late, not F3.
        if (first <= 1) key = NamedKey{*name};
    }
    if (!key) return;
    modifier = d.alt ? KeyModifier::Alt : strongest(modifier, key->modifier);
    push(keys, key->name, 0, modifier);
}

// A whole SS3 sequence.
void finishSs3(const VtKeyDecoder& d, std::vector<Key>& keys) {
    if (const KeySequence* s = findExact(d.table, d.sequence)) {
        pushDescribed(keys, s->key, d.alt);
        return;
    }
    const char final = d.sequence.back();
    std::optional<std::vector<int>> p = parseParameters(parameterBytes(d));
    if (!p || p->size() > 2) return;
    KeyModifier modifier = KeyModifier::None;
    if (!p->empty()) modifier = modifierFromParameter(p->back());
    if (d.alt) modifier = KeyModifier::Alt;
    if (std::optional<KeyName> name = letterKey(final)) {
        push(keys, *name, 0, modifier);
    } else if (std::optional<KeyName> arrow = lowerArrowKey(final)) {
        push(keys, *arrow, 0, strongest(modifier, KeyModifier::Ctrl));
    } else if (uint8_t b = keypadByte(final)) {
        pushTyped(keys, b, modifier);
    }
}

// A whole UTF-8 character: its code page 932 bytes, one key each.
void finishCharacter(const VtKeyDecoder& d, std::vector<Key>& keys) {
    std::optional<std::string> cp932 = convertText(d.character, "UTF-8", "CP932");
    if (!cp932) return;
    KeyModifier modifier = d.alt ? KeyModifier::Alt : KeyModifier::None;
    for (char c : *cp932) pushTyped(keys, static_cast<uint8_t>(c), modifier);
}

// How many continuation bytes follow a UTF-8 lead byte; 0 for a byte that
// cannot start a character.
int utf8Continuations(uint8_t b) {
    if (b >= 0xC2 && b <= 0xDF) return 1;
    if (b >= 0xE0 && b <= 0xEF) return 2;
    if (b >= 0xF0 && b <= 0xF4) return 3;
    return 0;
}

void takeGroundByte(VtKeyDecoder& d, uint8_t b, std::vector<Key>& keys) {
    if (b == kEsc) {
        d.state = State::Escape;
        d.sequence.assign(1, static_cast<char>(kEsc));
        return;
    }
    if (b >= 0x80 && d.utf8) {
        int needed = utf8Continuations(b);
        if (needed == 0) {
            backToGround(d);  // a stray byte: no character
            return;
        }
        d.state = State::Utf8;
        d.character.assign(1, static_cast<char>(b));
        d.utf8Needed = needed;
        return;
    }
    uint8_t typed = (b == d.eraseByte) ? control::kBs : b;
    pushTyped(keys, typed, d.alt ? KeyModifier::Alt : KeyModifier::None);
    backToGround(d);
}

// What an unfinished sequence amounts to when it can go no further: a lone
// ESC is Esc; ESC with one more byte is Alt with that byte's key; a whole
// sequence of the table is its key; anything else gives nothing.
void endSequence(VtKeyDecoder& d, std::vector<Key>& keys) {
    const bool bare = d.sequence.size() == 2;
    switch (d.state) {
        case State::Escape:
            pushTyped(keys, kEsc, d.alt ? KeyModifier::Alt : KeyModifier::None);
            break;
        case State::Csi:
        case State::Ss3:
        case State::Described:
            if (const KeySequence* s = findExact(d.table, d.sequence)) {
                pushDescribed(keys, s->key, d.alt);
            } else if (bare) {
                uint8_t b = static_cast<uint8_t>(d.sequence[1]);
                d.sequence.clear();
                d.state = State::Ground;
                d.alt = true;
                takeGroundByte(d, b, keys);
            }
            break;
        default: break;  // an unfinished character or Linux F key is dropped
    }
    backToGround(d);
}

// A byte that cannot belong to the sequence under way: the sequence ends
// before it, and the byte is taken afresh.
void abandonSequence(VtKeyDecoder& d, uint8_t b, std::vector<Key>& keys) {
    endSequence(d, keys);
    takeGroundByte(d, b, keys);
}

void append(VtKeyDecoder& d, uint8_t b) {
    d.sequence.push_back(static_cast<char>(b));
}

void takeEscapeByte(VtKeyDecoder& d, uint8_t b, std::vector<Key>& keys) {
    if (b == kEsc) {
        // ESC ESC: Alt with what follows; a third ESC makes the first two
        // Alt+Esc and starts afresh.
        if (d.alt) pushTyped(keys, kEsc, KeyModifier::Alt);
        d.alt = !d.alt;
        return;
    }
    append(d, b);
    if (b == '[') {
        d.state = State::Csi;
    } else if (b == 'O') {
        d.state = State::Ss3;
    } else if (startsLonger(d.table, d.sequence)) {
        d.state = State::Described;
    } else if (const KeySequence* s = findExact(d.table, d.sequence)) {
        pushDescribed(keys, s->key, d.alt);
        backToGround(d);
    } else {
        d.sequence.clear();
        d.alt = true;
        d.state = State::Ground;
        takeGroundByte(d, b, keys);
    }
}

// The sequence so far begins one of the table's, and no built-in form.
void takeDescribedByte(VtKeyDecoder& d, uint8_t b, std::vector<Key>& keys) {
    append(d, b);
    if (startsLonger(d.table, d.sequence)) return;
    if (const KeySequence* s = findExact(d.table, d.sequence)) {
        pushDescribed(keys, s->key, d.alt);
        backToGround(d);
        return;
    }
    d.sequence.pop_back();
    abandonSequence(d, b, keys);
}

// The parameter bytes so far are one number: rxvt-unicode's "$" ends such a
// sequence, where elsewhere "$" is an intermediate byte.
bool singleNumberSoFar(const VtKeyDecoder& d) {
    std::string_view p = std::string_view(d.sequence).substr(2);
    return !p.empty() &&
           std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void takeCsiByte(VtKeyDecoder& d, uint8_t b, std::vector<Key>& keys) {
    const bool full = d.sequence.size() >= kLongestKeySequence;
    if (b == '[' && d.sequence.size() == 2) {
        append(d, b);
        d.state = State::CsiBracket;
    } else if (b >= 0x30 && b <= 0x3F && !d.intermediate && !full) {
        append(d, b);
    } else if (b == '$' && !d.intermediate && singleNumberSoFar(d)) {
        append(d, b);
        finishCsi(d, keys);
        backToGround(d);
    } else if (b >= 0x20 && b <= 0x2F && !full) {
        append(d, b);
        d.intermediate = true;
    } else if (b >= 0x40 && b <= 0x7E) {
        append(d, b);
        finishCsi(d, keys);
        backToGround(d);
    } else {
        abandonSequence(d, b, keys);
    }
}

void takeByte(VtKeyDecoder& d, uint8_t b, std::vector<Key>& keys) {
    switch (d.state) {
        case State::Ground: takeGroundByte(d, b, keys); return;
        case State::Escape: takeEscapeByte(d, b, keys); return;
        case State::Csi: takeCsiByte(d, b, keys); return;
        case State::Described: takeDescribedByte(d, b, keys); return;

        case State::CsiBracket:
            // The Linux console's F1 to F5: ESC [ [ A to E.
            if (b >= 'A' && b <= 'E') {
                KeyName name = static_cast<KeyName>(static_cast<int>(KeyName::F1) + (b - 'A'));
                push(keys, name, 0, d.alt ? KeyModifier::Alt : KeyModifier::None);
                backToGround(d);
            } else {
                abandonSequence(d, b, keys);
            }
            return;

        case State::Ss3:
            if (((b >= '0' && b <= '9') || b == ';') && d.sequence.size() < kLongestKeySequence) {
                append(d, b);
            } else if (b >= 0x40 && b <= 0x7E) {
                append(d, b);
                finishSs3(d, keys);
                backToGround(d);
            } else {
                abandonSequence(d, b, keys);
            }
            return;

        case State::Utf8:
            if (b >= 0x80 && b <= 0xBF) {
                d.character.push_back(static_cast<char>(b));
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

KeyModifier modifierFromParameter(int m) {
    int bits = m > 1 ? m - 1 : 0;
    if (bits & (2 | 8)) return KeyModifier::Alt;
    if (bits & 4) return KeyModifier::Ctrl;
    if (bits & 1) return KeyModifier::Shift;
    return KeyModifier::None;
}

bool decoderWaiting(const VtKeyDecoder& d) {
    return d.state != State::Ground;
}

void endTimedOutSequence(VtKeyDecoder& d, int64_t nowMs, std::vector<Key>& keys) {
    if (d.state == State::Ground || nowMs - d.lastByteMs < kLoneEscapeMs) return;
    endSequence(d, keys);
}

void decodeKeyBytes(VtKeyDecoder& d, std::string_view bytes, int64_t nowMs,
                    std::vector<Key>& keys) {
    endTimedOutSequence(d, nowMs, keys);
    if (bytes.empty()) return;
    for (char c : bytes) takeByte(d, static_cast<uint8_t>(c), keys);
    d.lastByteMs = nowMs;
}

uint8_t terminalEraseByte(int fd) {
    termios t{};
    if (fd < 0 || ::tcgetattr(fd, &t) != 0) return control::kDel;
    cc_t erase = t.c_cc[VERASE];
    if (erase == _POSIX_VDISABLE) return control::kDel;
    return static_cast<uint8_t>(erase);
}

}  // namespace pellith::platform
