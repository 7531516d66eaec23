// pellith-lsp through JSON-RPC, as an editor speaks to it: the lifecycle,
// every request it answers, positions in Japanese text, and input that is no
// message, after which it goes on.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/lsp_client.h"
#include "tests/support/tool_runner.h"

namespace pellith::harness {
namespace {

// Drives the language server as a child process: a test sends framed JSON-RPC through the client
// c_ and checks the replies and the diagnostics that come back. The fixture starts one server for
// each test; open does the handshake and hands over a document, ask sends a request and waits for
// its reply, and end closes the server and gives its exit status. Requests other than initialize
// are refused before the handshake, so a test calls open or initializeServer first, and not both,
// since a second initialize is an error.
const std::string kServer = PELLITH_LSP_BINARY;
// The text travels inside didOpen, so no file needs to exist at this place.
const std::string kUri = "file:///work/t.pel";

// Lines and characters count from 0, and characters are UTF-16 units, as the server announces in
// its capabilities.
Json position(int line, int character) {
    return {{"line", line}, {"character", character}};
}

// Stays on one line, and the end is the first character after the range: range(0, 3, 4) covers one
// character, range(0, 3, 3) is a cursor between two.
Json range(int line, int from, int to) {
    return {{"start", position(line, from)}, {"end", position(line, to)}};
}

// The params that hover and definition share. Braced pairs that start with a string become the
// members of an object.
Json at(int line, int character) {
    return {{"textDocument", {{"uri", kUri}}}, {"position", position(line, character)}};
}

// ended_ tells TearDown that the test has already closed the server through end(), so that it is
// not closed a second time.
class LspTest : public ::testing::Test {
  protected:
    void SetUp() override {
        c_ = startLspServer(kServer);
        // A fatal failure in SetUp keeps the test body from running without a server.
        ASSERT_GT(c_.server.pid, 0);
    }
    void TearDown() override {
        if (!ended_) endServer(c_);
    }
    // Opens the document and returns its first diagnostics.
    Json open(const std::string& text) {
        initializeServer(c_);
        // A notification gets no reply, so the diagnostics published for the document are the sign
        // that it was taken in.
        notify(c_, "textDocument/didOpen",
               {{"textDocument",
                 {{"uri", kUri}, {"languageId", "pellith"}, {"version", 1}, {"text", text}}}});
        auto d = diagnosticsFor(c_, kUri);
        return d ? *d : Json();
    }
    // Gives the whole reply, so that a test can look at either "result" or "error"; without a
    // reply it gives a null value. request returns the id that replyTo then waits for.
    Json ask(const std::string& method, Json params) {
        auto reply = replyTo(c_, request(c_, method, std::move(params)));
        return reply ? *reply : Json();
    }
    int end() {
        ended_ = true;
        return endServer(c_);
    }
    LspClient c_;
    bool ended_ = false;
};

TEST_F(LspTest, LifecycleAsTheProtocolSays) {
    // The protocol's code for a request that comes before initialize.
    EXPECT_EQ(ask("textDocument/hover", at(0, 0))["error"]["code"], -32002);
    const Json init = initializeServer(c_);
    const Json& caps = init["result"]["capabilities"];
    EXPECT_EQ(caps["positionEncoding"], "utf-16");
    // 2 is incremental sync: a change may carry just a range and its new text.
    EXPECT_EQ(caps["textDocumentSync"]["change"], 2);
    for (const char* provider :
         {"hoverProvider", "definitionProvider", "referencesProvider", "documentSymbolProvider",
          "codeActionProvider", "semanticTokensProvider"})
        EXPECT_TRUE(caps.contains(provider)) << provider;
    EXPECT_EQ(ask("initialize", Json::object())["error"]["code"], -32600);
    EXPECT_EQ(ask("workspace/noSuchThing", Json::object())["error"]["code"], -32601);
    EXPECT_TRUE(ask("shutdown", nullptr).contains("result"));
    // After shutdown the server still answers, but with an invalid-request error, until exit
    // comes.
    EXPECT_EQ(ask("textDocument/hover", at(0, 0))["error"]["code"], -32600);
    notify(c_, "exit", nullptr);
    // Status 0 needs shutdown before exit; the same exit without it gives 1 in the test further
    // down.
    EXPECT_EQ(end(), 0);
}

// Needs no fixture, as each call of runTool is a process of its own. In the --stdio check the
// empty input ends without a shutdown, which gives status 1; an option it did not know would give
// 2.
TEST(LspOptions, AsTheOtherTools) {
    const ToolResult version = runTool({kServer, "--version"}, "", ".");
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out, std::string("pellith-lsp ") + PELLITH_VERSION + "\n");
    const ToolResult help = runTool({kServer, "--help"}, "", ".");
    EXPECT_EQ(help.exitStatus, 0);
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // the usage line.
    EXPECT_EQ(help.out.rfind("Usage: pellith-lsp [OPTION]...\n", 0), 0u);
    for (const char* wrong : {"--nope", "file.pel"}) {
        const ToolResult r = runTool({kServer, wrong}, "", ".");
        EXPECT_EQ(r.exitStatus, 2) << wrong;
        EXPECT_NE(r.err.find("Try 'pellith-lsp --help'"), std::string::npos) << r.err;
    }
    // --stdio, which editors pass, is the way it speaks anyway.
    EXPECT_EQ(runTool({kServer, "--stdio"}, "", ".").exitStatus, 1);
}

TEST_F(LspTest, ExitWithoutShutdownAndTheEndOfInput) {
    initializeServer(c_);
    notify(c_, "exit", nullptr);
    EXPECT_EQ(end(), 1);
    // A server that has ended cannot be used again, so the second way of ending gets its own. No
    // exit is sent to it: its input just closes.
    LspClient other = startLspServer(kServer);
    initializeServer(other);
    EXPECT_EQ(endServer(other), 1);  // the editor went away
}

TEST_F(LspTest, InputThatIsNoMessageGetsAnErrorAndTheServerGoesOn) {
    initializeServer(c_);
    struct Case {
        const char* what;
        std::string bytes;
        int code;
    };
    // frame puts the length header before a body. The two rows without it are faulty headers,
    // where no body can be found at all. The first three rows are parse errors, the others valid
    // JSON that is no request.
    const Case cases[] = {
        {"no JSON", frame("{oops"), -32700},
        {"no Content-Length", "Content-Type: x\r\n\r\n", -32700},
        {"a bad length", "Content-Length: 12x\r\n\r\n", -32700},
        {"an array", frame("[]"), -32600},
        {"no method", frame("{\"jsonrpc\":\"2.0\",\"id\":{}}"), -32600},
        {"an id that is an object", frame("{\"id\":{},\"method\":\"shutdown\"}"), -32600},
    };
    // All the rows go to the same server, so the answer to one row also shows that the row before
    // it did no lasting harm.
    for (const Case& k : cases) {
        sendRaw(c_, k.bytes);
        auto m = nextMessage(c_);
        ASSERT_TRUE(m) << k.what;
        EXPECT_EQ((*m)["error"]["code"], k.code) << k.what;
        // JSON-RPC asks for a null id when the id of the request could not be made out.
        EXPECT_TRUE((*m)["id"].is_null()) << k.what;
    }
    // Params of the wrong shape, for a document it does not know and one it does.
    EXPECT_EQ(ask("textDocument/hover", {{"textDocument", 5}})["error"]["code"], -32602);
    notify(c_, "textDocument/didOpen",
           {{"textDocument", {{"uri", kUri}, {"version", 1}, {"text", "#1."}}}});
    // The document is known now, so what is wrong is the missing position.
    EXPECT_EQ(ask("textDocument/hover", {{"textDocument", {{"uri", kUri}}}})["error"]["code"],
              -32602);
    EXPECT_TRUE(ask("textDocument/hover", at(0, 2))["result"].is_object());
    // A body larger than the server reads is passed over unread.
    sendRaw(c_, "Content-Length: 100000000\r\n\r\n{}");
    ::close(c_.server.input);
    // Only two of the announced 100,000,000 bytes were sent, so the body ends early with the
    // input. The -1 keeps the closed descriptor from being used again.
    c_.server.input = -1;
    auto m = nextMessage(c_);
    ASSERT_TRUE(m);
    EXPECT_EQ((*m)["error"]["code"], -32600);
    // The input ended without a shutdown, hence 1.
    EXPECT_EQ(end(), 1);
}

TEST_F(LspTest, DiagnosticsOnOpenAndChangeWithNotesAndFixes) {
    const Json first = open("#1 2.\n(a (b) c) [x\n");
    ASSERT_EQ(first["version"], 1);
    const Json& ds = first["diagnostics"];
    ASSERT_EQ(ds.size(), 2u) << ds.dump();
    // In '#1 2.' the '2' is character 3; the blank does not end the number, which the digit goes
    // on extending.
    EXPECT_EQ(ds[0]["range"], range(0, 3, 4));
    EXPECT_EQ(ds[0]["severity"], 2);
    EXPECT_EQ(ds[0]["code"], "extended-number");
    EXPECT_EQ(ds[1]["code"], "stray-paren");
    EXPECT_NE(ds[0]["message"].get<std::string>().find("'2' extends the number 1"),
              std::string::npos);
    EXPECT_EQ(ds[1]["range"], range(1, 8, 9));  // the stray ')'
    ASSERT_EQ(ds[1]["relatedInformation"].size(), 1u);
    // Comments do not nest: the first ')' at character 5 ends the one opened at 0, which leaves
    // the ')' at 8 without a partner. The note points at the place where the comment really ended.
    EXPECT_EQ(ds[1]["relatedInformation"][0]["location"]["range"], range(1, 5, 6));
    EXPECT_EQ(ds[1]["relatedInformation"][0]["message"], "the comment ended here");

    const Json actions =
        ask("textDocument/codeAction", {{"textDocument", {{"uri", kUri}}},
                                        {"range", range(0, 3, 3)},
                                        {"context", {{"diagnostics", Json::array()}}}})["result"];
    ASSERT_EQ(actions.size(), 1u) << actions.dump();
    EXPECT_EQ(actions[0]["kind"], "quickfix");
    const Json& edit = actions[0]["edit"]["changes"][kUri][0];
    // An empty range inserts: the line becomes '#1 #2.', two numbers.
    EXPECT_EQ(edit["range"], range(0, 3, 3));
    EXPECT_EQ(edit["newText"], "#");

    // The stray ')' is mended by taking out the inner '(' and that ')'.
    const Json paren =
        ask("textDocument/codeAction", {{"textDocument", {{"uri", kUri}}},
                                        {"range", range(1, 8, 8)},
                                        {"context", {{"diagnostics", Json::array()}}}})["result"];
    ASSERT_EQ(paren.size(), 1u) << paren.dump();
    const Json& edits = paren[0]["edit"]["changes"][kUri];
    ASSERT_EQ(edits.size(), 2u);
    // Both ranges count in the text before the edit, so taking out character 3 does not shift the
    // second one. The line then starts with '(a b c)'.
    EXPECT_EQ(edits[0]["range"], range(1, 3, 4));
    EXPECT_EQ(edits[1]["range"], range(1, 5, 6));

    // An edit in the editor's terms: the fix applied, the first line mended.
    notify(c_, "textDocument/didChange",
           {{"textDocument", {{"uri", kUri}, {"version", 2}}},
            {"contentChanges", {{{"range", range(0, 3, 3)}, {"text", "#"}}}}});
    auto second = diagnosticsFor(c_, kUri);
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)["version"], 2);
    // One mistake is left, and its place is the same as before, because the edit touched only the
    // line above it.
    ASSERT_EQ((*second)["diagnostics"].size(), 1u);
    EXPECT_EQ((*second)["diagnostics"][0]["range"], range(1, 8, 9));
    // The whole text replaced.
    notify(c_, "textDocument/didChange",
           {{"textDocument", {{"uri", kUri}, {"version", 3}}},
            {"contentChanges", {{{"text", "\"open"}}}}});
    auto third = diagnosticsFor(c_, kUri);
    ASSERT_TRUE(third);
    ASSERT_EQ((*third)["diagnostics"].size(), 1u);
    // A change without a range replaces the whole document, so the stray ')' is gone and the
    // string that never closes is reported at its opening quote.
    EXPECT_EQ((*third)["diagnostics"][0]["range"], range(0, 0, 1));
    notify(c_, "textDocument/didClose", {{"textDocument", {{"uri", kUri}}}});
    // Closing publishes an empty list, which takes the old marks out of the editor.
    auto closed = diagnosticsFor(c_, kUri);
    ASSERT_TRUE(closed);
    EXPECT_TRUE((*closed)["diagnostics"].empty());
}

