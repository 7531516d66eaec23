// A test program that drives console output from its arguments, one
// operation per argument, so that tests can watch the output on a real
// (pseudo-)terminal or in a redirected stream:
//
//   text:BYTES    writeText          each:BYTES   writeEachByte
//   newline       writeNewline       number:N     writeUnsigned
//   clear         clearScreen        settle       settleWrap
//   move:R,C      moveCursor         beep         beep
//   where         writes "R,C" of cursorPosition
//   size          writes "WxH" of the screen
//   flush         flushOutput
//   key           waits for a key (any byte typed), in the keys' modes
//   echo-key      waits for a key and writes its byte
//   idle          waits for ever in the keys' modes, as the closing key wait does
//   spin          loops for ever, servicing signals as the interpreter's jumps do
//   flood:BYTES   writeText of BYTES for ever, servicing signals the same way
//   signal:N      raises signal N (a handled one stays pending: nothing services it)
//   abort         std::abort()
//   throw         throws an exception that nothing catches
//   exhaust       asks for more memory than there is
//
// BYTES takes the escapes \\ \a \b \t \n \r \e \xHH. A hang-up, or a terminal
// that is gone, ends the program by SIGHUP whatever it does.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/output.h"
#include "platform/tty.h"

namespace {

namespace console = pellith::console;
namespace platform = pellith::platform;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string unescape(std::string_view s) {
    std::string bytes;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            bytes += s[i];
            continue;
        }
        char e = s[++i];
        switch (e) {
            case 'a': bytes += '\a'; break;
            case 'b': bytes += '\b'; break;
            case 't': bytes += '\t'; break;
            case 'n': bytes += '\n'; break;
            case 'r': bytes += '\r'; break;
            case 'e': bytes += '\x1b'; break;
            case 'x':
                if (i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
                    bytes += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
                    i += 2;
                }
                break;
            default: bytes += e; break;
        }
    }
    return bytes;
}

// One byte typed at the terminal; the program ends when none can come.
char waitForKey() {
    console::flushOutput();
    const platform::TerminalInfo& info = platform::startTerminal();
    if (!info.inputIsTerminal) platform::exitProcess(0);
    platform::enterKeyModes();
    for (;;) {
        std::string early = platform::takeEarlyInput();
        if (!early.empty()) return early[0];
        if (!platform::waitReadable(info.inputFd, 100)) continue;
        uint8_t byte;
        long n = platform::readAvailable(info.inputFd, &byte, 1);
        if (n == 1) return static_cast<char>(byte);
    }
}

[[noreturn]] void idle() {
    console::flushOutput();
    platform::enterKeyModes();
    for (;;) platform::sleepMs(50);
}

// Like a program that loops for ever without waiting for input: nothing here
// flushes, and only the signals are seen to.
[[noreturn]] void spin() {
    for (;;)
        if (platform::signalsPending()) platform::serviceSignals();
}

[[noreturn]] void flood(const std::string& bytes) {
    for (;;) {
        console::writeText(bytes);
        if (platform::signalsPending()) platform::serviceSignals();
    }
}

void run(std::string_view op) {
    const std::size_t colon = op.find(':');
    const std::string_view name = op.substr(0, colon);
    const std::string_view arg = colon == std::string_view::npos ? "" : op.substr(colon + 1);
    if (name == "text") {
        console::writeText(unescape(arg));
    } else if (name == "each") {
        console::writeEachByte(unescape(arg));
    } else if (name == "newline") {
        console::writeNewline();
    } else if (name == "number") {
        console::writeUnsigned(static_cast<uint16_t>(std::atoi(std::string(arg).c_str())));
    } else if (name == "clear") {
        console::clearScreen();
    } else if (name == "settle") {
        console::settleWrap();
    } else if (name == "move") {
        int row = 0, column = 0;
        std::sscanf(std::string(arg).c_str(), "%d,%d", &row, &column);
        console::moveCursor(row, column);
    } else if (name == "beep") {
        console::beep();
    } else if (name == "where") {
        console::ScreenPosition p = console::cursorPosition();
        console::writeText(std::to_string(p.row) + "," + std::to_string(p.column));
    } else if (name == "size") {
        console::writeText(std::to_string(console::screenWidth()) + "x" +
                           std::to_string(console::screenHeight()));
    } else if (name == "flush") {
        console::flushOutput();
    } else if (name == "key") {
        waitForKey();
    } else if (name == "echo-key") {
        console::writeText(std::string(1, waitForKey()));
    } else if (name == "idle") {
        idle();
    } else if (name == "spin") {
        spin();
    } else if (name == "flood") {
        flood(unescape(arg));
    } else if (name == "signal") {
        std::raise(std::atoi(std::string(arg).c_str()));
    } else if (name == "abort") {
        std::abort();
    } else if (name == "throw") {
        throw std::runtime_error("nothing catches this");
    } else if (name == "exhaust") {
        // More than any address space holds, yet a size an allocator accepts to try.
        std::vector<char> huge(std::size_t{1} << 50);
        console::writeText(std::string_view(huge.data(), 1));
    } else {
        std::fprintf(stderr, "unknown operation: %.*s\n", static_cast<int>(op.size()), op.data());
        std::exit(2);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    for (int i = 1; i < argc; ++i) run(argv[i]);
    return 0;
}
