#include "interpreter/analysis/check.h"

#include <algorithm>
#include <array>

#include "interpreter/analysis/source_lines.h"
#include "interpreter/engine/decode.h"
#include "interpreter/engine/op_table.h"
#include "interpreter/reference/units.h"

namespace pellith::interpreter {
namespace {

// A command byte whose command is one of the two-operand operators.
constexpr bool isOperatorByte(uint8_t b) {
#define PELLITH_OPERATOR_ROW(name, ...) OpCode::name,
    constexpr OpCode kOperators[] = {PELLITH_OPERATORS(PELLITH_OPERATOR_ROW)};
#undef PELLITH_OPERATOR_ROW
#define PELLITH_OPERATOR_BYTE(byte, op)                                               \
    if (b == static_cast<uint8_t>(byte))                                              \
        return std::find(std::begin(kOperators), std::end(kOperators), OpCode::op) != \
               std::end(kOperators);
    PELLITH_COMMANDS(PELLITH_OPERATOR_BYTE)
#undef PELLITH_OPERATOR_BYTE
    return false;
}

constexpr std::size_t kShownAround = 60;  // bytes of a long line shown each side of the caret

bool isDigit(uint8_t b) {
    return b >= '0' && b <= '9';
}

std::string quoted(std::string_view bytes) {
    std::string s = "'";
    appendShownBytes(s, bytes);
    return s + "'";
}

std::string quotedByte(uint8_t b) {
    return quoted(std::string_view(reinterpret_cast<const char*>(&b), 1));
}

// What S0 holds, as far as reading the text from the top can tell.
enum class Top {
    Start,        // nothing has run yet: S0 is 0
    NumberStart,  // "#"
    Number,       // digits after "#"
    Letter,       // a letter's value
    Entry,        // right after a label definition: whatever a jump brings
    Other,        // the result of another command
    Unreachable,  // after "}": only a jump comes here, through a label
};

struct Group {
    uint64_t position;  // where the warning is, for the order
    std::vector<Diagnostic> diagnostics;
};

struct Checker {
    std::string_view text;
    SourceLines lines;
    std::array<uint64_t, 256> firstDefinition{};  // position of the first "[" per label
    std::vector<Group> groups;
    std::vector<JumpSite> jumps;

    Diagnostic at(uint64_t position, Diagnostic::Severity severity, std::string message) const {
        const LineColumn lc = lineColumnOf(lines, position);
        Diagnostic d{severity, lc.line, lc.column, lineText(lines, lc.line), std::move(message)};
        d.position = position;
        return d;
    }

    std::string where(uint64_t position) const {
        const LineColumn lc = lineColumnOf(lines, position);
        return "line " + std::to_string(lc.line) + ", column " + std::to_string(lc.column);
    }

    Diagnostic& warn(uint64_t position, std::string message) {
        groups.push_back(
            {position, {at(position, Diagnostic::Severity::Warning, std::move(message))}});
        return groups.back().diagnostics.front();
    }

    void note(uint64_t position, std::string message) {
        groups.back().diagnostics.push_back(
            at(position, Diagnostic::Severity::Note, std::move(message)));
    }

