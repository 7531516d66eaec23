#pragma once
// The language server's state and its answer to each message: the
// documents the editor has open, the lifecycle of initialize, shutdown and
// exit, and the messages to send.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/lsp/program_view.h"

namespace pellith::lsp {

// Documents larger than this are kept but not read: one diagnostic says so.
inline constexpr std::size_t kMostAnalysed = 16 * 1024 * 1024;

struct Document {
    std::string text;  // UTF-8, as the editor has it
    int64_t version = 0;
    std::optional<ProgramView> view;  // nothing until read, and after each change
};

struct Server {
    bool initialized = false;
    bool shutDown = false;
    std::optional<int> exitStatus;  // set by the exit notification
    std::map<std::string, Document> documents;
    std::set<std::string> unpublished;  // documents changed since their diagnostics went out
    std::string out;                    // framed messages to send
};

// Answers one message body.
void handleMessage(Server& server, std::string_view body);

// The protocol's error reply to something that was no message (id null).
void replyError(Server& server, int code, std::string_view message);

// Reads the documents that changed and sends their diagnostics.
void publishDiagnostics(Server& server);

}  // namespace pellith::lsp
