// What the language server makes of arbitrary input, which an editor's
// messages are to it: the bytes as a stream of framed messages after an
// initialize (framing, JSON, every method), and the same bytes as a
// document's text, with every answer asked of it. No crash, no undefined
// behaviour; every text position maps to an editor position that maps back
// into the text.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/lsp/features.h"
#include "app/lsp/json_rpc.h"
#include "app/lsp/program_view.h"
#include "app/lsp/server.h"
#include "fuzz/fuzz_support.h"

using namespace pellith;
using pellith::fuzz::check;

namespace {

constexpr int kMostMessages = 256;

void asMessages(std::string_view bytes) {
    std::string stream;
    lsp::appendFramed(stream, R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})");
    stream += bytes;
    const int fd = fuzz::memoryFileHolding(stream);
    check(::lseek(fd, 0, SEEK_SET) == 0);
    lsp::MessageReader reader{fd, {}, 0, false};
    lsp::Server server;
    std::string body;
    for (int n = 0; n < kMostMessages && !server.exitStatus; ++n) {
        const lsp::ReadResult r = lsp::readMessage(reader, body);
        if (r == lsp::ReadResult::End) break;
        if (r == lsp::ReadResult::Message) lsp::handleMessage(server, body);
        server.out.clear();
    }
    lsp::publishDiagnostics(server);
}

void asDocument(std::string_view bytes) {
    const lsp::ProgramView v = lsp::viewProgram(bytes);
    for (uint64_t p = 1; p <= v.text.size(); ++p) {
        const uint64_t back = lsp::textPositionAt(v, lsp::positionOfText(v, p));
        check(back >= 1 && back <= v.text.size());
    }
    lsp::diagnosticsOf(v, "file:///f.pel");
    lsp::semanticTokens(v);
    lsp::documentSymbols(v);
    lsp::codeActions(v, "file:///f.pel", {{0, 0}, {UINT32_MAX, 0}});
    // A few places at the start, where a small input puts its labels and jumps.
    for (uint64_t line = 0; line < v.encoded.lineStart.size() && line < 4; ++line)
        for (uint64_t character = 0; character < 6; ++character) {
            lsp::hoverAt(v, {line, character});
            lsp::definitionAt(v, "file:///f.pel", {line, character});
            lsp::referencesAt(v, "file:///f.pel", {line, character}, true);
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    asMessages(bytes);
    asDocument(bytes);
    return 0;
}
