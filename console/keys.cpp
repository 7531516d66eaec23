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

// The keyboard as the main thread reads it.
struct KeyInput {
    bool ended = false;          // the keyboard's input has ended for good
    bool closingQueued = false;  // the closing key has been queued
};

KeyInput& input() {
    static KeyInput in;
    return in;
}

// True when keys are read from the keyboard; false when there is none or the
// queue is all there is.
bool readsKeyboard() {
    return inputMode() == InputMode::Terminal && platform::keyboardPresent();
}

void queueClosingKeyOnce() {
    KeyInput& in = input();
    if (in.closingQueued) return;
    in.closingQueued = true;
    queueKey(closingKey());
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

// Takes the keyboard's pending input into the KeyQueue without waiting.
void pumpKeys() {
    if (!readsKeyboard()) return;
    KeyInput& in = input();
    std::vector<Key> keys;
    if (!platform::takeKeys(keys)) in.ended = true;
    for (const Key& k : keys) queueKey(k);

    bool hungUp = platform::takeHangup();
    if (hungUp || in.ended) queueClosingKeyOnce();
}

// Sends the pending output, then waits at most ms for the keyboard to have
// input (or sleeps, when there is no keyboard to watch).
void waitForKeyInput(int ms) {
    flushOutput();
    if (readsKeyboard() && !input().ended)
        platform::waitForKeys(ms);
    else
        platform::sleepMs(ms);
}

bool keyInputGone() {
    return input().ended || platform::terminalGone();
}

}  // namespace

KeyLook lookForKey(int waitMs) {
    using Outcome = KeyLook::Outcome;
    if (std::optional<Key> k = takeKey()) return {Outcome::Key, *k};
    pumpKeys();
    if (std::optional<Key> k = takeKey()) return {Outcome::Key, *k};
    if (keyInputGone()) return {Outcome::InputGone, {}};
    if (!readsKeyboard()) return {Outcome::NoneCanCome, {}};
    waitForKeyInput(waitMs);
    return {};
}

Key waitForKey() {
    // No key press can ever arrive: only what is queued already.
    if (!inputIsInteractive()) return takeKey().value_or(Key{});
    for (;;) {
        const KeyLook look = lookForKey(kKeyWaitStepMs);
        switch (look.outcome) {
            case KeyLook::Outcome::Key: return look.key;
            case KeyLook::Outcome::InputGone: return closingKey();
            case KeyLook::Outcome::NoneCanCome: return Key{};  // a script's keys have run out
            case KeyLook::Outcome::NothingYet: break;
        }
    }
}

}  // namespace pellith::console
