// The keyboard of the Windows console: its input events, read without
// waiting, the key events made into keys (console_keys.h), a change of the
// window's size noted for the display; then the keys a closing report
// queued.
#include "platform/key_input.h"

#include "platform/signals.h"
#include "platform/tty.h"
#include "platform/windows/console.h"
#include "platform/windows/console_keys.h"

namespace pellith::platform {
namespace {

windows::ConsoleKeyEvent eventOf(const KEY_EVENT_RECORD& k) {
    return {k.bKeyDown != 0, k.wRepeatCount, k.wVirtualKeyCode,
            static_cast<char16_t>(k.uChar.UnicodeChar), k.dwControlKeyState};
}

// A console call that failed: the console is gone, unless an interrupt
// cancelled the call (for a tool's last words), which the next look retries.
void failed(windows::Console& c) {
    if (::GetLastError() != ERROR_OPERATION_ABORTED) c.gone = true;
}

}  // namespace

bool keyboardPresent() {
    return startTerminal().inputIsTerminal;
}

void takeKeys(std::vector<Key>& keys) {
    windows::Console& c = windows::console();
    static windows::ConsoleKeyState state;
    while (!c.gone) {
        DWORD waiting = 0;
        if (!::GetNumberOfConsoleInputEvents(c.input, &waiting)) {
            failed(c);
            break;
        }
        if (waiting == 0) break;
        INPUT_RECORD records[64];
        DWORD got = 0;
        if (!::ReadConsoleInputW(c.input, records, 64, &got)) {
            failed(c);
            break;
        }
        for (DWORD i = 0; i < got; ++i) {
            if (records[i].EventType == KEY_EVENT)
                windows::translateKeyEvent(state, eventOf(records[i].Event.KeyEvent), keys);
            else if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT)
                c.resized = true;
        }
    }
    {
        std::lock_guard<std::mutex> guard(c.closingLock);
        keys.insert(keys.end(), c.closingKeys.begin(), c.closingKeys.end());
        c.closingKeys.clear();
    }
    // A console whose input is gone for good: nothing can be typed or shown
    // any more.
    if (c.gone) exitProcess(0);
}

// Every wait for a key acts on an interrupt that asks for a tool's last words.
void waitForKeys(int ms) {
    serviceSignals();
    windows::Console& c = windows::console();
    const HANDLE events[2] = {c.input, c.closingEvent};
    ::WaitForMultipleObjects(2, events, FALSE, static_cast<DWORD>(ms > 0 ? ms : 0));
}

}  // namespace pellith::platform
