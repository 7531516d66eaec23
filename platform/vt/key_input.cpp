// The keyboard of a terminal: the bytes it sends, read without blocking and
// decoded into keys (platform/vt/keys.h) with the keys that the terminfo
// entry of $TERM names.
#include "platform/key_input.h"

#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/tty.h"
#include "platform/vt/keys.h"
#include "platform/vt/terminfo_keys.h"

namespace pellith::platform {
namespace {

struct KeyInput {
    bool started = false;
    int fd = -1;
    VtKeyDecoder decoder;
    bool readableButEmpty = false;  // the last look found the fd "readable" with nothing in it
};

KeyInput& input() {
    static KeyInput in;
    if (!in.started) {
        const TerminalInfo& info = startTerminal();
        in.started = true;
        in.fd = info.inputIsTerminal ? info.inputFd : -1;
        in.decoder.eraseByte = terminalEraseByte(in.fd);
        in.decoder.utf8 = localeCodeset() == Codeset::Utf8;
        if (in.fd >= 0) in.decoder.table = terminalKeys().keys;
    }
    return in;
}

void decode(KeyInput& in, std::string_view bytes, std::vector<Key>& keys) {
    decodeKeyBytes(in.decoder, bytes, nowMs(), keys);
}

}  // namespace

bool keyboardPresent() {
    return input().fd >= 0;
}

void takeKeys(std::vector<Key>& keys) {
    KeyInput& in = input();
    if (in.fd < 0) return;

    // What was typed while the terminal was asked for its cursor comes first.
    std::string early = takeEarlyInput();
    if (!early.empty()) decode(in, early, keys);

    in.readableButEmpty = false;
    bool readSomething = false;
    // A terminal whose reads end has gone: readAvailable ends the process.
    while (waitReadable(in.fd, 0)) {
        uint8_t buffer[256];
        long n = readAvailable(in.fd, buffer, sizeof buffer);
        if (n <= 0) {
            in.readableButEmpty = !readSomething;
            break;
        }
        decode(in,
               std::string_view(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n)),
               keys);
        readSomething = true;
    }
    decode(in, {}, keys);  // a lone ESC that has waited long enough becomes Esc
}

void waitForKeys(int ms) {
    KeyInput& in = input();
    if (in.fd >= 0 && !in.readableButEmpty)
        waitReadable(in.fd, ms);
    else
        sleepMs(ms);
}

}  // namespace pellith::platform
