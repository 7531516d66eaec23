#include "console/keys.h"

#include <deque>
#include <mutex>
#include <vector>

#include "console/input_mode.h"
#include "console/output.h"
#include "platform/key_input.h"
#include "platform/tty.h"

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

// True when keys are read from the keyboard; false when there is none or the
// queue is all there is.
bool readsKeyboard() {
    return inputMode() == InputMode::Terminal && platform::keyboardPresent();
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

// Takes the keyboard's pending input into the KeyQueue without waiting. A
// terminal that has gone ends the process (platform/tty.h).
void pumpKeys() {
    if (!readsKeyboard()) return;
    std::vector<Key> keys;
    platform::takeKeys(keys);
    for (const Key& k : keys) queueKey(k);
}

// Sends the pending output, then waits at most ms for the keyboard to have
// input (or sleeps, when there is no keyboard to watch).
void waitForKeyInput(int ms) {
    flushOutput();
    if (readsKeyboard())
        platform::waitForKeys(ms);
    else
        platform::sleepMs(ms);
}

}  // namespace

KeyLook lookForKey(int waitMs) {
    using Outcome = KeyLook::Outcome;
    if (std::optional<Key> k = takeKey()) return {Outcome::Key, *k};
    if (readsKeyboard()) platform::enterKeyModes();
    pumpKeys();
    if (std::optional<Key> k = takeKey()) return {Outcome::Key, *k};
    if (!readsKeyboard()) return {Outcome::NoneCanCome, {}};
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
