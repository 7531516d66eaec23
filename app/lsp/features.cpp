/*
 * Answers an editor's questions about one program as language server protocol JSON: diagnostics,
 * hovers, definitions, references, symbols, semantic tokens and quick fixes. The answers are
 * worked out from a ProgramView, which is only read. A request's line and column become a text
 * position, which is looked up among the jumps, labels and class spans, and the places found are
 * turned back into editor positions. Text positions count from 1 and 0 means none, while the
 * offsets in diagnostics count from 0; placeOf joins the two.
 */
#include "app/lsp/features.h"

#include <algorithm>
#include <tuple>

#include "interpreter/analysis/command_help.h"
#include "interpreter/analysis/explain.h"
#include "interpreter/analysis/source_lines.h"
#include "platform/cp932.h"

namespace pellith::lsp {
namespace {

using interpreter::ClassSpan;
using interpreter::Diagnostic;
using interpreter::JumpSite;
using interpreter::TextClass;

constexpr std::size_t kMostListed = 20;  // jumps listed in a label's hover

// The semantic token types, in legend order, and the one modifier.
enum TokenType { kKeyword, kNumber, kFunction, kString, kComment, kVariable, kOperator };
// The protocol sends a token's type as an index into this list, so its order must match TokenType.
constexpr const char* kTokenTypes[] = {"keyword", "number",   "function", "string",
                                       "comment", "variable", "operator"};
// Modifiers are sent as a bit set. This is bit 0, for "declaration", the first and only modifier
// in the legend.
constexpr unsigned kDeclaration = 1;

TokenType tokenType(TextClass c) {
    switch (c) {
        case TextClass::Command: return kOperator;
        case TextClass::Letter: return kVariable;
        case TextClass::Number: return kNumber;
        case TextClass::Label: return kFunction;
        case TextClass::Jump:
        case TextClass::End: return kKeyword;
        case TextClass::String: return kString;
        case TextClass::Comment: return kComment;
    }
    return kOperator;
}

bool before(Position a, Position b) {
    return std::tie(a.line, a.character) < std::tie(b.line, b.character);
}

Json rangeJson(Position from, Position to) {
    return {{"start", toJson(from)}, {"end", toJson(to)}};
}

// The range's end is exclusive: position 5 with length 2 runs up to position 7.
Json textRange(const ProgramView& v, uint64_t position, uint64_t length) {
    return rangeJson(positionOfText(v, position), positionOfText(v, position + length));
}

Json location(const std::string& uri, Json range) {
    return {{"uri", uri}, {"range", std::move(range)}};
}

// Code page 932 bytes as UTF-8, for the editor; a byte that is no character
// shows as U+FFFD.
std::string shownText(std::string_view bytes) {
    // When the text cannot be converted, it is taken byte by byte instead: ASCII is kept and each
    // byte from 0x80 up becomes U+FFFD, even one that belongs to a valid two-byte character.
    if (auto utf8 = platform::convertText(bytes, "CP932", "UTF-8")) return *utf8;
    std::string out;
    for (unsigned char b : bytes) out += b < 0x80 ? std::string(1, static_cast<char>(b)) : "\uFFFD";
    return out;
}

// "line 3, column 5" as the editor counts them.
std::string where(const ProgramView& v, uint64_t position) {
    const Position p = positionOfText(v, position);
    return "line " + std::to_string(p.line + 1) + ", column " + std::to_string(p.character + 1);
}

// The binary search needs the jumps in ascending order of position. Only an exact hit counts, and
// the pointer is into the view's own list.
const JumpSite* jumpAt(const ProgramView& v, uint64_t position) {
    const auto& jumps = v.jumps;
    const auto hit = std::lower_bound(jumps.begin(), jumps.end(), position,
                                      [](const JumpSite& j, uint64_t p) { return j.position < p; });
    return hit != jumps.end() && hit->position == position ? &*hit : nullptr;
}

// The constant jump whose label the text position names: its "]", or the
// constant before it.
const JumpSite* jumpNamedAt(const ProgramView& v, uint64_t position) {
    const auto& jumps = v.jumps;
    const auto hit = std::lower_bound(jumps.begin(), jumps.end(), position,
                                      [](const JumpSite& j, uint64_t p) { return j.position < p; });
    if (hit == jumps.end() || !hit->constant) return nullptr;
    if (hit->position == position) return &*hit;
    // The search gave the first jump at or after the position. With a constant from 5 and its jump
    // at 9, position 7 passes this test, and it then counts only if a letter or number stands
    // there, not for example a comment in between. A valueFrom of 0 is no place.
    if (hit->valueFrom != 0 && hit->valueFrom <= position) {
        const ClassSpan* s = classAt(v, position);
        if (s && (s->kind == TextClass::Letter || s->kind == TextClass::Number)) return &*hit;
    }
    return nullptr;
}

const LabelDefinition* definitionAt(const ProgramView& v, uint64_t position) {
    // A definition is two bytes, "[" and the label, and either one will do.
    for (const LabelDefinition& d : v.labels)
        if (position == d.position || position == d.position + 1) return &d;
    return nullptr;
}

// The label a text position is about: a definition's, or a constant jump's.
std::optional<uint8_t> labelAt(const ProgramView& v, uint64_t position) {
    // A definition is tried first, so where a byte could be read both ways, the definition
    // decides.
    if (const LabelDefinition* d = definitionAt(v, position)) return d->label;
    if (const JumpSite* j = jumpNamedAt(v, position)) return j->label;
    return std::nullopt;
}

std::vector<const JumpSite*> jumpsTo(const ProgramView& v, uint8_t label) {
    std::vector<const JumpSite*> out;
    for (const JumpSite& j : v.jumps)
        if (j.constant && j.label == label) out.push_back(&j);
    return out;
}

std::string labelHover(const ProgramView& v, const LabelDefinition& d) {
    const std::string name = interpreter::definitionName(d.label);
    std::string text = "Label " + interpreter::labelName(d.label);
    if (!d.inCode) text += ", defined inside a string or comment";
    text += ".\n\n";
    // A label may be defined more than once, but jumps land at the first definition. A later one
    // gets this text and no list of jumps.
    if (!d.entry) {
        return text + "No jump lands here: every jump to " + interpreter::labelName(d.label) +
               " lands at the first " + name + " of the program, at " +
               where(v, v.firstDefinition[d.label]) + ".";
    }
    const auto jumps = jumpsTo(v, d.label);
    if (jumps.empty())
        return text + "No jump with " + interpreter::labelName(d.label) +
               " as a constant comes here (a computed jump still may).";
    text += "Jumps to it: ";
    for (std::size_t k = 0; k < jumps.size() && k < kMostListed; ++k)
        text += (k ? "; " : "") + where(v, jumps[k]->position);
    // With 23 jumps, 20 are listed and the text ends in "and 3 more".
    if (jumps.size() > kMostListed)
        text += "; and " + std::to_string(jumps.size() - kMostListed) + " more";
    return text + ".";
}

std::string jumpHover(const ProgramView& v, const JumpSite& j) {
    std::string text;
    if (!j.constant) {
        text = "A computed jump: the label is whatever S0 holds when the jump runs.";
    } else if (const uint64_t entry = v.firstDefinition[j.label]; entry != 0) {
        text = "Jumps to label " + interpreter::labelName(j.label) + ", the " +
               interpreter::definitionName(j.label) + " at " + where(v, entry) +
               ", when S1 is not 0.";
    } else {
        text = "Jumps to label " + interpreter::labelName(j.label) + ", but no " +
               interpreter::definitionName(j.label) +
               " defines it: when S1 is not 0 the program ends here.";
    }
    return text + "\n\n`]` " + interpreter::describeCommand(']');
}

std::string stringHover(const ProgramView& v, const ClassSpan& s) {
    // Positions count from 1 and the pointer from 0, hence the - 1. The span includes the quotes.
    const std::string_view bytes(v.text.data() + s.position - 1, s.length);
    // The size test keeps a lone quote at the end of the program from being taken for its own
    // closing quote. With "ab" closed, 4 bytes leave 2 inside; without the closing quote, 3 bytes
    // leave 2 as well.
    const bool closed = bytes.size() >= 2 && bytes.back() == '"';
    const uint64_t inner = bytes.size() - (closed ? 2 : 1);
    const auto lineEnds = static_cast<uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    std::string text =
        "A string: its " + std::to_string(inner) + " bytes are written out when the run reaches it";
    if (lineEnds > 0)
        text += ", with the CR and LF of its " + std::to_string(lineEnds) + " line end" +
                (lineEnds > 1 ? "s" : "");
    text += ".";
    if (!closed) text += " It is never closed: it runs to the end of the program.";
    return text;
}

// Where a diagnostic's places are: the checker's in the program text, the
// cut's in the document's bytes. Offsets count from 0.
enum class Origin { Text, Bytes };

Position placeOf(const ProgramView& v, Origin origin, uint64_t offset) {
    // The checker's offsets need 1 added to become text positions. The cut's offset already counts
    // the encoded document's bytes and goes through the document's own mapping.
    return origin == Origin::Text ? positionOfText(v, offset + 1) : positionOfByte(v, offset);
}

Json rangeOf(const ProgramView& v, Origin origin, uint64_t offset, uint64_t length) {
    return rangeJson(placeOf(v, origin, offset), placeOf(v, origin, offset + length));
}

// The bytes a warning is about: the digits for digits that extend a value,
// else the byte at its place.
uint64_t extentOf(const ProgramView& v, const Diagnostic& d, Origin origin) {
    if (origin != Origin::Text || d.kind != interpreter::WarningKind::ExtendedNumber) return 1;
    uint64_t n = 0;
    while (d.at.offset + n < v.text.size() && v.text[d.at.offset + n] >= '0' &&
           v.text[d.at.offset + n] <= '9')
        ++n;
    // At least one byte, so that the editor has something to underline.
    return std::max<uint64_t>(n, 1);
}

// The checker's diagnostic as the protocol has it: its name as the code, its
// notes as related information.
Json diagnosticJson(const ProgramView& v, const std::string& uri, const Diagnostic& d,
                    Origin origin) {
    // Severity 2 is the protocol's warning. The range comes from extentOf, while each note below
    // marks a single byte.
    Json j = {{"range", rangeOf(v, origin, d.at.offset, extentOf(v, d, origin))},
              {"severity", 2},
              {"source", "pellith-check"},
              {"code", std::string(interpreter::warningName(d.kind))},
              {"message", d.message}};
    if (!d.notes.empty()) {
        Json related = Json::array();
        for (const interpreter::DiagnosticNote& n : d.notes)
            related.push_back({{"location", location(uri, rangeOf(v, origin, n.at.offset, 1))},
                               {"message", n.message}});
        j["relatedInformation"] = std::move(related);
    }
    return j;
}

// The diagnostic's fix as a quick fix, when it has one and its place meets
// the range.
void addQuickFix(Json& out, const ProgramView& v, const std::string& uri, const Diagnostic& d,
                 Origin origin, Range range) {
    if (!d.fix) return;
    const Position from = placeOf(v, origin, d.at.offset);
    const Position to = placeOf(v, origin, d.at.offset + extentOf(v, d, origin));
    // Both comparisons are strict, so ranges that merely touch still meet. A bare caret, sent as
    // an empty range, thus gets the fix even right behind the marked byte.
    if (before(to, range.start) || before(range.end, from)) return;
    Json edits = Json::array();
    // The inserted text is in code page 932 and the protocol wants UTF-8, hence shownText.
    for (const interpreter::TextEdit& e : d.fix->edits)
        edits.push_back({{"range", rangeOf(v, origin, e.at.offset, e.length)},
                         {"newText", shownText(e.insert)}});
    out.push_back({{"title", d.fix->title},
                   {"kind", "quickfix"},
                   {"isPreferred", true},
                   {"diagnostics", {diagnosticJson(v, uri, d, origin)}},
                   {"edit", {{"changes", {{uri, std::move(edits)}}}}}});
}

}  // namespace

Json toJson(Position p) {
    return {{"line", p.line}, {"character", p.character}};
}

Position positionFrom(const Json& j) {
    return {j.at("line").get<uint64_t>(), j.at("character").get<uint64_t>()};
}

Range rangeFrom(const Json& j) {
    return {positionFrom(j.at("start")), positionFrom(j.at("end"))};
}

// The numbers that semanticTokens sends mean something only through this legend.
Json semanticTokensLegend() {
    return {{"tokenTypes", kTokenTypes}, {"tokenModifiers", {"declaration"}}};
}

Json diagnosticsOf(const ProgramView& v, const std::string& uri) {
    Json out = Json::array();
    // Refused characters come first, as errors (severity 1), and are not limited in number. Each
    // stands as one byte in the encoded text, so the range from that byte to the next covers the
    // whole character in the editor.
    for (const RefusedCharacter& r : v.encoded.refused) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(r.codePoint));
        out.push_back(
            {{"range", rangeJson(positionOfByte(v, r.offset), positionOfByte(v, r.offset + 1))},
             {"severity", 1},
             {"source", "pellith-lsp"},
             {"message", std::string("this character (") + code +
                             ") has no code page 932 form: a program file cannot "
                             "hold it; here it reads as a byte that does nothing"}});
    }
    // The limit is for the checker's warnings alone: the cut is added below however many there
    // are, and does not count in the number left out.
    const std::size_t shown = std::min(v.diagnostics.size(), kMostDiagnostics);
    const std::size_t more = v.diagnostics.size() - shown;
    for (std::size_t i = 0; i < shown; ++i)
        out.push_back(diagnosticJson(v, uri, v.diagnostics[i], Origin::Text));
    if (v.cut) out.push_back(diagnosticJson(v, uri, *v.cut, Origin::Bytes));
    // This is about no single place, so it sits as an empty range at the start of the document,
    // with severity 3, information.
    if (more > 0)
        out.push_back({{"range", rangeJson({0, 0}, {0, 0})},
                       {"severity", 3},
                       {"source", "pellith-check"},
                       {"message", std::to_string(more) + " more warnings are not shown here; "
                                                          "pellith-check lists them all"}});
    return out;
}

