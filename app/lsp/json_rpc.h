#pragma once
// The base protocol of the Language Server Protocol: messages framed by a
// Content-Length header, read from a file descriptor with bounds on what one
// message may take.

#include <cstddef>
#include <string>
#include <string_view>

namespace pellith::lsp {

// The largest message body read; a longer one is passed over unread.
inline constexpr std::size_t kMaxMessage = 64 * 1024 * 1024;
// The largest header block.
inline constexpr std::size_t kMaxHeader = 16 * 1024;

struct MessageReader {
    int fd = 0;
    std::string buffer;  // bytes read and not yet taken
    std::size_t taken = 0;
    bool ended = false;  // the stream has ended (or failed)
};

enum class ReadResult {
    Message,    // `body` holds the next message's body
    Malformed,  // a header block without a usable Content-Length, passed over
    TooLarge,   // a body over kMaxMessage, passed over
    End,        // the stream ended
};

ReadResult readMessage(MessageReader& reader, std::string& body);

// True when a message (or part of one) waits: bytes read ahead or readable
// at once on the descriptor.
bool inputPending(MessageReader& reader);

// The body with its header, ready to send.
void appendFramed(std::string& out, std::string_view body);

}  // namespace pellith::lsp
