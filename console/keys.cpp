#include "console/keys.h"

#include <deque>
#include <mutex>

#include "console/line_input.h"
#include "platform/tty.h"

namespace pellith::console {
namespace {

struct KeyQueue {
    std::mutex lock;
    std::deque<Key> keys;
};

KeyQueue& queue() {
    static KeyQueue q;
    return q;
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

void pumpKeys() {}

Key waitForKey() {
    for (;;) {
        if (auto k = takeKey()) return *k;
        if (!inputIsInteractive()) return Key{};
        pumpKeys();
        if (keyAvailable()) continue;
        platform::sleepMs(50);
    }
}

void clearKeysForTesting() {
    KeyQueue& q = queue();
    std::lock_guard<std::mutex> guard(q.lock);
    q.keys.clear();
}

}  // namespace pellith::console