Json hoverAt(const ProgramView& v, Position p) {
    const uint64_t position = textPositionAt(v, p);
    // Position 0 means that the request points at nothing in the program text, so there is no span
    // to look up.
    const ClassSpan* s = position ? classAt(v, position) : nullptr;
    if (s == nullptr) return nullptr;
    std::string text;
    switch (s->kind) {
        case TextClass::Label:
            // The lookup uses the span's start, so the hover is the same on either byte of the
            // definition. If nothing is found, the text stays empty and the answer below is null.
            if (const LabelDefinition* d = definitionAt(v, s->position)) text = labelHover(v, *d);
            break;
        case TextClass::Jump:
            if (const JumpSite* j = jumpAt(v, position)) text = jumpHover(v, *j);
            break;
        case TextClass::String: text = stringHover(v, *s); break;
        default: {
            // The playground's words for the piece (a comment, a number, a
            // command), its places as the editor counts them; plain text,
            // since a program's bytes in them are no markdown.
            const interpreter::TokenReading reading = interpreter::readTokens(v.text);
            const long i = interpreter::tokenAt(reading, position);
            if (i < 0) break;
            const interpreter::Token& t = reading.tokens[static_cast<std::size_t>(i)];
            text = interpreter::explainToken(reading, static_cast<std::size_t>(i),
                                             [&](uint64_t at) { return where(v, at); });
            // Returns from here because both the format and the range differ from the other cases:
            // the range is the token's and not the span's. A token's last position is inclusive,
            // so its length is last - position + 1.
            return {{"contents", {{"kind", "plaintext"}, {"value", text}}},
                    {"range", textRange(v, t.position, t.last - t.position + 1)}};
        }
    }
    if (text.empty()) return nullptr;
    return {{"contents", {{"kind", "markdown"}, {"value", text}}},
            {"range", textRange(v, s->position, s->length)}};
}