TEST_F(LspTest, TheCutAndItsFixStandInTheDocumentsBytes) {
    // Nothing after the 0x1A loads: the warning and its fix are placed in the
    // document itself, after the Japanese string before it.
    const Json diags = open("\"日本\" #1.\n\x1a#2 3.\n")["diagnostics"];
    // The '3' in '#2 3.' has the form reported as extended-number elsewhere; a single diagnostic
    // here shows that nothing after the cut was examined.
    ASSERT_EQ(diags.size(), 1u) << diags.dump();
    EXPECT_EQ(diags[0]["code"], "cut-text");
    EXPECT_EQ(diags[0]["range"], range(1, 0, 1));
    const Json actions =
        ask("textDocument/codeAction", {{"textDocument", {{"uri", kUri}}},
                                        {"range", range(1, 0, 0)},
                                        {"context", {{"diagnostics", Json::array()}}}})["result"];
    ASSERT_EQ(actions.size(), 1u) << actions.dump();
    // The fix covers the one control character and puts nothing in its place, which deletes it.
    EXPECT_EQ(actions[0]["edit"]["changes"][kUri][0]["range"], range(1, 0, 1));
    EXPECT_EQ(actions[0]["edit"]["changes"][kUri][0]["newText"], "");
}

TEST_F(LspTest, HoverDefinitionReferencesAndSymbols) {
    // Line 1: a label in a comment that every jump to 'b' reaches instead of
    // the one on line 3.
    open("[a #1a] #0b]\n(see [b)\n[b #1A]\n");
    // The position is on the letter, yet the range covers the whole label '[a'. Messages count
    // from 1 and ranges from 0, so column 7 in the text is the ']' at character 6.
    const Json onLabel = ask("textDocument/hover", at(0, 1))["result"];
    EXPECT_EQ(onLabel["range"], range(0, 0, 2));
    EXPECT_NE(onLabel["contents"]["value"].get<std::string>().find("Jumps to it: line 1, column 7"),
              std::string::npos)
        << onLabel.dump();
    // The jump '#0b]' takes its label from the 'b' before the bracket, and the first '[b' of the
    // text wins even inside a comment, so the later one is shadowed.
    const std::string onJump = ask("textDocument/hover", at(0, 11))["result"]["contents"]["value"];
    EXPECT_NE(onJump.find("the '[b' at line 2, column 6"), std::string::npos) << onJump;
    const std::string shadowed = ask("textDocument/hover", at(2, 0))["result"]["contents"]["value"];
    EXPECT_NE(shadowed.find("No jump lands here"), std::string::npos) << shadowed;
    // The jump at the end of the last line takes its label from 'A', which no '[' defines; the
    // request for its definition below therefore gives null.
    const std::string nowhere = ask("textDocument/hover", at(2, 6))["result"]["contents"]["value"];
    EXPECT_NE(nowhere.find("no '[' and byte 0 defines it"), std::string::npos) << nowhere;
    // A number, a label's name and a label in a comment in the playground's
    // words, over the whole piece, the places as the editor counts them.
    const Json number = ask("textDocument/hover", at(0, 4))["result"];
    EXPECT_EQ(number["contents"]["value"].get<std::string>().rfind(
                  "'#1' pushes the number 1. '#': Pushes 0", 0),
              0u)
        << number.dump();
    EXPECT_EQ(number["range"], range(0, 3, 5));
    const std::string name = ask("textDocument/hover", at(0, 10))["result"]["contents"]["value"];
    // 98 is the character code of 'b'; a lower-case letter pushes its code, and the jump uses that
    // as its label.
    EXPECT_EQ(name, "'b' pushes 98: the label of the jump at line 1, column 12.");
    const std::string inComment =
        ask("textDocument/hover", at(1, 5))["result"]["contents"]["value"];
    EXPECT_EQ(inComment.rfind("The first '[b' of the program, inside a comment", 0), 0u)
        << inComment;
    EXPECT_TRUE(ask("textDocument/hover", at(0, 7))["result"].is_null());  // a blank

    // From the jump and from the letter that names its label.
    for (int character : {10, 11})
        EXPECT_EQ(ask("textDocument/definition", at(0, character))["result"]["range"],
                  range(1, 5, 7))
            << character;
    EXPECT_TRUE(ask("textDocument/definition", at(2, 6))["result"].is_null());

    Json refs =
        ask("textDocument/references", {{"textDocument", {{"uri", kUri}}},
                                        {"position", position(0, 0)},
                                        {"context", {{"includeDeclaration", true}}}})["result"];
    // The label itself, asked for by includeDeclaration, and the one jump to it.
    ASSERT_EQ(refs.size(), 2u) << refs.dump();
    EXPECT_EQ(refs[0]["range"], range(0, 0, 2));
    EXPECT_EQ(refs[1]["range"], range(0, 6, 7));

    const Json symbols =
        ask("textDocument/documentSymbol", {{"textDocument", {{"uri", kUri}}}})["result"];
    // Every label is listed in text order, the commented one and the shadowed one too.
    ASSERT_EQ(symbols.size(), 3u) << symbols.dump();
    EXPECT_EQ(symbols[0]["name"], "[a");
    EXPECT_EQ(symbols[1]["range"], range(1, 5, 7));
    EXPECT_EQ(symbols[2]["range"], range(2, 0, 2));
    EXPECT_NE(symbols[2]["detail"].get<std::string>().find("shadowed"), std::string::npos);
}

