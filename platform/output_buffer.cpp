#include "platform/output_buffer.h"

#include "platform/tty.h"

namespace pellith::platform {

OutputBuffer gOutputBuffer;

namespace {

constexpr std::size_t kBufferLimit = OutputBuffer::kCapacity;

struct Destination {
    bool toSink = false;
    std::string* sink = nullptr;
    bool flushing = false;
};

Destination gDestination;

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
    if (gOutputBuffer.used == 0 && !d.toSink) armFlushTimer();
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
    disarmFlushTimer();
    send(d, gOutputBuffer.bytes, gOutputBuffer.used);
    gOutputBuffer.used = 0;
    d.flushing = false;
}

void dropBufferedOutput() {
    gOutputBuffer.used = 0;
}

void sendOutputTo(std::string* sink) {
    Destination& d = gDestination;
    gOutputBuffer.used = 0;
    disarmFlushTimer();
    d.toSink = true;
    d.sink = sink;
}

bool outputGoesToSink() {
    return gDestination.toSink;
}

}  // namespace pellith::platform