Json definitionAt(const ProgramView& v, const std::string& uri, Position p) {
    const uint64_t position = textPositionAt(v, p);
    if (position == 0) return nullptr;
    const std::optional<uint8_t> label = labelAt(v, position);
    // The answer is the first definition, where jumps land, even when the request is on a later
    // one of the same label. A label with no definition gives null.
    if (!label || v.firstDefinition[*label] == 0) return nullptr;
    return location(uri, textRange(v, v.firstDefinition[*label], 2));
}

Json referencesAt(const ProgramView& v, const std::string& uri, Position p,
                  bool includeDeclaration) {
    const uint64_t position = textPositionAt(v, p);
    const std::optional<uint8_t> label = position ? labelAt(v, position) : std::nullopt;
    // Null says that there is no label at this place. A label that nothing refers to gives an
    // empty list instead.
    if (!label) return nullptr;
    Json out = Json::array();
    if (includeDeclaration && v.firstDefinition[*label] != 0)
        out.push_back(location(uri, textRange(v, v.firstDefinition[*label], 2)));
    // Only constant jumps are found, since the label of a computed one is not known before the
    // run. The range is the single "]".
    for (const JumpSite* j : jumpsTo(v, *label))
        out.push_back(location(uri, textRange(v, j->position, 1)));
    return out;
}

