// The key decoder on arbitrary bytes, split into reads at arbitrary times,
// with an arbitrary table of the terminal's own keys. Every pause of the lone
// ESC wait or longer must end what came before it: the keys are exactly
// those of decoding each stretch between such pauses on its own, in one read,
// so that nothing cut off or broken ever swallows the keys after it. The
// decoder never holds more than the longest sequence, never makes more keys
// than bytes, and makes only well-formed keys.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_support.h"
#include "platform/vt/keys.h"

namespace {

namespace platform = pellith::platform;
using platform::Key;
using platform::KeyModifier;
using platform::KeyName;

using pellith::fuzz::check;
using pellith::fuzz::Input;

void checkKey(const Key& k) {
    check(k.name <= KeyName::AltTyping && k.modifier <= KeyModifier::Alt);
    if (k.name == KeyName::AltTyping) check(k.modifier == KeyModifier::Alt);
    if (k.name == KeyName::None) check(k.modifier != KeyModifier::Alt);  // that is AltTyping
    if (k.name != KeyName::None && k.name != KeyName::AltTyping) check(k.byte == 0);
}

platform::VtKeyDecoder freshDecoder(const platform::VtKeyDecoder& like) {
    platform::VtKeyDecoder d;
    d.utf8 = like.utf8;
    d.eraseByte = like.eraseByte;
    d.table = like.table;
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Input in{data, size};
    platform::VtKeyDecoder d;
    const uint8_t flags = in.byte();
    d.utf8 = (flags & 1) != 0;
    d.eraseByte = (flags & 2) != 0 ? 8 : 127;
    std::size_t longest = platform::kLongestKeySequence;
    for (int n = in.byte() % 8; n > 0; --n) {
        std::string bytes = "\x1b";
        bytes += in.bytes(1 + in.byte() % 15);
        const uint8_t k = in.byte();
        const Key key{static_cast<KeyName>(1 + k % 22), 0, static_cast<KeyModifier>((k >> 5) & 3)};
        d.table.push_back(platform::KeySequence{bytes, key});
        longest = std::max(longest, bytes.size());
    }

    // The reads, each at its time (an empty one is a look that found
    // nothing); the lone ESC wait or longer since the last byte starts a new
    // stretch.
    std::vector<std::string> stretches(1);
    std::vector<Key> keys;
    int64_t now = 1000;
    int64_t lastByte = now;
    std::size_t total = 0;
    while (!in.done()) {
        now += in.byte() % 50;
        const std::string read(in.bytes(in.byte() % 16));
        if (now - lastByte >= platform::kLoneEscapeMs) stretches.emplace_back();
        if (!read.empty()) lastByte = now;
        platform::decodeKeyBytes(d, read, now, keys);
        stretches.back() += read;
        total += read.size();
        check(d.sequence.size() <= longest);
        check(d.character.size() <= 4);
    }
    platform::endTimedOutSequence(d, now + platform::kLoneEscapeMs, keys);
    check(!platform::decoderWaiting(d));

    std::vector<Key> reference;
    for (const std::string& s : stretches) {
        platform::VtKeyDecoder one = freshDecoder(d);
        platform::decodeKeyBytes(one, s, 0, reference);
        platform::endTimedOutSequence(one, platform::kLoneEscapeMs, reference);
    }
    check(keys == reference);
    check(keys.size() <= total);
    for (const Key& k : keys) checkKey(k);

    // Without ESC and outside UTF-8 every byte is one key, itself (the
    // erase character as Backspace).
    if (!d.utf8) {
        std::string plain;
        for (const std::string& s : stretches)
            for (char c : s)
                if (c != '\x1b') plain += c;
        platform::VtKeyDecoder bare = freshDecoder(d);
        std::vector<Key> typed;
        platform::decodeKeyBytes(bare, plain, 0, typed);
        check(typed.size() == plain.size());
        for (std::size_t i = 0; i < plain.size(); ++i) {
            const uint8_t b = static_cast<uint8_t>(plain[i]);
            check(typed[i] == Key{KeyName::None, b == d.eraseByte ? uint8_t{8} : b});
        }
    }
    return 0;
}
