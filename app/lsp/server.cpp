/*
 * Turns message bodies into state changes and framed replies. handleMessage parses and checks a
 * body, then hands it to request or notification; replies gather in Server::out, which the caller
 * sends and clears. Opening or changing a document only stores its text, drops its view and marks
 * it as unpublished. The costly reading waits until viewOf is asked for it, by a request or by
 * publishDiagnostics, which the caller runs when it chooses.
 */
#include "app/lsp/server.h"

#include <charconv>

#include "app/lsp/features.h"
#include "app/lsp/json_rpc.h"

namespace pellith::lsp {
namespace {

// The error codes of JSON-RPC and the protocol.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kServerNotInitialized = -32002;

void send(Server& s, const Json& message) {
    // By default dump throws on invalid UTF-8; the replace handler writes U+FFFD instead, so the
    // message still goes out.
    appendFramed(s.out, message.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void reply(Server& s, const Json& id, Json result) {
    send(s, {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

// A large program's tokens run to millions of numbers: they are written as
// text, not made into JSON values first.
void replyTokens(Server& s, const Json& id, const std::vector<uint32_t>& data) {
    // dump quotes and escapes a string id, so it can be joined in as text.
    std::string body = R"({"jsonrpc":"2.0","id":)" + id.dump() + R"(,"result":{"data":[)";
    body.reserve(body.size() + data.size() * 3 + 4);
    // The longest uint32_t has 10 digits, so to_chars can't run out of room.
    char number[16];
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i > 0) body += ',';
        const auto [end, error] = std::to_chars(number, number + sizeof number, data[i]);
        body.append(number, end);
    }
    body += "]}}";
    appendFramed(s.out, body);
}

void fail(Server& s, const Json& id, int code, std::string_view message) {
    send(s, {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

// What is offered here must be matched below: semantic tokens in request, the other requests in
// isDocumentRequest and answer. Change 2 is incremental sync, whose ranged edits didChange
// applies.
Json capabilities() {
    return {
        {"positionEncoding", "utf-16"},
        {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
        {"hoverProvider", true},
        {"definitionProvider", true},
        {"referencesProvider", true},
        {"documentSymbolProvider", true},
        {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
        {"semanticTokensProvider", {{"legend", semanticTokensLegend()}, {"full", true}}},
    };
}

// A reading takes several times its text's bytes: past this many bytes of
// text read at once, the other documents' readings are dropped, to be made
// again when they are asked for.
constexpr std::size_t kMostRead = 64 * 1024 * 1024;

// Gives the document's view, reading it if there is none. The reference holds until the view is
// reset, which a call for another document may do, so finish with one view before asking for the
// next.
const ProgramView& viewOf(Server& s, Document& d) {
    if (d.view) return *d.view;
    // This document has no view yet, so its size is counted once. With documents of 16 MiB, three
    // kept views and this one make 64 MiB and stay; four and this one make 80 MiB, and the four
    // are dropped.
    std::size_t read = d.text.size();
    for (const auto& [uri, other] : s.documents)
        if (other.view) read += other.text.size();
    if (read > kMostRead)
        for (auto& [uri, other] : s.documents) other.view.reset();
    // An oversized text is read as an empty program, so requests about it still get an answer.
    d.view = viewProgram(d.text.size() <= kMostAnalysed ? d.text : std::string());
    return *d.view;
}

Json diagnosticsOf(Server& s, Document& d, const std::string& uri) {
    // Tested before viewOf, so that an oversized document reports its size and not the findings of
    // an empty program.
    if (d.text.size() > kMostAnalysed)
        return Json::array({{{"range", {{"start", toJson({0, 0})}, {"end", toJson({0, 0})}}},
                             {"severity", 3},
                             {"source", "pellith-lsp"},
                             {"message", "this document holds " + std::to_string(d.text.size()) +
                                             " bytes: pellith-lsp reads documents of up to " +
                                             std::to_string(kMostAnalysed) + " bytes"}}});
    return diagnosticsOf(viewOf(s, d), uri);
}

void publish(Server& s, const std::string& uri, Json diagnostics, const Json& version) {
    Json params = {{"uri", uri}, {"diagnostics", std::move(diagnostics)}};
    if (!version.is_null()) params["version"] = version;
    send(s, {{"jsonrpc", "2.0"},
             {"method", "textDocument/publishDiagnostics"},
             {"params", std::move(params)}});
}

void didOpen(Server& s, const Json& params) {
    const Json& item = params.at("textDocument");
    const std::string uri = item.at("uri").get<std::string>();
    Document& d = s.documents[uri];
    d.text = item.at("text").get<std::string>();
    d.version = item.value("version", int64_t{0});
    d.view.reset();
    s.unpublished.insert(uri);
}

void didChange(Server& s, const Json& params) {
    const Json& item = params.at("textDocument");
    const std::string uri = item.at("uri").get<std::string>();
    const auto found = s.documents.find(uri);
    if (found == s.documents.end()) return;
    Document& d = found->second;
    // Edits apply in order, each range counting in the text the one before left. A change without
    // a range replaces the whole text.
    for (const Json& change : params.at("contentChanges")) {
        const std::string& text = change.at("text").get_ref<const std::string&>();
        if (change.contains("range"))
            replaceRange(d.text, rangeFrom(change.at("range")), text);
        else
            d.text = text;
    }
    d.version = item.value("version", d.version);
    d.view.reset();
    s.unpublished.insert(uri);
}

void didClose(Server& s, const Json& params) {
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    // Both entries go together: publishDiagnostics looks up each unpublished document with at(),
    // which throws if it is gone. The empty list then clears the diagnostics the editor shows.
    s.documents.erase(uri);
    s.unpublished.erase(uri);
    publish(s, uri, Json::array(), nullptr);
}

// The document a request is about, or nothing when the editor has not
// opened it.
Document* documentOf(Server& s, const Json& params, std::string& uri) {
    uri = params.at("textDocument").at("uri").get<std::string>();
    const auto found = s.documents.find(uri);
    return found == s.documents.end() ? nullptr : &found->second;
}

Json answer(Server& s, const std::string& method, const Json& params) {
    std::string uri;
    Document* d = documentOf(s, params, uri);
    if (d == nullptr) return nullptr;
    const ProgramView& v = viewOf(s, *d);
    if (method == "textDocument/hover") return hoverAt(v, positionFrom(params.at("position")));
    if (method == "textDocument/definition")
        return definitionAt(v, uri, positionFrom(params.at("position")));
    if (method == "textDocument/references")
        return referencesAt(
            v, uri, positionFrom(params.at("position")),
            params.value("context", Json::object()).value("includeDeclaration", false));
    if (method == "textDocument/documentSymbol") return documentSymbols(v);
    // codeAction is the one method left, as isDocumentRequest lets no other through; a method
    // added there needs its own branch above.
    return codeActions(v, uri, rangeFrom(params.at("range")));
}

bool isDocumentRequest(const std::string& method) {
    return method == "textDocument/hover" || method == "textDocument/definition" ||
           method == "textDocument/references" || method == "textDocument/documentSymbol" ||
           method == "textDocument/codeAction";
}

void request(Server& s, const Json& id, const std::string& method, const Json& params) {
    // The order of the tests is the lifecycle: initialize is accepted once, other requests are
    // refused before it, and after shutdown all are refused. Each path sends one reply, or throws
    // on bad params before sending and leaves the error reply to handleMessage.
    if (method == "initialize") {
        if (s.initialized) return fail(s, id, kInvalidRequest, "initialize was sent already");
        s.initialized = true;
        return reply(s, id,
                     {{"capabilities", capabilities()},
                      {"serverInfo", {{"name", "pellith-lsp"}, {"version", PELLITH_VERSION}}}});
    }
    if (!s.initialized) return fail(s, id, kServerNotInitialized, "initialize comes first");
    if (s.shutDown) return fail(s, id, kInvalidRequest, "the server is shutting down");
    if (method == "shutdown") {
        s.shutDown = true;
        return reply(s, id, nullptr);
    }
    if (method == "textDocument/semanticTokens/full") {
        std::string uri;
        Document* d = documentOf(s, params, uri);
        if (d == nullptr) return reply(s, id, nullptr);
        return replyTokens(s, id, semanticTokens(viewOf(s, *d)));
    }
    if (isDocumentRequest(method)) return reply(s, id, answer(s, method, params));
    fail(s, id, kMethodNotFound, "no such method: " + method);
}

void notification(Server& s, const std::string& method, const Json& params) {
    // Tested before the lifecycle, so exit works in any state. Other notifications that come too
    // early or too late are dropped, since they can't be answered.
    if (method == "exit") {
        s.exitStatus = s.shutDown ? 0 : 1;
        return;
    }
    if (!s.initialized || s.shutDown) return;
    if (method == "textDocument/didOpen") return didOpen(s, params);
    if (method == "textDocument/didChange") return didChange(s, params);
    if (method == "textDocument/didClose") return didClose(s, params);
    // Every other notification ($/cancelRequest, initialized, didSave, ...)
    // asks for nothing.
}

}  // namespace

void replyError(Server& s, int code, std::string_view message) {
    fail(s, nullptr, code, message);
}

void handleMessage(Server& s, std::string_view body) {
    // With exceptions off, bad JSON comes back as a discarded value.
    const Json message = Json::parse(body, nullptr, false);
    if (message.is_discarded()) return replyError(s, kParseError, "the message is no JSON");
    // An array, and so a JSON-RPC batch, is refused here too, with a null id.
    if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) {
        // A reply to a request of ours (the server sends none) is passed over.
        if (message.is_object() && !message.contains("method") &&
            (message.contains("result") || message.contains("error")))
            return;
        const Json id = message.is_object() ? message.value("id", Json()) : Json();
        return fail(s, id.is_number() || id.is_string() ? id : Json(), kInvalidRequest,
                    "the message is no request or notification");
    }
    const std::string method = message["method"].get<std::string>();
    const Json params = message.value("params", Json::object());
    const bool isRequest = message.contains("id");
    const Json id = isRequest ? message["id"] : Json();
    // An id of null still marks a request, so it is refused here and doesn't pass as a
    // notification.
    if (isRequest && !id.is_number() && !id.is_string())
        return fail(s, nullptr, kInvalidRequest, "a request's id is a number or a string");
    try {
        if (isRequest)
            request(s, id, method, params);
        else
            notification(s, method, params);
    } catch (const Json::exception& e) {
        // A notification has no id to answer, so its bad params are passed over.
        if (isRequest) fail(s, id, kInvalidParams, std::string("bad params: ") + e.what());
    }
}

void publishDiagnostics(Server& s) {
    // The set holds a document once however often it changed, so only its newest text is read.
    // didClose removes a document from both containers, which keeps at() from failing.
    for (const std::string& uri : s.unpublished) {
        Document& d = s.documents.at(uri);
        publish(s, uri, diagnosticsOf(s, d, uri), d.version);
    }
    s.unpublished.clear();
}

}  // namespace pellith::lsp
