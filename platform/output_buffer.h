#pragma once
// The one output buffer. Everything bound for standard output collects here
// and goes out with one write when input is awaited, before a pause, at exit,
// when the buffer is full and, on a terminal, within about 50 ms of being
// written (a timer), so that text shows before a long computation.
//
// The bytes go to standard output through writeAll (platform/tty.h), which
// knows what to do when nobody takes them; or, for the tools that run a
// program and write its output themselves, into a string (sendOutputTo).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace pellith::platform {

// How soon what is written goes out on a terminal: soon enough that text
// shows before a long computation without seeming late; a program that
// writes all the time pays one write per 50 ms at most.
inline constexpr int kTimelyFlushMs = 50;

struct OutputBuffer {
    // A Linux pipe's capacity: a full buffer goes out in one write that a
    // reader can take whole.
    static constexpr std::size_t kCapacity = 64 * 1024;
    std::size_t used = 0;
    char bytes[kCapacity];
};
extern OutputBuffer gOutputBuffer;

// The cases the inline append leaves: an empty buffer (which arms the
// timer), a full one, and bytes too many to collect.
void bufferOutputSlow(std::string_view bytes);

// Appends to the buffer; sends it when it is full. Inline, because a program
// printing numbers appends a few bytes at a time.
inline void bufferOutput(std::string_view bytes) {
    OutputBuffer& b = gOutputBuffer;
    if (b.used != 0 && bytes.size() <= OutputBuffer::kCapacity - b.used) [[likely]] {
        char* to = b.bytes + b.used;
        const char* from = bytes.data();
        const std::size_t n = bytes.size();
        // Up to 8 bytes as two moves of a fixed size that may overlap: the
        // compiler makes them plain loads and stores, where a loop or a
        // memcpy of n bytes becomes a call.
        if (n >= 4 && n <= 8) {
            uint32_t head, tail;
            std::memcpy(&head, from, 4);
            std::memcpy(&tail, from + n - 4, 4);
            std::memcpy(to, &head, 4);
            std::memcpy(to + n - 4, &tail, 4);
        } else if (n >= 2 && n < 4) {
            uint16_t head, tail;
            std::memcpy(&head, from, 2);
            std::memcpy(&tail, from + n - 2, 2);
            std::memcpy(to, &head, 2);
            std::memcpy(to + n - 2, &tail, 2);
        } else if (n == 1) {
            *to = *from;
        } else {
            std::memcpy(to, from, n);
        }
        b.used += n;
        return;
    }
    bufferOutputSlow(bytes);
}

// Sends what the buffer holds.
void flushBufferedOutput();
// Forgets what the buffer holds: the process ends, and it can go nowhere.
void dropBufferedOutput();

// The timer of the timely flush, the platform's own (platform/posix/tty.cpp,
// platform/web/tty.cpp): armed when the empty buffer takes bytes bound for
// standard output, disarmed when the buffer is sent or its bytes go to a
// sink instead. When it is due, the platform's signal check sends the buffer.
void armFlushTimer();
void disarmFlushTimer();

// From now on what the buffer sends is appended to `sink` instead of going to
// standard output (dropped when sink is null), and no timer is used. What the
// buffer held is dropped.
void sendOutputTo(std::string* sink);
// True once sendOutputTo has been called.
bool outputGoesToSink();

}  // namespace pellith::platform
