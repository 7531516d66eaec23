#include "console/input_source.h"

#include <cerrno>
#include <utility>
#include <vector>

#include "console/output.h"
#include "platform/files.h"
#include "platform/signals.h"

namespace pellith::console {
namespace {

// The standard input stream, read through a buffer. The byte just taken is
// always still in the buffer, so pushing it back is a step back.
struct InputStream {
    int fd = 0;
    std::vector<unsigned char> buffer = std::vector<unsigned char>(kInputStreamBufferSize);
    std::size_t pos = 0;
    std::size_t end = 0;
    uint64_t consumedBefore = 0;  // stream bytes that came before the buffer's first
    bool ended = false;
};

InputStream& stream() {
    static InputStream s;
    return s;
}

int takeStreamByte() {
    InputStream& s = stream();
    if (s.pos == s.end) {
        if (s.ended) return kEndMark;
        // Whoever writes the answers may be waiting for the question (a
        // co-process, a test harness): what is pending goes out before the
        // read, which may block.
        flushOutput();
        for (;;) {
            // Input that never ends (/dev/zero, an endless pipe) can keep the
            // reader going for ever: a signal is acted on before each read, and
            // one that interrupts a read waiting for input at once.
            if (platform::signalsPending()) platform::serviceSignals();
            long n = platform::readBytes(s.fd, s.buffer.data(), s.buffer.size());
            if (n > 0) {
                s.consumedBefore += s.end;
                s.pos = 0;
                s.end = static_cast<std::size_t>(n);
                break;
            }
            if (n < 0 && errno == EINTR) continue;
            s.ended = true;
            return kEndMark;
        }
    }
    return s.buffer[s.pos++];
}

}  // namespace

InputSource& inputSource() {
    static InputSource source;
    return source;
}

void useInputLine(std::string line) {
    InputSource& src = inputSource();
    src.kind = InputSource::Kind::Line;
    src.line = std::move(line);
    src.readPos = 0;
}

void useInputStream() {
    InputSource& src = inputSource();
    src.kind = InputSource::Kind::Stream;
    src.line.clear();
    src.readPos = 0;
}

int takeInputByte() {
    InputSource& src = inputSource();
    if (src.kind == InputSource::Kind::Stream) return takeStreamByte();
    if (src.readPos >= src.line.size()) return kEndMark;
    return static_cast<unsigned char>(src.line[src.readPos++]);
}

void pushBackInputByte() {
    InputSource& src = inputSource();
    if (src.kind == InputSource::Kind::Stream) {
        if (stream().pos > 0) --stream().pos;
    } else if (src.readPos > 0) {
        --src.readPos;
    }
}

std::string_view inputBytesAtHand() {
    InputSource& src = inputSource();
    if (src.kind == InputSource::Kind::Line) return std::string_view(src.line).substr(src.readPos);
    const InputStream& s = stream();
    return {reinterpret_cast<const char*>(s.buffer.data()) + s.pos, s.end - s.pos};
}

void takeInputBytes(std::size_t count) {
    InputSource& src = inputSource();
    if (src.kind == InputSource::Kind::Line)
        src.readPos += count;
    else
        stream().pos += count;
}

bool inputStreamEnded() {
    return stream().ended && stream().pos == stream().end;
}

uint64_t inputReadPosition() {
    InputSource& src = inputSource();
    if (src.kind == InputSource::Kind::Stream) return stream().consumedBefore + stream().pos;
    return src.readPos;
}

void setInputStreamFdForTesting(int fd, std::size_t bufferSize) {
    InputStream& s = stream();
    s.fd = fd;
    s.buffer.assign(bufferSize > 0 ? bufferSize : 1, 0);
    s.pos = 0;
    s.end = 0;
    s.consumedBefore = 0;
    s.ended = false;
}

}  // namespace pellith::console