    uint8_t byteAt(uint64_t position) const { return static_cast<uint8_t>(text[position - 1]); }
};

// Reading from the top: the commands and what they leave in S0.
struct CodeState {
    Top top = Top::Start;
    uint8_t by = 0;      // the command or label byte that left S0
    bool known = true;   // S0 is a constant known from the text
    uint16_t value = 0;  // that constant
    bool gap = false;    // something other than a command came since the last command
    uint64_t from = 0;   // where the constant began: its "#", letter or first digit
};

std::string digitsMistake(const Checker& c, const CodeState& s, uint64_t position) {
    uint64_t end = position;
    while (end <= c.text.size() && isDigit(c.byteAt(end))) ++end;
    const std::string digits(c.text.substr(position - 1, end - position));
    uint32_t made = s.value;
    for (char d : digits) made = (made * 10 + static_cast<uint32_t>(d - '0')) % 65536;
    const std::string by = quotedByte(s.by);
    std::string what;
    switch (s.top) {
        case Top::Letter: what = "the value of " + by + " (" + std::to_string(s.value) + ")"; break;
        case Top::Number:
            what = "the number " + std::to_string(s.value) +
                   " before them (digits go on across blanks, line ends, strings and comments)";
            break;
        case Top::Entry:
            what = "the value on top after the label " + definitionName(s.by) +
                   " (after a jump to it, the jump's condition)";
            break;
        default:
            if (s.by == '@')
                what = "the value that '@' fetched";
            else if (s.by == '?')
                what = "the number that '?' read";
            else if (isOperatorByte(s.by))
                what = "the result of " + by;
            else
                what = "the value left on top after " + by;
    }
    std::string message = quoted(digits) + " extends " + what;
    if (s.known) message += ", making " + std::to_string(made);
    return message + ", instead of pushing " + digits + "; write '#" + digits +
           "' to push a new number";
}

void checkCommand(Checker& c, CodeState& s, uint64_t position) {
    const uint8_t b = c.byteAt(position);
    if (isDigit(b)) {
        const bool fresh = s.top == Top::NumberStart || (s.top == Top::Number && !s.gap) ||
                           s.top == Top::Start || s.top == Top::Unreachable;
        if (!fresh) {
            Diagnostic& d = c.warn(position, digitsMistake(c, s, position));
            while (d.position + d.length <= c.text.size() &&
                   isDigit(c.byteAt(d.position + d.length)))
                ++d.length;
            const std::string digits(c.text.substr(position - 1, d.length));
            d.fixes.push_back({"Insert '#' before '" + digits + "'", position, 0, "#"});
        }
        if (s.top == Top::Start || s.top == Top::Unreachable) s.from = position;
        s.value = static_cast<uint16_t>((s.value * 10u + (b - '0')) % 65536);
        s.top = Top::Number;
        s.gap = false;
    } else if (b == '#') {
        s = {Top::NumberStart, b, true, 0, false, position};
    } else if (b >= 'A' && b <= 'Z') {
        s = {Top::Letter, b, true, static_cast<uint16_t>(b - 'A'), false, position};
    } else if (b >= 'a' && b <= 'z') {
        s = {Top::Letter, b, true, b, false, position};
    } else if (b == ']') {
        const uint8_t label = static_cast<uint8_t>(s.value % 256);
        const bool pushed =
            s.top == Top::NumberStart || s.top == Top::Number || s.top == Top::Letter;
        if (pushed && s.known)
            c.jumps.push_back({position, s.from, true, label});
        else
            c.jumps.push_back({position, 0, false, 0});
        if (pushed && s.known && c.firstDefinition[label] == 0) {
            std::string message =
                "jump to label " + labelName(label) +
                (isVisibleByte(label) ? ", but no " + definitionName(label) + " defines it"
                                      : ", but no '[' is followed by that byte") +
                ": when the jump is taken the program ends here; ";
            const bool capital = s.top == Top::Letter && s.by <= 'Z';
            const auto lower = static_cast<uint8_t>(s.by + 32);
            if (capital)
                message += quotedByte(s.by) + " pushes " + std::to_string(s.value) +
                           ", and labels are lower-case letters: write " + quotedByte(lower);
            else
                message += "define the label or correct its name";
            Diagnostic& d = c.warn(position, message);
            if (capital)
                d.fixes.push_back({"Write " + quotedByte(lower), s.from, 1,
                                   std::string(1, static_cast<char>(lower))});
        }
        s = {Top::Other, b, false, 0, false};
    } else if (b == '}') {
        s = {Top::Unreachable, b, false, 0, false};
    } else if (b == ';') {
        s.top = Top::Other;  // S0 stays as it was: only a line end is written
        s.by = b;
        s.gap = false;
    } else {
        s = {Top::Other, b, false, 0, false};
    }
}

// A string or comment: the labels first defined in it, and double quotes in
// a comment.
struct TextDefinition {
    uint64_t position = 0;  // of the "["
    bool inComment = false;
};

void checkTextUnit(Checker& c, const TextUnit& u, std::array<TextDefinition, 256>& inText) {
    for (uint64_t q = u.position; q < u.last; ++q) {
        if (c.byteAt(q) != '[') continue;
        const uint8_t label = c.byteAt(q + 1);
        if (c.firstDefinition[label] == q) inText[label] = {q, u.kind == UnitKind::Comment};
    }
    if (u.kind == UnitKind::String) {
        if (u.open)
            c.warn(u.position,
                   "this string is never closed: everything after the '\"' is written out, to the "
                   "end of the program, and no command after it runs; add the closing '\"'");
        return;
    }
    // The double quotes that begin strings in the comment; the last one's
    // string may run to the end of the text.
    std::vector<uint64_t> opening;
    bool inString = false;
    for (uint64_t q = u.position + 1; q <= u.last; ++q) {
        if (c.byteAt(q) != '"') continue;
        inString = !inString;
        if (inString) opening.push_back(q);
    }
    for (uint64_t q : opening) {
        if (u.open && inString && q == opening.back())
            c.warn(q,
                   "this '\"' inside a comment starts a string that is never closed: everything "
                   "after it is written out, to the end of the program; leave double quotes out of "
                   "comments");
        else
            c.warn(
                q,
                "this '\"' inside a comment starts a string: the text up to the next '\"' is "
                "written out when the program runs; leave double quotes out of comments ('#34\\' "
                "writes one)");
    }
    if (u.open && !inString)
        c.warn(
            u.position,
            "this comment is never closed: the rest of the program after the '(' is passed over; "
            "add the closing ')'");
}

// The ")" bytes between units: outside any comment they do nothing.
void checkStrayCloses(Checker& c, uint64_t from, uint64_t to, const TextUnit& lastComment) {
    for (uint64_t q = from; q < to; ++q) {
        if (c.byteAt(q) != ')') continue;
        if (lastComment.kind == UnitKind::Comment) {
            c.warn(q,
                   "this ')' is outside any comment and does nothing: comments do not nest, so "
                   "the comment that began at " +
                       c.where(lastComment.position) + " ended at the first ')', at " +
                       c.where(lastComment.last) +
                       ", and the bytes between are read as commands; remove the inner '(' "
                       "and ')'");
            c.note(lastComment.last, "the comment ended here");
        } else {
            c.warn(q,
                   "this ')' is outside any comment and does nothing; remove it, or add the '(' "
                   "that should begin the comment")
                .fixes.push_back({"Remove the ')'", q, 1, ""});
        }
    }
}

}  // namespace

ProgramReading readProgram(std::string_view text) {
    Checker c{text, indexLines(text), findLabels(text), {}, {}};

    std::array<TextDefinition, 256> inText{};
    std::array<uint64_t, 256> laterInCode{};
    CodeState s;
    TextUnit lastComment;
    uint64_t after = 1;  // the first byte after the last unit
    for (uint64_t pos = 1;;) {
        const TextUnit u = nextUnit(text, pos);
        checkStrayCloses(c, after, u.kind == UnitKind::None ? text.size() + 1 : u.position,
                         lastComment);
        if (u.kind == UnitKind::None) break;
        if (u.position != after) s.gap = true;
        after = u.last + 1;
        switch (u.kind) {
            case UnitKind::Command: checkCommand(c, s, u.position); break;
            case UnitKind::Label: {
                const uint8_t label = u.last > u.position ? c.byteAt(u.last) : 0;
                if (u.last > u.position && c.firstDefinition[label] != u.position &&
                    laterInCode[label] == 0)
                    laterInCode[label] = u.position;
                s = {Top::Entry, label, false, 0, false};
                break;
            }
            case UnitKind::String:
            case UnitKind::Comment:
                checkTextUnit(c, u, inText);
                s.gap = true;
                if (u.kind == UnitKind::Comment) lastComment = u;
                break;
            case UnitKind::None: break;
        }
    }

    for (int label = 0; label < 256; ++label) {
        const TextDefinition& d = inText[label];
        const uint64_t code = laterInCode[label];
        if (d.position == 0 || code == 0) continue;
        const auto b = static_cast<uint8_t>(label);
        c.warn(d.position, "every jump to label " + labelName(b) + " lands here, inside a " +
                               (d.inComment ? "comment" : "string") + ", at the first " +
                               definitionName(b) +
                               " of the program, not at the one in the code at " + c.where(code) +
                               "; rename one of the two labels or take this one out");
        c.note(code, "jumps to " + labelName(b) + " do not reach this " + definitionName(b));
    }

    std::stable_sort(c.groups.begin(), c.groups.end(),
                     [](const Group& a, const Group& b) { return a.position < b.position; });
    ProgramReading reading;
    for (Group& g : c.groups)
        for (Diagnostic& d : g.diagnostics) reading.diagnostics.push_back(std::move(d));
    reading.jumps = std::move(c.jumps);
    return reading;
}

std::vector<Diagnostic> checkProgram(std::string_view text) {
    return readProgram(text).diagnostics;
}

std::optional<Diagnostic> checkCut(std::string_view fileBytes) {
    const std::size_t cut = fileBytes.find('\x1a');
    if (cut == std::string_view::npos) return std::nullopt;
    const std::string_view rest = fileBytes.substr(cut + 1);
    if (rest.find_first_not_of(std::string_view("\x1a\r\n \t\0", 6)) == std::string_view::npos)
        return std::nullopt;
    const std::size_t lineStart =
        fileBytes.rfind('\n', cut) == std::string_view::npos ? 0 : fileBytes.rfind('\n', cut) + 1;
    std::size_t lineEnd = fileBytes.find('\n', cut);
    if (lineEnd == std::string_view::npos) lineEnd = fileBytes.size();
    std::string_view line = fileBytes.substr(lineStart, lineEnd - lineStart);
    if (line.ends_with('\r')) line.remove_suffix(1);
    Diagnostic d;
    d.line =
        1 + static_cast<uint64_t>(std::count(fileBytes.begin(), fileBytes.begin() + cut, '\n'));
    d.column = cut - lineStart + 1;
    d.position = cut + 1;
    d.sourceLine = line;
    d.message = "byte 0x1A ends the program text here: the " + std::to_string(rest.size()) +
                " bytes after it are not loaded; remove it if they belong to the program";
    return d;
}

void appendDiagnostic(std::string& out, std::string_view fileName, const Diagnostic& d) {
    out += fileName;
    out += ':' + std::to_string(d.line) + ':' + std::to_string(d.column) + ": ";
    out += d.severity == Diagnostic::Severity::Warning ? "warning: " : "note: ";
    out += d.message;
    out += '\n';
    // The line around the byte, and a caret under it: tabs stay tabs so that
    // the caret lines up however wide the terminal's tab stops are.
    const std::string_view line = d.sourceLine;
    const std::size_t index = std::min<std::size_t>(d.column - 1, line.size());
    const std::size_t from = index > kShownAround ? index - kShownAround : 0;
    const std::size_t to = std::min(line.size(), index + kShownAround);
    std::string caret;
    if (from > 0) {
        out += "...";
        caret += "   ";
    }
    appendShownBytes(out, line.substr(from, to - from));
    if (to < line.size()) out += "...";
    out += '\n';
    for (std::size_t i = from; i < index; ++i) {
        const auto b = static_cast<unsigned char>(line[i]);
        caret.append(static_cast<std::size_t>(shownWidth(b)), b == '\t' ? '\t' : ' ');
    }
    out += caret + "^\n";
}

}  // namespace pellith::interpreter
