// The screen model under arbitrary writes, cursor moves, marks, clears,
// resizes and screen sizes from 1 x 1 to 300 x 100: the cursor always stays
// on the screen, a wrap is pending only on the last cell of the bottom row,
// the mark is on the screen or above it, and what is sent to the terminal
// holds no control byte but those of the program's own sequences (CUP, ED,
// LF, BEL), whatever bytes were written.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/output.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_support.h"
#include "platform/cp932.h"
#include "tests/support/console_fixture.h"

namespace {

namespace console = pellith::console;
namespace harness = pellith::harness;
namespace platform = pellith::platform;

using pellith::fuzz::check;
using pellith::fuzz::Input;

void checkCursor() {
    const int width = console::screenWidth();
    const int height = console::screenHeight();
    const console::ScreenPosition p = console::cursorPosition();
    check(p.row >= 1 && p.row <= height && p.column >= 1 && p.column <= width);
    if (harness::wrapPending()) check(p.row == height && p.column == width);
    const console::ScreenPosition mark = console::markedCell();
    check(mark.row <= height);
}

// Only CUP (ESC [ n ; n H), ED (ESC [ 2 J), CR, BS, LF and BEL control the terminal;
// in a UTF-8 locale every other byte is part of a valid character that is
// neither a C0 nor a C1 control.
void checkSent(const std::string& sent, bool utf8) {
    for (std::size_t i = 0; i < sent.size();) {
        const uint8_t b = static_cast<uint8_t>(sent[i]);
        if (b == 0x1B) {
            check(i + 1 < sent.size() && sent[i + 1] == '[');
            std::size_t j = i + 2;
            while (j < sent.size() && ((sent[j] >= '0' && sent[j] <= '9') || sent[j] == ';')) ++j;
            check(j < sent.size() && (sent[j] == 'H' || (sent[j] == 'J' && j == i + 3)));
            i = j + 1;
        } else if (b == '\n' || b == '\a' || b == '\r' || b == '\b') {
            ++i;
        } else if (b < 0x20 || b == 0x7F) {
            check(false);
        } else if (b < 0x80 || !utf8) {
            ++i;
        } else {
            const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            check(b >= 0xC2 && b <= 0xF4 && i + length <= sent.size());
            for (int k = 1; k < length; ++k)
                check((static_cast<uint8_t>(sent[i + k]) & 0xC0) == 0x80);
            check(!(b == 0xC2 && static_cast<uint8_t>(sent[i + 1]) < 0xA0));  // C1
            i += static_cast<std::size_t>(length);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::setlocale(LC_ALL, "C.UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Input in{data, size};
    const int width = 1 + (in.byte() | in.byte() << 8) % 300;
    const int height = 1 + in.byte() % 100;
    const int row = 1 + in.byte() % height;
    const int column = 1 + (in.byte() | in.byte() << 8) % width;
    std::string sent;
    harness::attachScreen(width, height, row, column, &sent);
    const uint8_t codeset = in.byte() % 3;
    const bool utf8 = codeset == 0;
    harness::useCodeset(utf8           ? platform::Codeset::Utf8
                        : codeset == 1 ? platform::Codeset::Cp932
                                       : platform::Codeset::Other);
    checkCursor();
    while (!in.done()) {
        const int w = console::screenWidth();
        const int h = console::screenHeight();
        switch (in.byte() % 11) {
            case 0:
            case 1: console::writeText(in.bytes(in.byte() % 64)); break;
            case 2: console::writeEachByte(in.bytes(in.byte() % 16)); break;
            case 3: console::writeNewline(); break;
            case 4:
                console::writeUnsigned(static_cast<uint16_t>(in.byte() | in.byte() << 8));
                break;
            case 5: console::settleWrap(); break;
            case 6:
                if (in.byte() % 8 == 0) console::clearScreen();
                break;
            case 7: console::moveCursor(in.byte() % (h + 3) - 1, in.byte() % (w + 3) - 1); break;
            case 8:
                harness::resizeTerminal(1 + (in.byte() | in.byte() << 8) % 300, 1 + in.byte() % 100,
                                        in.byte() % 110);
                break;
            case 9: console::beep(); break;
            case 10: console::markCursorCell(); break;
        }
        checkCursor();
    }
    console::flushOutput();
    checkSent(sent, utf8);
    return 0;
}