// Semantic tokens decoded into (line, character, length, type) rows.
std::vector<std::tuple<int, int, int, std::string>> decodeTokens(const Json& data,
                                                                 const Json& legend) {
    // The data comes in groups of five numbers: line step, character step, length, type index and
    // modifiers. The modifiers are not put in the rows.
    std::vector<std::tuple<int, int, int, std::string>> rows;
    int line = 0, character = 0;
    // i + 4 has to lie inside the data, so an incomplete last group is left out and not read past
    // its end.
    for (std::size_t i = 0; i + 4 < data.size(); i += 5) {
        const int dl = data[i], dc = data[i + 1];
        // The character step counts from the token before it only on the same line; on a new line
        // it counts from 0. The groups 0,0,3 then 1,0,2 then 0,3,1 start at (0,0), (1,0) and
        // (1,3).
        character = dl ? dc : character + dc;
        line += dl;
        rows.emplace_back(line, character, data[i + 2].get<int>(),
                          legend[data[i + 3].get<int>()].get<std::string>());
    }
    return rows;
}

TEST_F(LspTest, JapanesePositionsAndTokensAsTheRunReadsThem) {
    // A string of Japanese that runs over a line end, a character code page
    // 932 cannot hold, and a mistake after each.
    const Json diags = open("\"日本\n語\" #1 2 (注 \"😀\") 3\n")["diagnostics"];
    ASSERT_EQ(diags.size(), 4u) << diags.dump();
    EXPECT_EQ(diags[0]["severity"], 1);  // the refused character
    // The emoji takes two UTF-16 units, hence 12 to 14, and everything after it on the line is one
    // further on than a count of characters would give. It comes first in the list although the
    // '2' stands before it in the text.
    EXPECT_EQ(diags[0]["range"], range(1, 12, 14));
    EXPECT_EQ(diags[1]["range"], range(1, 6, 7));    // '2'
    EXPECT_EQ(diags[2]["range"], range(1, 11, 12));  // the '"' inside the comment
    EXPECT_EQ(diags[3]["range"], range(1, 17, 18));  // '3'

    const Json init = ask("textDocument/semanticTokens/full", {{"textDocument", {{"uri", kUri}}}});
    // The type indexes mean nothing without the list, so its order must match the server's own.
    const auto rows =
        decodeTokens(init["result"]["data"], Json::array({"keyword", "number", "function", "string",
                                                          "comment", "variable", "operator"}));
    // No token runs over a line end: the string gives three units on the first line and two on the
    // second. The comment is split around the quoted emoji, whose length of 4 is two quotes and
    // two units.
    const std::vector<std::tuple<int, int, int, std::string>> expected = {
        {0, 0, 3, "string"},  {1, 0, 2, "string"},   {1, 3, 1, "number"},
        {1, 4, 1, "number"},  {1, 6, 1, "number"},   {1, 8, 3, "comment"},
        {1, 11, 4, "string"}, {1, 15, 1, "comment"}, {1, 17, 1, "number"},
    };
    EXPECT_EQ(rows, expected);
    // The hover range, unlike the tokens, does cross the line end and reaches the closing quote on
    // the second line.
    EXPECT_EQ(ask("textDocument/hover", at(0, 2))["result"]["range"]["end"], position(1, 2));
}

