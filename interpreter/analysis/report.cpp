/*
 * Writes a diagnostic as terminal text or as one line of JSON, appending to a string the caller
 * owns. The text form puts out a place and a message, then a window of the source line with a
 * caret below, and does the same for the notes. The window is copied character by character, and
 * the caret line is padded in the same pass by the widths of those characters. In the JSON form
 * the texts go through one escaping routine, which keeps raw line ends out of the object.
 */
#include "interpreter/analysis/report.h"

#include <algorithm>
#include <cstdint>

#include "interpreter/analysis/source_lines.h"
#include "platform/cp932.h"
#include "platform/utf8.h"

namespace pellith::interpreter {
namespace {

// Counted in bytes, not columns: with the caret at byte 100 of a 300-byte line, bytes 40 to 159
// are shown, and one more at either end where a pair would be cut.
constexpr std::size_t kShownAround = 60;  // bytes of a long line shown each side of the caret

constexpr std::string_view kBold = "\033[1m";
constexpr std::string_view kWarningColor = "\033[1;35m";
constexpr std::string_view kNoteColor = "\033[1;36m";
constexpr std::string_view kCaretColor = "\033[1;32m";
constexpr std::string_view kPlain = "\033[m";

void appendColored(std::string& out, std::string_view text, std::string_view color, bool on) {
    if (on) out += color;
    out += text;
    if (on) out += kPlain;
}

// One character of a source line as shown: its bytes and its columns.
struct Shown {
    std::size_t bytes = 1;
    int columns = 1;
};

bool isLead(std::string_view line, std::size_t i) {
    return platform::isCp932LeadByte(static_cast<unsigned char>(line[i]));
}

// The character at byte i, read as the screen pairs a line's bytes from its
// start: a lead byte and a trail byte after it make one character.
bool pairsAt(std::string_view line, std::size_t i) {
    // The length test comes first, so a lead byte that ends the line stands alone.
    return i + 1 < line.size() && isLead(line, i) &&
           platform::isCp932TrailByte(static_cast<unsigned char>(line[i + 1]));
}

// Appends the character at byte i and says how wide it is.
Shown appendCharacter(std::string& out, std::string_view line, std::size_t i, bool utf8) {
    const auto b = static_cast<unsigned char>(line[i]);
    const std::size_t bytes = pairsAt(line, i) ? 2 : 1;
    // A raw pair counts one column for each byte, which is the width of a full-width character on
    // the screen.
    if (!utf8 || b < 0x80) {
        appendShownBytes(out, line.substr(i, bytes));
        int columns = 0;
        for (std::size_t k = i; k < i + bytes; ++k)
            columns += shownWidth(static_cast<unsigned char>(line[k]));
        return {bytes, columns};
    }
    const char32_t cp =
        bytes == 2 ? platform::cp932PairCodePoint(b, static_cast<unsigned char>(line[i + 1]))
                   : platform::cp932ByteCodePoint(b);
    // Zero and the private use range both count as no character. A pair then appears as two groups
    // such as <f0><40>, 8 columns wide, and the caret is padded to match.
    if (cp == 0 || (cp >= 0xE000 && cp <= 0xF8FF)) {
        // No character: its bytes, as control bytes are shown.
        static constexpr char kHex[] = "0123456789abcdef";
        for (std::size_t k = i; k < i + bytes; ++k) {
            const auto c = static_cast<unsigned char>(line[k]);
            out += '<';
            out += kHex[c >> 4];
            out += kHex[c & 15];
            out += '>';
        }
        return {bytes, static_cast<int>(4 * bytes)};
    }
    platform::appendUtf8(out, cp);
    const int width = platform::characterColumns(cp);
    return {bytes, width > 0 ? width : 1};
}

// The first byte of the character that holds byte i, found from the run of
// lead bytes before it: those pair up from the run's start.
std::size_t characterStart(std::string_view line, std::size_t i) {
    // The byte before the run is no lead byte, so no character reaches from it into the run. An
    // even run uses itself up in pairs; an odd one leaves its last lead byte to take byte i. For
    // 83 83 41 and i = 2 the run is 2 and the answer 2; for 83 41 and i = 1 the run is 1 and the
    // answer 0.
    std::size_t run = 0;
    while (run < i && isLead(line, i - run - 1)) ++run;
    return run % 2 == 1 && pairsAt(line, i - 1) ? i - 1 : i;
}

// The line around the byte at `index`, and a caret line under its character.
void appendSourceLine(std::string& out, std::string_view line, std::size_t index,
                      const ReportStyle& style) {
    // The test keeps the unsigned subtraction from wrapping near the line's start. A window opened
    // on a trail byte could pair the bytes after it wrongly, so it moves back to the character's
    // start.
    std::size_t from = characterStart(line, index > kShownAround ? index - kShownAround : 0);
    // An index at the line's end has no character to look up; the caret then stands just after the
    // last one shown.
    const std::size_t caretAt = index < line.size() ? characterStart(line, index) : index;
    const std::size_t to = std::min(line.size(), index + kShownAround);
    std::string caret;
    if (from > 0) {
        out += "...";
        caret += "   ";
    }
    std::size_t i = from;
    while (i < to) {
        const Shown c = appendCharacter(out, line, i, style.utf8);
        // A tab is repeated as a tab so that both lines jump to the same stop; a control byte
        // shown as <07> adds four spaces.
        if (i < caretAt)
            caret.append(static_cast<std::size_t>(c.columns), line[i] == '\t' ? '\t' : ' ');
        i += c.bytes;
    }
    // A pair that straddles `to` leaves i one past it, so i is what tells whether bytes were left
    // out.
    if (i < line.size()) out += "...";
    out += '\n';
    out += caret;
    appendColored(out, "^", kCaretColor, style.color);
    out += '\n';
}

void appendPlace(std::string& out, std::string_view fileName, const SourcePosition& at,
                 const ReportStyle& style) {
    if (style.color) out += kBold;
    out += fileName;
    out += ':' + std::to_string(at.line) + ':' + std::to_string(at.column) + ':';
    if (style.color) out += kPlain;
    out += ' ';
}

void appendJsonNumber(std::string& out, std::string_view key, uint64_t n) {
    out += '"';
    // The key goes out unescaped, so it has to be plain text with no quote or backslash.
    out += key;
    out += "\":";
    out += std::to_string(n);
}

void appendJsonText(std::string& out, std::string_view key, std::string_view text) {
    out += '"';
    out += key;
    out += "\":";
    appendJsonString(out, text);
}

void appendJsonPlace(std::string& out, const SourcePosition& at) {
    appendJsonNumber(out, "line", at.line);
    out += ',';
    appendJsonNumber(out, "column", at.column);
}

}  // namespace

void appendDiagnosticText(std::string& out, std::string_view fileName, const Diagnostic& d,
                          const ReportStyle& style) {
    appendPlace(out, fileName, d.at, style);
    appendColored(out, "warning:", kWarningColor, style.color);
    out += ' ';
    out += d.message;
    out += ' ';
    appendColored(out, "[-W" + std::string(warningName(d.kind)) + "]", kWarningColor, style.color);
    out += '\n';
    // Columns count from 1 and the line's bytes from 0. The column must be at least 1, since 0
    // would wrap to a huge index.
    appendSourceLine(out, d.sourceLine, static_cast<std::size_t>(d.at.column - 1), style);
    for (const DiagnosticNote& n : d.notes) {
        appendPlace(out, fileName, n.at, style);
        appendColored(out, "note:", kNoteColor, style.color);
        out += ' ';
        out += n.message;
        out += '\n';
        appendSourceLine(out, n.sourceLine, static_cast<std::size_t>(n.at.column - 1), style);
    }
}

void appendDiagnosticJson(std::string& out, std::string_view fileName, const Diagnostic& d) {
    out += '{';
    appendJsonText(out, "file", fileName);
    out += ',';
    appendJsonPlace(out, d.at);
    out += ',';
    appendJsonText(out, "severity", d.severity == Severity::Warning ? "warning" : "note");
    out += ',';
    appendJsonText(out, "name", warningName(d.kind));
    out += ',';
    appendJsonText(out, "message", d.message);
    out += ",\"notes\":[";
    for (const DiagnosticNote& n : d.notes) {
        // The first note follows the opening bracket and gets no comma; later ones follow a
        // closing brace. The edits below use the same test.
        if (out.back() != '[') out += ',';
        out += '{';
        appendJsonPlace(out, n.at);
        out += ',';
        appendJsonText(out, "message", n.message);
        out += '}';
    }
    out += ']';
    if (d.fix) {
        out += ",\"fix\":{";
        appendJsonText(out, "title", d.fix->title);
        out += ",\"edits\":[";
        for (const TextEdit& e : d.fix->edits) {
            if (out.back() != '[') out += ',';
            out += '{';
            appendJsonPlace(out, e.at);
            out += ',';
            appendJsonNumber(out, "length", e.length);
            out += ',';
            appendJsonText(out, "insert", e.insert);
            out += '}';
        }
        out += "]}";
    }
    out += "}\n";
}

void appendJsonString(std::string& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == '"' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
            ++i;
        } else if (b < 0x20 || b == 0x7F) {
            switch (b) {
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    out += "\\u00";
                    out += kHex[b >> 4];
                    out += kHex[b & 15];
            }
            ++i;
        } else if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
        } else {
            const std::size_t start = i;
            // After a good read i stands past the character, and its bytes are copied unchanged. A
            // failed read has to leave i in place, since the step over the bad byte is taken here.
            if (platform::nextUtf8(bytes, i)) {
                out.append(bytes.substr(start, i - start));
            } else {
                out += "\\ufffd";
                ++i;
            }
        }
    }
    out += '"';
}

}  // namespace pellith::interpreter
