// The editor's view of the program it holds, for the page (exported to
// web/page/core-worker.js): the pieces of the text to colour, the checker's
// warnings with their notes, and what the piece under the mouse does. The
// text is read as a run would read it: encoded as Run encodes it, loaded by
// the program file reader, and read by the byte rules.
//
// Places go back to the page as UTF-16 indexes into the editor's text.
#include <emscripten.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/program_file.h"
#include "files/program_text.h"
#include "interpreter/analysis/check.h"
#include "interpreter/analysis/explain.h"
#include "interpreter/analysis/source_lines.h"
#include "interpreter/analysis/tokens.h"
#include "web/core/text_codec.h"

namespace pellith::web {
namespace {

using interpreter::Diagnostic;
using interpreter::lineStart;
using interpreter::TokenKind;

// The class names the page colours the pieces by, in TokenKind's order.
constexpr const char* kKindNames[] = {
    "string",   "comment", "comment-string", "label",  "label-in-text", "number",
    "digit",    "extends", "address",        "letter", "label-name",    "input",
    "operator", "memory",  "output",         "jump",   "stop",          "inert",
};
static_assert(std::size(kKindNames) == static_cast<std::size_t>(TokenKind::Inert) + 1);

constexpr const char* kFilePath = "/tmp/editor.pel";
// A text of megabytes has millions of pieces and may have as many warnings:
// the page is sent the first of them, which is all it can show at once.
constexpr std::size_t kMostTokens = 200000;
constexpr std::size_t kMostWarnings = 1000;

// The text last read, kept for the questions about it that follow.
struct View {
    EncodedText encoded;
    std::vector<uint64_t> fileLineStarts;  // 0-based offsets of the file's lines
    std::string programText;
    interpreter::SourceLines lines;
    interpreter::TokenReading reading;
};

View& view() {
    static View v;
    return v;
}

// The program text as pellith loads the file; empty when the file holds
// nothing pellith would load (it answers FILE NOT FOUND then).
std::string loadAsPellith(std::string_view bytes) {
    const int fd = ::open(kFilePath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return {};
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    files::ProgramFile file;
    if (!files::openForInput(file, kFilePath)) return {};
    if (files::atEnd(file)) {
        files::close(file);
        return {};
    }
    return files::loadProgramText(file);
}

// The file offset of line `line`, column `column` (both 1-based, columns in
// bytes): the lines of the file and of the program text are the same lines,
// with other line ends.
uint64_t fileOffset(const View& v, uint64_t line, uint64_t column) {
    if (line == 0 || line > v.fileLineStarts.size()) return v.encoded.bytes.size();
    const uint64_t start = v.fileLineStarts[line - 1];
    const uint64_t next =
        line < v.fileLineStarts.size() ? v.fileLineStarts[line] : v.encoded.bytes.size();
    return std::min(start + column - 1, next);
}

uint64_t fileOffsetOf(const View& v, uint64_t position) {
    const interpreter::LineColumn lc = interpreter::lineColumnOf(v.lines, position);
    return fileOffset(v, lc.line, lc.column);
}

// The editor's characters [from, to) that hold the file's bytes [first, last].
struct Span {
    uint32_t from, to;
};

Span spanOf(const View& v, uint64_t first, uint64_t last) {
    const std::vector<uint32_t>& at = v.encoded.charAt;
    const uint64_t size = v.encoded.bytes.size();
    first = std::min(first, size);
    last = std::min(std::max(last, first), size);
    uint32_t to = at[last];
    for (uint64_t o = last + 1; o <= size; ++o)
        if (at[o] != at[last]) {
            to = at[o];
            break;
        }
    return {at[first], std::max(to, at[first])};
}

// Where a diagnostic's underline goes: the piece at its place, but only the
// first byte of a string or comment, which may be long.
Span diagnosticSpan(const View& v, uint64_t line, uint64_t column) {
    const uint64_t offset = fileOffset(v, line, column);
    const uint64_t position =
        line == 0 || line > v.lines.count ? 0 : lineStart(v.lines, line) + column - 1;
    const long i = position ? interpreter::tokenAt(v.reading, position) : -1;
    if (i < 0) return spanOf(v, offset, offset);
    const interpreter::Token& t = v.reading.tokens[static_cast<std::size_t>(i)];
    const bool isLong = t.kind == TokenKind::String || t.kind == TokenKind::Comment ||
                        t.kind == TokenKind::CommentString;
    if (isLong || t.position != position) return spanOf(v, offset, offset);
    return spanOf(v, offset, fileOffsetOf(v, t.last));
}

void appendJsonString(std::string& out, std::string_view s) {
    out += '"';
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20) {
            static const char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

void appendSpan(std::string& out, Span s) {
    out += "\"from\":" + std::to_string(s.from) + ",\"to\":" + std::to_string(s.to);
}

// A place and its words: "from", "to" and "message", the message in UTF-8.
void appendPlaceAndWords(std::string& out, const View& v, const interpreter::SourcePosition& at,
                         std::string_view message) {
    appendSpan(out, diagnosticSpan(v, at.line, at.column));
    out += ",\"message\":";
    appendJsonString(out, decodeBytes(message, false));
}

// The fix's edits as the editor's changes: {"title", "edits": [{from, to,
// insert}]}. An edit stays within its line, whose columns are bytes.
void appendFix(std::string& out, const View& v, const interpreter::Fix& fix) {
    out += ",\"fix\":{\"title\":";
    appendJsonString(out, decodeBytes(fix.title, false));
    out += ",\"edits\":[";
    for (const interpreter::TextEdit& e : fix.edits) {
        if (out.back() != '[') out += ',';
        const uint64_t from = fileOffset(v, e.at.line, e.at.column);
        const std::vector<uint32_t>& charAt = v.encoded.charAt;
        const uint64_t to = std::min<uint64_t>(from + e.length, v.encoded.bytes.size());
        out += "{\"from\":" + std::to_string(charAt[from]) +
               ",\"to\":" + std::to_string(charAt[to]) + ",\"insert\":";
        appendJsonString(out, decodeBytes(e.insert, false));
        out += '}';
    }
    out += "]}";
}

// Collects the checker's warnings as it finds them: each with its name, its
// notes and its fix; the first kMostWarnings of them, and the count of all.
struct Warnings {
    const View& v;
    std::string json;
    std::size_t count = 0;

    void add(const Diagnostic& d) {
        if (++count > kMostWarnings) return;
        if (!json.empty()) json += ',';
        json += '{';
        appendPlaceAndWords(json, v, d.at, d.message);
        json += ",\"severity\":\"warning\",\"name\":";
        appendJsonString(json, interpreter::warningName(d.kind));
        json += ",\"notes\":[";
        for (const interpreter::DiagnosticNote& note : d.notes) {
            if (json.back() != '[') json += ',';
            json += '{';
            appendPlaceAndWords(json, v, note.at, note.message);
            json += '}';
        }
        json += ']';
        if (d.fix) appendFix(json, v, *d.fix);
        json += '}';
    }
};

}  // namespace
}  // namespace pellith::web

using namespace pellith::web;

extern "C" {

// Reads the editor's text (UTF-8), and answers in the export result with
// JSON: {"empty": the file would hold nothing to run, "unencodable": [from,
// to] of the first character with no code page 932 form or null, "tokens":
// [from, to, kind, ...] flat, kind an index into "kinds", "kinds": [...],
// "diagnostics": [{from, to, severity, name, message, notes: [{from, to,
// message}], fix: {title, edits: [{from, to, insert}]} or none}],
// "warnings": how many there are (only the first kMostWarnings are sent, and
// the first kMostTokens tokens)}.
EMSCRIPTEN_KEEPALIVE void pellith_view_read(const char* utf8, std::size_t length) {
    using namespace pellith;
    View& v = view();
    v.encoded = encodeText(std::string_view(utf8, length), true);
    const std::string_view bytes = v.encoded.bytes;
    v.fileLineStarts.assign(1, 0);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n') v.fileLineStarts.push_back(i + 1);
    v.programText = loadAsPellith(bytes);
    v.lines = interpreter::indexLines(v.programText);
    v.reading = interpreter::readTokens(v.programText);

    std::string& out = exportResult();
    out = "{\"empty\":";
    out += v.programText.empty() ? "true" : "false";
    out += ",\"unencodable\":";
    if (v.encoded.failedAtChar >= 0) {
        const auto from = static_cast<uint32_t>(v.encoded.failedAtChar);
        const uint32_t to = from + (utf8[v.encoded.failedAt] == '\xF0' ? 2 : 1);
        out += '[' + std::to_string(from) + ',' + std::to_string(to) + ']';
    } else {
        out += "null";
    }
    out += ",\"kinds\":[";
    for (const char* name : kKindNames) {
        if (out.back() != '[') out += ',';
        appendJsonString(out, name);
    }
    out += "],\"tokens\":[";
    const std::size_t shown = std::min(v.reading.tokens.size(), kMostTokens);
    for (const interpreter::Token& t : std::span(v.reading.tokens).first(shown)) {
        const Span s = spanOf(v, fileOffsetOf(v, t.position), fileOffsetOf(v, t.last));
        if (out.back() != '[') out += ',';
        out += std::to_string(s.from) + ',' + std::to_string(s.to) + ',' +
               std::to_string(static_cast<int>(t.kind));
    }
    out += "],";
    Warnings warnings{v, {}, 0};
    interpreter::checkProgram(v.programText, {}, [&](const Diagnostic& d) { warnings.add(d); });
    if (auto cut = interpreter::checkCut(bytes)) warnings.add(*cut);
    out += "\"diagnostics\":[" + warnings.json +
           "],\"warnings\":" + std::to_string(warnings.count) + '}';
}

// What the piece at the editor's character `at` (a UTF-16 index into the
// text last read) does, in the export result as JSON: {from, to, text}, or
// null where no piece is (a blank, a line end).
EMSCRIPTEN_KEEPALIVE void pellith_view_explain(uint32_t at) {
    using namespace pellith;
    const View& v = view();
    std::string& out = exportResult();
    out = "null";
    const std::vector<uint32_t>& charAt = v.encoded.charAt;
    const auto byte = std::lower_bound(charAt.begin(), charAt.end() - 1, at);
    if (byte == charAt.end() - 1 || *byte != at) return;
    const auto offset = static_cast<uint64_t>(byte - charAt.begin());
    const auto line = static_cast<uint64_t>(
        std::upper_bound(v.fileLineStarts.begin(), v.fileLineStarts.end(), offset) -
        v.fileLineStarts.begin());
    if (line > v.lines.count) return;
    const uint64_t column = offset - v.fileLineStarts[line - 1] + 1;
    // The position of the line's CR, the first byte of its line end.
    const uint64_t lineEnd =
        line < v.lines.count ? lineStart(v.lines, line + 1) - 2 : v.programText.size() - 1;
    const uint64_t position = lineStart(v.lines, line) + column - 1;
    if (position >= lineEnd) return;
    const long i = interpreter::tokenAt(v.reading, position);
    if (i < 0) return;
    const interpreter::Token& t = v.reading.tokens[static_cast<std::size_t>(i)];
    const Span s = spanOf(v, fileOffsetOf(v, t.position), fileOffsetOf(v, t.last));
    out = "{";
    appendSpan(out, s);
    out += ",\"text\":";
    appendJsonString(out,
                     interpreter::explainToken(v.reading, v.lines, static_cast<std::size_t>(i)));
    out += '}';
}
}