TEST_F(LspTest, AFloodOfChangesEndsInTheLastOne) {
    open("#1.");
    std::string flood;
    // Each change inserts one character at the very front, even versions a '#' and odd ones a '1',
    // so version 3000 leaves a '#' at position 0.
    for (int v = 2; v <= 3000; ++v) {
        const std::string body =
            Json{{"jsonrpc", "2.0"},
                 {"method", "textDocument/didChange"},
                 {"params",
                  {{"textDocument", {{"uri", kUri}, {"version", v}}},
                   {"contentChanges", {{{"range", range(0, 0, 0)}, {"text", v % 2 ? "1" : "#"}}}}}}}
                .dump();
        flood += frame(body);
    }
    // The 2999 changes go out in one piece, so the server can have many of them waiting while it
    // works on the first.
    sendRaw(c_, flood);
    const int id = request(c_, "textDocument/hover", at(0, 0));
    std::vector<Json> before;
    // before collects the messages that arrive ahead of the reply; without it any diagnostics
    // among them could not be looked at afterwards.
    auto reply = replyTo(c_, id, 30000, &before);
    ASSERT_TRUE(reply);
    // The text now begins with 1500 pairs "#1": the hover is on the last '#'.
    EXPECT_NE((*reply)["result"]["contents"]["value"].get<std::string>().find("Pushes 0"),
              std::string::npos);
    // The last diagnostics come before the reply when the server caught up
    // with the flood before the hover came, after it otherwise.
    std::optional<Json> last;
    // Replies have no "method", and the default keeps them from failing the lookup. Later
    // diagnostics overwrite earlier ones, so only the newest stays.
    for (const Json& m : before)
        if (m.value("method", "") == "textDocument/publishDiagnostics") last = m["params"];
    while (auto more = diagnosticsFor(c_, kUri, 500)) last = more;
    ASSERT_TRUE(last);
    // Diagnostics for the versions between are not required, but the last ones must belong to the
    // final text.
    EXPECT_EQ((*last)["version"], 3000);
}

}  // namespace
}  // namespace pellith::harness
