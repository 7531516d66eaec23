#pragma once
// Where fields are taken from: the line last typed at a prompt with its read
// position, or the standard input stream when it is not interactive.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pellith::console {

constexpr int kEndMark = -1;

struct InputSource {
    enum class Kind { Line, Stream };
    Kind kind = Kind::Line;
    std::string line;         // the edited line, without the key that ended it
    std::size_t readPos = 0;  // index of the next byte of `line`
};

// The one InputSource of the process; an empty line before the first prompt.
InputSource& inputSource();

// The source becomes this line, read from its start.
void useInputLine(std::string line);
// The source becomes the standard input stream, from wherever it stands.
void useInputStream();

// The next byte (0-255), or kEndMark when the line or the stream is used up.
int takeInputByte();
// Pushes back the byte just taken by takeInputByte, which must have been a byte.
void pushBackInputByte();
// The bytes takeInputByte would give next without a read: the rest of the
// line, or of what the stream's buffer holds. Valid until the next take.
std::string_view inputBytesAtHand();
// Takes that many of them at once.
void takeInputBytes(std::size_t count);

// True once the standard input stream has reported its end.
bool inputStreamEnded();

// How many bytes have been taken from the current source: the read position
// of a line, or the stream bytes taken since the process began (less a byte
// pushed back).
uint64_t inputReadPosition();

// As much as a Linux pipe holds: one read takes whatever a writer has put in.
constexpr std::size_t kInputStreamBufferSize = 64 * 1024;

// Test seam: the stream reads from this file descriptor instead of 0, from its
// current offset, with a fresh buffer of this size (a small one makes every
// few bytes a refill).
void setInputStreamFdForTesting(int fd, std::size_t bufferSize = kInputStreamBufferSize);

}  // namespace pellith::console
