#pragma once
// A language server client for the tests and the benchmark: pellith-lsp
// started on pipes, JSON-RPC messages sent to it and read back.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/process_runner.h"

namespace pellith::harness {

using Json = nlohmann::json;

struct LspClient {
    Spawned server;
    std::string pending;  // bytes read and not yet taken
    int nextId = 1;
};

LspClient startLspServer(const std::string& binary);

// A message body with its Content-Length header.
std::string frame(std::string_view body);

// Sends bytes as they are (a frame of the test's own making).
void sendRaw(LspClient& c, std::string_view bytes);
void sendMessage(LspClient& c, const Json& message);
void notify(LspClient& c, const std::string& method, Json params);
// Sends a request; returns its id.
int request(LspClient& c, const std::string& method, Json params);

// The next message, or nothing after timeoutMs or at the end of the output.
std::optional<Json> nextMessage(LspClient& c, int timeoutMs = 10000);

// The next message's body length, the message passed over unparsed (for a
// benchmark that times the server, not the parse); nothing after timeoutMs.
std::optional<std::size_t> skipMessage(LspClient& c, int timeoutMs = 10000);

// The reply to request `id`; the messages before it are passed over (or
// kept in `before`). Nothing after timeoutMs.
std::optional<Json> replyTo(LspClient& c, int id, int timeoutMs = 10000,
                            std::vector<Json>* before = nullptr);

// The next diagnostics published for `uri`; nothing after timeoutMs.
std::optional<Json> diagnosticsFor(LspClient& c, const std::string& uri, int timeoutMs = 10000);

// initialize and initialized, as an editor begins.
Json initializeServer(LspClient& c);

// Closes the server's input and waits for its exit status (-1 when it did
// not end within the time).
int endServer(LspClient& c, int timeoutMs = 10000);

}  // namespace pellith::harness
