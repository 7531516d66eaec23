#include "console/output.h"

#include <cstdlib>

#include "platform/tty.h"

namespace pellith::console {
namespace {

constexpr std::size_t kFlushAt = 64 * 1024;

struct Output {
    bool started = false;
    bool terminal = false;
    std::string buffer;
    std::string* testSink = nullptr;
};

Output& out() {
    static Output o;
    return o;
}

void flushAtExit() {
    flushOutput();
}

Output& started() {
    Output& o = out();
    if (!o.started) {
        o.started = true;
        o.buffer.reserve(kFlushAt * 2);
        if (o.testSink == nullptr) {
            const platform::TerminalInfo& info = platform::startTerminal();
            o.terminal = info.outputIsTerminal;
            std::atexit(flushAtExit);
        }
    }
    return o;
}

void append(std::string_view bytes) {
    Output& o = started();
    o.buffer.append(bytes);
    if (o.buffer.size() >= kFlushAt) flushOutput();
}

}  // namespace

void writeText(std::string_view text) {
    if (text.empty()) return;
    append(text);
}

void writeEachByte(std::string_view text) {
    append(text);
}

void writeNewline() {
    append("\r\n");
}

void writeUnsigned(uint16_t value) {
    char digits[5];
    int n = 0;
    do {
        digits[4 - n++] = static_cast<char>('0' + value % 10);
        value = static_cast<uint16_t>(value / 10);
    } while (value != 0);
    append(std::string_view(digits + 5 - n, static_cast<std::size_t>(n)));
}

std::string byteText(uint16_t value) {
    return std::string(1, static_cast<char>(value & 0xFF));
}

void settleWrap() {
    started();
}
void clearScreen() {
    started();
}
ScreenPosition cursorPosition() {
    started();
    return {};
}
void moveCursor(int, int) {
    started();
}

void beep() {
    flushOutput();
    platform::sleepMs(250);
}

int screenWidth() {
    return 80;
}
int screenHeight() {
    return 25;
}
bool outputIsTerminal() {
    return started().terminal;
}

void flushOutput() {
    Output& o = out();
    if (o.buffer.empty()) return;
    if (o.testSink != nullptr)
        o.testSink->append(o.buffer);
    else
        platform::writeAll(1, o.buffer.data(), o.buffer.size());
    o.buffer.clear();
}

void attachStreamForTesting(std::string* sink) {
    Output& o = out();
    flushOutput();
    o.started = true;
    o.terminal = false;
    o.testSink = sink;
}

void attachScreenForTesting(int, int, int, int, std::string*) {}
std::string screenRowForTesting(int) {
    return {};
}
bool wrapPendingForTesting() {
    return false;
}
int tonesForTesting() {
    return 0;
}

}  // namespace pellith::console
