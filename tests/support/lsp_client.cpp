/*
 * Starts a language server on pipes and exchanges JSON-RPC messages with it, each behind a
 * Content-Length header. Outgoing values pass through frame and sendRaw to the server's input;
 * incoming bytes gather in `pending`, from which one whole body at a time is taken, since a read
 * may bring part of a message or several. The functions that wait for a message use up what they
 * pass over, so one skipped while looking for another is not seen again. initializeServer comes
 * before other requests and endServer comes last.
 */
#include "tests/support/lsp_client.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace pellith::harness {
namespace {

// Reads what the server wrote within the time; false when nothing came.
bool readSome(LspClient& c, int timeoutMs) {
    pollfd p{c.server.output, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    char chunk[65536];
    const ssize_t n = ::read(c.server.output, chunk, sizeof chunk);
    if (n <= 0) return false;
    c.pending.append(chunk, static_cast<std::size_t>(n));
    return true;
}

// The body of a whole message at the start of `pending`, taken off it.
std::optional<std::string> takeBody(LspClient& c) {
    const std::size_t end = c.pending.find("\r\n\r\n");
    // Until the blank line after the header has come nothing is taken, and the bytes stay for the
    // next try.
    if (end == std::string::npos) return std::nullopt;
    const std::size_t at = c.pending.find("Content-Length: ");
    if (at == std::string::npos || at > end) return std::nullopt;
    // 16 is the length of "Content-Length: ". In "Content-Length: 52\r\n\r\n" `at` is 0 and `end`
    // is 18, which leaves the two digits.
    const std::size_t length = std::stoul(c.pending.substr(at + 16, end - at - 16));
    // The 4 is the blank line "\r\n\r\n". A body still incomplete leaves `pending` untouched, and
    // the header is read again next time.
    if (c.pending.size() < end + 4 + length) return std::nullopt;
    std::string body = c.pending.substr(end + 4, length);
    c.pending.erase(0, end + 4 + length);
    return body;
}

std::optional<std::string> nextBody(LspClient& c, int timeoutMs) {
    // One deadline for the whole message, so that a server sending it in small pieces cannot
    // stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The buffer is tried before the pipe: one read may have brought two messages, and the
        // second would otherwise wait for output that need not come.
        if (auto body = takeBody(c)) return body;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0 || !readSome(c, static_cast<int>(left))) return std::nullopt;
    }
}

}  // namespace

LspClient startLspServer(const std::string& binary) {
    LspClient c;
    RunOptions options;
    options.binary = binary;
    options.stdinPipe = true;
    options.timeoutSeconds = 120;
    c.server = spawnProgram(".", options);
    return c;
}

void sendRaw(LspClient& c, std::string_view bytes) {
    // A pipe may take only part of the bytes, so the loop goes on with the rest.
    while (!bytes.empty()) {
        const ssize_t n = ::write(c.server.input, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string frame(std::string_view body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

void sendMessage(LspClient& c, const Json& message) {
    sendRaw(c, frame(message.dump()));
}

void notify(LspClient& c, const std::string& method, Json params) {
    sendMessage(c, {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

int request(LspClient& c, const std::string& method, Json params) {
    const int id = c.nextId++;
    sendMessage(
        c, {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
    return id;
}

std::optional<Json> nextMessage(LspClient& c, int timeoutMs) {
    if (auto body = nextBody(c, timeoutMs)) return Json::parse(*body);
    return std::nullopt;
}

std::optional<std::size_t> skipMessage(LspClient& c, int timeoutMs) {
    if (auto body = nextBody(c, timeoutMs)) return body->size();
    return std::nullopt;
}

std::optional<Json> replyTo(LspClient& c, int id, int timeoutMs, std::vector<Json>* before) {
    while (auto m = nextMessage(c, timeoutMs)) {
        // A request from the server carries an id too, which may equal ours; only a message
        // without a method is a reply.
        if (m->contains("id") && !m->contains("method") && (*m)["id"] == id) return m;
        if (before) before->push_back(*m);
    }
    return std::nullopt;
}

std::optional<Json> diagnosticsFor(LspClient& c, const std::string& uri, int timeoutMs) {
    // A reply has no method, so the default "" lets it pass by.
    while (auto m = nextMessage(c, timeoutMs))
        if (m->value("method", "") == "textDocument/publishDiagnostics" &&
            (*m)["params"]["uri"] == uri)
            return (*m)["params"];
    return std::nullopt;
}

Json initializeServer(LspClient& c) {
    const int id =
        request(c, "initialize", {{"processId", nullptr}, {"capabilities", Json::object()}});
    // The protocol wants the reply before `initialized` is sent.
    auto reply = replyTo(c, id);
    notify(c, "initialized", Json::object());
    return reply ? *reply : Json();
}

int endServer(LspClient& c, int timeoutMs) {
    if (c.server.input >= 0) {
        ::close(c.server.input);
        // The closed input is the server's sign to end; -1 keeps finish from closing the
        // descriptor again.
        c.server.input = -1;
    }
    const bool ended = waitForStatus(c.server, timeoutMs);
    // A server that a signal ended gives -1 as well.
    const int status = ended && WIFEXITED(c.server.status) ? WEXITSTATUS(c.server.status) : -1;
    finish(c.server);
    return status;
}

}  // namespace pellith::harness