Json documentSymbols(const ProgramView& v) {
    Json out = Json::array();
    // Every definition is listed, also the shadowed ones, and the detail tells them apart.
    for (const LabelDefinition& d : v.labels) {
        std::string detail =
            d.entry ? "where jumps land"
                    : "shadowed by the first, at " + where(v, v.firstDefinition[d.label]);
        if (!d.inCode) detail += ", inside a string or comment";
        const Json range = textRange(v, d.position, 2);
        // A visible label is shown as itself, such as "[a"; any other byte gets the name that
        // definitionName makes for it. Kind 12 is the protocol's function.
        out.push_back({{"name", interpreter::isVisibleByte(d.label)
                                    ? "[" + std::string(1, static_cast<char>(d.label))
                                    : interpreter::definitionName(d.label)},
                       {"detail", detail},
                       {"kind", 12},
                       {"range", range},
                       {"selectionRange", range}});
    }
    return out;
}

std::vector<uint32_t> semanticTokens(const ProgramView& v) {
    std::vector<uint32_t> data;
    data.reserve(v.classes.size() * 5);
    Position last{0, 0};
    const EncodedText& e = v.encoded;
    // The UTF-16 length of an editor line, without its line end.
    auto lineLength = [&](uint64_t line) {
        uint64_t end = line + 1 < e.lineStart.size() ? e.lineStart[line + 1] : e.bytes.size();
        if (end > e.lineStart[line] && e.bytes[end - 1] == '\n') --end;
        if (end > e.lineStart[line] && e.bytes[end - 1] == '\r') --end;
        return positionOf(e, end).character;
    };
    auto emit = [&](uint64_t line, uint64_t from, uint64_t to, const ClassSpan& s) {
        // Empty pieces, such as a blank line inside a string, give no token. They must not move
        // last either, because the editor measures from the last token it was sent.
        if (to <= from) return;
        const uint64_t deltaLine = line - last.line;
        data.push_back(static_cast<uint32_t>(deltaLine));
        data.push_back(static_cast<uint32_t>(deltaLine ? from : from - last.character));
        data.push_back(static_cast<uint32_t>(to - from));
        data.push_back(tokenType(s.kind));
        data.push_back(s.kind == TextClass::Label ? kDeclaration : 0);
        last = {line, from};
    };
    for (const ClassSpan& s : v.classes) {
        // A token for each line the span meets; line ends belong to none.
        const Position from = positionOfText(v, s.position);
        // The end is exclusive. A span that closes with a line end therefore ends at column 0 of
        // the next line, and that last piece is empty and dropped by emit.
        const Position to = positionOfText(v, s.position + s.length);
        for (uint64_t line = from.line; line <= to.line; ++line) {
            const uint64_t start = line == from.line ? from.character : 0;
            const uint64_t end = line == to.line ? to.character : lineLength(line);
            // Cuts off line ends within the span's last line too. If the span starts at a line
            // end, the start is not before this limit and nothing is sent.
            emit(line, start, std::min(end, lineLength(line)), s);
        }
    }
    return data;
}

Json codeActions(const ProgramView& v, const std::string& uri, Range range) {
    Json out = Json::array();
    // Goes through all the checker's diagnostics, including those beyond the number that
    // diagnosticsOf shows, so a place without a visible warning can still offer a fix.
    for (const Diagnostic& d : v.diagnostics) addQuickFix(out, v, uri, d, Origin::Text, range);
    if (v.cut) addQuickFix(out, v, uri, *v.cut, Origin::Bytes, range);
    return out;
}

}  // namespace pellith::lsp
