#include "console/keys.h"

#include <deque>
#include <mutex>
#include <vector>

#include "console/input_mode.h"
#include "console/output.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/tty.h"
#include "platform/vt/keys.h"
#include "platform/vt/terminfo_keys.h"

namespace pellith::console {
namespace {

// The queue is shared with whatever reports a closing console, hence the lock.
struct KeyQueue {
    std::mutex lock;
    std::deque<Key> keys;
};

KeyQueue& queue() {
    static KeyQueue q;
    return q;
}

// The terminal's input as the main thread reads it.
struct KeyInput {
    bool started = false;
    int fd = -1;
    platform::VtKeyDecoder decoder;
    bool readableButEmpty = false;  // the last look found the fd "readable" with nothing in it
};

KeyInput& input() {
    static KeyInput in;
    return in;
}

// The terminal's fd when keys are read from it; -1 when there is none or the
// queue is all there is.
int terminalFd() {
    if (inputMode() != InputMode::Terminal) return -1;
    KeyInput& in = input();
    if (!in.started) {
        const platform::TerminalInfo& info = platform::startTerminal();
        in.started = true;
        in.fd = info.inputIsTerminal ? info.inputFd : -1;
        in.decoder.eraseByte = platform::terminalEraseByte(in.fd);
        in.decoder.utf8 = platform::localeCodeset() == platform::Codeset::Utf8;
        if (in.fd >= 0) in.decoder.table = platform::terminalKeys().keys;
    }
    return in.fd;
}

void decode(std::string_view bytes) {
    std::vector<Key> keys;
    platform::decodeKeyBytes(input().decoder, bytes, platform::nowMs(), keys);
    for (const Key& k : keys) queueKey(k);
}

}  // namespace

void queueKey(Key key) {
    KeyQueue& q = queue();
    std::lock_guard<std::mutex> guard(q.lock);
    if (q.keys.size() >= static_cast<std::size_t>(kKeyQueueCapacity)) q.keys.pop_front();
    q.keys.push_back(key);
}

bool keyAvailable() {
    KeyQueue& q = queue();
    std::lock_guard<std::mutex> guard(q.lock);
    return !q.keys.empty();
}

std::optional<Key> takeKey() {
    KeyQueue& q = queue();
    std::lock_guard<std::mutex> guard(q.lock);
    if (q.keys.empty()) return std::nullopt;
    Key k = q.keys.front();
    q.keys.pop_front();
    return k;
}

namespace {

// Takes the terminal's pending input into the KeyQueue without waiting. A
// terminal that has gone ends the process (platform/tty.h).
void pumpKeys() {
    int fd = terminalFd();
    if (fd < 0) return;
    KeyInput& in = input();

    // What was typed while the terminal was asked for its cursor comes first.
    std::string early = platform::takeEarlyInput();
    if (!early.empty()) decode(early);

    in.readableButEmpty = false;
    bool readSomething = false;
    while (platform::waitReadable(fd, 0)) {
        uint8_t buffer[256];
        long n = platform::readAvailable(fd, buffer, sizeof buffer);
        if (n <= 0) {
            in.readableButEmpty = !readSomething;
            break;
        }
        decode(
            std::string_view(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n)));
        readSomething = true;
    }
    decode({});  // a lone ESC that has waited long enough becomes Esc
}

// Sends the pending output, then waits at most ms for the terminal to have
// input (or sleeps, when there is no terminal to watch).
void waitForKeyInput(int ms) {
    flushOutput();
    int fd = terminalFd();
    if (fd >= 0 && !input().readableButEmpty)
        platform::waitReadable(fd, ms);
    else
        platform::sleepMs(ms);
}

}  // namespace

KeyLook lookForKey(int waitMs) {
    using Outcome = KeyLook::Outcome;
    if (std::optional<Key> k = takeKey()) return {Outcome::Key, *k};
    if (terminalFd() >= 0) platform::enterKeyModes();
    pumpKeys();
    if (std::optional<Key> k = takeKey()) return {Outcome::Key, *k};
    if (terminalFd() < 0) return {Outcome::NoneCanCome, {}};
    waitForKeyInput(waitMs);
    return {};
}

void endKeyReading() {
    platform::leaveKeyModes();
}

Key waitForKey() {
    // No key press can ever arrive: only what is queued already.
    if (!inputIsInteractive()) return takeKey().value_or(Key{});
    platform::keyWaitBegins();
    for (;;) {
        const KeyLook look = lookForKey(kKeyWaitStepMs);
        if (look.outcome == KeyLook::Outcome::NothingYet) continue;
        endKeyReading();
        // Without a key, a script's keys have run out.
        return look.outcome == KeyLook::Outcome::Key ? look.key : Key{};
    }
}

}  // namespace pellith::console
