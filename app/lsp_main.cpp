// pellith-lsp: a language server for Pellith, speaking the Language Server
// Protocol over standard input and output. An editor starts it; what it says
// of a program is what pellith-check says, placed in the editor's text.
#include <getopt.h>
#include <signal.h>

#include <string>

#include "app/lsp/json_rpc.h"
#include "app/lsp/server.h"
#include "app/tool_support.h"

namespace {

constexpr const char* kTool = "pellith-lsp";
constexpr const char* kUsage = "Usage: pellith-lsp [OPTION]...";
constexpr const char* kHelp =
    "A language server for Pellith programs: an editor starts it and speaks the Language\n"
    "Server Protocol with it over standard input and output. It publishes pellith-check's\n"
    "warnings as the text changes, and answers hover, definition, references, document\n"
    "symbols, semantic tokens and quick fixes.\n"
    "\n"
    "      --stdio    speak over standard input and output (the only way; accepted for\n"
    "                 the editors that pass it)\n"
    "      --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Exit status: 0 after the protocol's shutdown and exit, 1 when the input ends or\n"
    "exit comes without shutdown, 2 for a usage error.\n";

// The messages JSON-RPC answers to input that is no message.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;

}  // namespace

int main(int argc, char** argv) {
    using namespace pellith;
    static const option kOptions[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'v'},
        {"stdio", no_argument, nullptr, 's'},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    for (int code; (code = getopt_long(argc, argv, ":", kOptions, nullptr)) != -1;)
        if (code != 's') return tools::answerOption(code, argv, kTool, kUsage, kHelp);
    if (optind < argc)
        return tools::usageError(kTool, std::string("unexpected argument '") + argv[optind] + "'",
                                 kUsage);

    // An editor that went away shows as a failed write, not as a signal.
    ::signal(SIGPIPE, SIG_IGN);
    lsp::Server server;
    lsp::MessageReader reader{0, {}, 0, false};
    tools::Sink out{1, {}, false, 0};
    for (std::string body;;) {
        switch (lsp::readMessage(reader, body)) {
            case lsp::ReadResult::Message: lsp::handleMessage(server, body); break;
            case lsp::ReadResult::Malformed:
                lsp::replyError(server, kParseError, "a header without a Content-Length");
                break;
            case lsp::ReadResult::TooLarge:
                lsp::replyError(server, kInvalidRequest, "the message is too large");
                break;
            case lsp::ReadResult::End: return server.shutDown ? 0 : 1;
        }
        // Changes that come in a flood are read once, when the flood stops.
        if (!server.exitStatus && !lsp::inputPending(reader)) lsp::publishDiagnostics(server);
        out.buffer += server.out;
        server.out.clear();
        tools::flush(out);
        if (server.exitStatus) return *server.exitStatus;
        if (out.failed) return 1;
    }
}
