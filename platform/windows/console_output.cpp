// The display's bytes on the Windows console. The display speaks the few
// sequences of platform/vt/sequences.h; here they become console calls, so
// that any console shows them, whether or not it knows escape sequences:
//   text (UTF-8)       WriteConsoleW, which moves the cursor; CR, LF and BS
//                      act as the console's processed output has them
//   ESC [ row ; col H  SetConsoleCursorPosition in the visible window
//   ESC [ 2 J          the window's cells blanked in the current colours
//   BEL                the tone (Beep)
// Anything else that starts with ESC is read to its end and dropped. A
// sequence or character cut by the end of one write is finished by the next.
#include <string>

#include "platform/utf8.h"
#include "platform/windows/console.h"

namespace pellith::platform::windows {
namespace {

struct Writer {
    std::string pending;  // an escape sequence or UTF-8 character not yet whole
    std::wstring text;    // text to write before the next control
};

Writer& writer() {
    static Writer w;
    return w;
}

void writeText(Console& c, Writer& w) {
    const wchar_t* data = w.text.data();
    std::size_t left = w.text.size();
    while (left > 0) {
        DWORD written = 0;
        if (!::WriteConsoleW(c.output, data, static_cast<DWORD>(left), &written, nullptr) ||
            written == 0)
            break;  // a console that refuses the text drops it
        data += written;
        left -= written;
    }
    w.text.clear();
}

bool windowOf(const Console& c, CONSOLE_SCREEN_BUFFER_INFO& info) {
    return ::GetConsoleScreenBufferInfo(c.output, &info) != 0;
}

void moveCursor(Console& c, int row, int column) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!windowOf(c, info)) return;
    COORD at{static_cast<SHORT>(info.srWindow.Left + column - 1),
             static_cast<SHORT>(info.srWindow.Top + row - 1)};
    ::SetConsoleCursorPosition(c.output, at);
}

void eraseWindow(Console& c) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!windowOf(c, info)) return;
    const SHORT width = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
    for (SHORT y = info.srWindow.Top; y <= info.srWindow.Bottom; ++y) {
        DWORD done = 0;
        const COORD from{info.srWindow.Left, y};
        ::FillConsoleOutputCharacterW(c.output, L' ', static_cast<DWORD>(width), from, &done);
        ::FillConsoleOutputAttribute(c.output, info.wAttributes, static_cast<DWORD>(width), from,
                                     &done);
    }
}

// The numbers of a CSI sequence's parameters ("12;40"), 0 where one is empty.
std::vector<int> parameters(std::string_view p) {
    std::vector<int> numbers{0};
    for (char ch : p) {
        if (ch == ';')
            numbers.push_back(0);
        else if (ch >= '0' && ch <= '9' && numbers.back() < 100000)
            numbers.back() = numbers.back() * 10 + (ch - '0');
    }
    return numbers;
}

void actOnSequence(Console& c, std::string_view sequence) {
    if (sequence.size() < 3 || sequence[1] != '[') return;
    const char final = sequence.back();
    const std::string_view p = sequence.substr(2, sequence.size() - 3);
    if (!p.empty() && p[0] == '?') return;  // private modes: the console's own are set apart
    const std::vector<int> n = parameters(p);
    if (final == 'H') {
        moveCursor(c, n[0] > 0 ? n[0] : 1, n.size() > 1 && n[1] > 0 ? n[1] : 1);
    } else if (final == 'J' && n[0] == 2) {
        eraseWindow(c);
    }
}

// How long the escape sequence at the start of `bytes` is; 0 when it is not
// whole yet.
std::size_t sequenceLength(std::string_view bytes) {
    if (bytes.size() < 2) return 0;
    if (bytes[1] != '[') return 2;  // ESC and one byte (ESC =, ESC >)
    for (std::size_t i = 2; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x40 && b <= 0x7E) return i + 1;
    }
    return 0;
}

}  // namespace

void writeToConsole(Console& c, const char* bytes, std::size_t length) {
    Writer& w = writer();
    std::string data = std::move(w.pending);
    w.pending.clear();
    data.append(bytes, length);
    const std::string_view all(data);
    std::size_t i = 0;
    while (i < all.size()) {
        const unsigned char b = static_cast<unsigned char>(all[i]);
        if (b == 0x1B) {
            const std::size_t n = sequenceLength(all.substr(i));
            if (n == 0) break;  // the rest comes with the next write
            writeText(c, w);
            actOnSequence(c, all.substr(i, n));
            i += n;
        } else if (b == 0x07) {
            writeText(c, w);
            soundTone();
            ++i;
        } else {
            const std::size_t start = i;
            std::optional<char32_t> cp = nextUtf8(all, i);
            if (!cp) {
                if (b >= 0xC2 && b <= 0xF4 && all.size() - start < 4) break;  // cut: wait
                cp = 0xFFFD;
                i = start + 1;
            }
            if (*cp >= 0x10000) {
                w.text += static_cast<wchar_t>(0xD800 + ((*cp - 0x10000) >> 10));
                w.text += static_cast<wchar_t>(0xDC00 + ((*cp - 0x10000) & 0x3FF));
            } else {
                w.text += static_cast<wchar_t>(*cp);
            }
        }
    }
    w.pending.assign(all.substr(i));
    writeText(c, w);
}

}  // namespace pellith::platform::windows
