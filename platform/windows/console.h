#pragma once
// What the Windows variant's parts share: the console's handles, the modes
// it was found in, and the keys a closing console queues from the thread the
// system reports on.

#include <windows.h>

#include <mutex>
#include <vector>

#include "platform/key.h"

namespace pellith::platform::windows {

struct Console {
    HANDLE input = INVALID_HANDLE_VALUE;
    HANDLE output = INVALID_HANDLE_VALUE;
    bool inputIsConsole = false;
    bool outputIsConsole = false;
    DWORD inputModeFound = 0;
    DWORD outputModeFound = 0;
    bool entered = false;  // the program's modes are set
    bool gone = false;     // the console's input failed for good
    bool resized = false;  // the window changed size since the last look
    // Keys queued by the closing report, and its signal to a wait for keys;
    // the report comes on a thread of its own.
    std::mutex closingLock;
    std::vector<Key> closingKeys;
    HANDLE closingEvent = nullptr;
};

// The one console of the process (the terminal layer starts it).
Console& console();

// Writes the display's bytes on the console: UTF-8 text and the few control
// sequences of platform/vt/sequences.h, carried out by the console API.
void writeToConsole(Console& console, const char* bytes, std::size_t length);

// Sounds the tone of 1000 Hz for 250 ms, and notes when it began.
void soundTone();

}  // namespace pellith::platform::windows
