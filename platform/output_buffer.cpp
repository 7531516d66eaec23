#include "platform/output_buffer.h"

#include <sys/time.h>

#include "platform/tty.h"

namespace pellith::platform {

OutputBuffer gOutputBuffer;

namespace {

constexpr std::size_t kBufferLimit = OutputBuffer::kCapacity;

struct Destination {
    bool toSink = false;
    std::string* sink = nullptr;
    bool flushing = false;
    bool timerArmed = false;
};

Destination gDestination;

// The timer runs only where someone watches: on a terminal.
void armTimer(Destination& d) {
    if (d.timerArmed || d.toSink || !terminalInfo().outputIsTerminal) return;
    itimerval v{};
    v.it_value.tv_usec = kTimelyFlushMs * 1000;
    ::setitimer(ITIMER_REAL, &v, nullptr);
    d.timerArmed = true;
}

void disarmTimer(Destination& d) {
    if (!d.timerArmed) return;
    itimerval zero{};
    ::setitimer(ITIMER_REAL, &zero, nullptr);
    d.timerArmed = false;
}

void send(const Destination& d, const char* bytes, std::size_t length) {
    if (d.toSink) {
        if (d.sink != nullptr) d.sink->append(bytes, length);
    } else {
        writeAll(terminalInfo().outputFd, bytes, length);
    }
}

}  // namespace

void bufferOutputSlow(std::string_view bytes) {
    Destination& d = gDestination;
    if (bytes.size() > kBufferLimit - gOutputBuffer.used) {
        flushBufferedOutput();
        // A flush under way further up (the process ending inside it) cannot
        // take more: the bytes would land inside what it sends.
        if (d.flushing) return;
        if (bytes.size() >= kBufferLimit) {
            // Too big to collect: it goes out as it is, after what was held.
            send(d, bytes.data(), bytes.size());
            return;
        }
    }
    if (gOutputBuffer.used == 0) armTimer(d);
    std::memcpy(gOutputBuffer.bytes + gOutputBuffer.used, bytes.data(), bytes.size());
    gOutputBuffer.used += bytes.size();
    // A long run of output looks at the signals whenever the buffer fills.
    // On a terminal only those that end the process act here: a suspend in
    // the middle of a write would leave the rest of it drawn on a screen the
    // shell has written over.
    if (terminalInfo().outputIsTerminal)
        serviceEndingSignals();
    else
        serviceSignals();
}

void flushBufferedOutput() {
    Destination& d = gDestination;
    if (d.flushing || gOutputBuffer.used == 0) return;
    d.flushing = true;
    disarmTimer(d);
    send(d, gOutputBuffer.bytes, gOutputBuffer.used);
    gOutputBuffer.used = 0;
    d.flushing = false;
}

void dropBufferedOutput() {
    gOutputBuffer.used = 0;
}

void flushTimelyOutput() {
    gDestination.timerArmed = false;  // it has fired
    flushBufferedOutput();
}

void sendOutputTo(std::string* sink) {
    Destination& d = gDestination;
    gOutputBuffer.used = 0;
    disarmTimer(d);
    d.toSink = true;
    d.sink = sink;
}

bool outputGoesToSink() {
    return gDestination.toSink;
}

}  // namespace pellith::platform
