/*
 * Cuts a byte stream into bodies framed by Content-Length, and frames bodies to send. Bytes read
 * ahead stay in the reader's buffer between calls, with `taken` marking where the unread part
 * begins; readMore appends to the buffer and drops what was taken. readMessage looks for a header
 * block, picks out the length, then gathers the body or skips it. inputPending lets a caller hold
 * back work while more input waits.
 */
#include "app/lsp/json_rpc.h"

#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace pellith::lsp {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

std::size_t available(const MessageReader& r) {
    return r.buffer.size() - r.taken;
}

// Reads more bytes onto the buffer; false at the end of the stream.
bool readMore(MessageReader& r) {
    if (r.ended) return false;
    // Taken bytes are dropped only when nothing else is left or at least kChunk of them have
    // gathered, so erase doesn't move the rest for every small message. Views into the buffer
    // don't outlive this call.
    if (r.taken > 0 && r.taken == r.buffer.size()) {
        r.buffer.clear();
        r.taken = 0;
    } else if (r.taken >= kChunk) {
        r.buffer.erase(0, r.taken);
        r.taken = 0;
    }
    char chunk[kChunk];
    for (;;) {
        const ssize_t n = ::read(r.fd, chunk, sizeof chunk);
        if (n > 0) {
            r.buffer.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        r.ended = true;
        return false;
    }
}

// Passes over `count` bytes, read or still to come, keeping none of them.
void skip(MessageReader& r, std::size_t count) {
    for (;;) {
        // Taking each piece before reading the next lets readMore discard it, so a huge body
        // doesn't gather in the buffer.
        const std::size_t here = std::min(count, available(r));
        r.taken += here;
        count -= here;
        if (count == 0 || !readMore(r)) return;
    }
}

// The value of a "Content-Length: N" line, or npos.
std::size_t contentLength(std::string_view line) {
    constexpr std::string_view kName = "content-length:";
    if (line.size() < kName.size() || strncasecmp(line.data(), kName.data(), kName.size()) != 0)
        return std::string_view::npos;
    std::string_view value = line.substr(kName.size());
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    std::size_t n = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    // The whole value must be digits: "12x" stops early and a number too large for size_t gives an
    // error, and both count as no length.
    if (error != std::errc() || end != value.data() + value.size() || value.empty())
        return std::string_view::npos;
    return n;
}

}  // namespace

ReadResult readMessage(MessageReader& r, std::string& body) {
    // The header block: lines ended by CR LF, up to an empty one.
    std::size_t end;
    for (;;) {
        const std::string_view pending(r.buffer.data() + r.taken, available(r));
        end = pending.find("\r\n\r\n");
        if (end != std::string_view::npos) break;
        if (available(r) > kMaxHeader) {
            // No end of a header in sight: pass over what came, keeping the
            // last bytes, which may begin the next header.
            r.taken = r.buffer.size() - 3;
            return ReadResult::Malformed;
        }
        // A stream that ends inside a header gives Malformed once; with those bytes taken, the
        // next call returns End.
        if (!readMore(r)) {
            if (available(r) == 0) return ReadResult::End;
            r.taken = r.buffer.size();
            return ReadResult::Malformed;
        }
    }
    const std::string_view header(r.buffer.data() + r.taken, end);
    r.taken += end + 4;
    std::size_t length = std::string_view::npos;
    // The last line has no CR LF: it ends at header.size(), and `from` then passes the size and
    // ends the loop. Of several valid lengths the last one counts.
    for (std::size_t from = 0; from <= header.size();) {
        std::size_t to = header.find("\r\n", from);
        if (to == std::string_view::npos) to = header.size();
        if (const std::size_t n = contentLength(header.substr(from, to - from));
            n != std::string_view::npos)
            length = n;
        from = to + 2;
    }
    if (length == std::string_view::npos) return ReadResult::Malformed;
    if (length > kMaxMessage) {
        skip(r, length);
        return ReadResult::TooLarge;
    }
    while (available(r) < length)
        if (!readMore(r)) return ReadResult::End;
    body.assign(r.buffer, r.taken, length);
    r.taken += length;
    return ReadResult::Message;
}

bool inputPending(MessageReader& r) {
    if (available(r) > 0) return true;
    if (r.ended) return false;
    // The zero timeout makes poll return at once.
    pollfd p{r.fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

void appendFramed(std::string& out, std::string_view body) {
    out += "Content-Length: ";
    out += std::to_string(body.size());
    out += "\r\n\r\n";
    out += body;
}

}  // namespace pellith::lsp
