#include "interpreter/analysis/check.h"

#include <algorithm>

#include "interpreter/analysis/source_lines.h"
#include "interpreter/engine/decode.h"
#include "interpreter/engine/op_table.h"
#include "interpreter/reference/units.h"

namespace pellith::interpreter {
namespace {

constexpr std::string_view kWarningNames[kWarningKindCount] = {
    "missing-label",    "label-in-text",   "open-string", "code-in-string", "open-comment",
    "quote-in-comment", "extended-number", "stray-paren", "cut-text",
};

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

bool isDigit(uint8_t b) {
    return b >= '0' && b <= '9';
}

bool isUpper(uint8_t b) {
    return b >= 'A' && b <= 'Z';
}

bool isLower(uint8_t b) {
    return b >= 'a' && b <= 'z';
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

// Reading from the top: the commands and what they leave in S0.
struct CodeState {
    Top top = Top::Start;
    uint8_t by = 0;      // the command or label byte that left S0
    uint64_t byAt = 0;   // its position
    bool known = true;   // S0 is a constant known from the text
    uint16_t value = 0;  // that constant
    bool gap = false;    // something other than a command came since the last command
};

// A comment, as the ")" after it needs it.
struct CommentSeen {
    uint64_t position = 0;   // its "(", 0 before the first comment
    uint64_t last = 0;       // its ")"
    uint64_t innerOpen = 0;  // the last "(" inside it, outside its strings; 0 for none
};

struct Checker {
    std::string_view text;
    const CheckOptions& options;
    const DiagnosticSink& found;
    SourceLines lines;
    std::array<uint64_t, 256> firstDefinition;  // position of the first "[" per label
    // Per label: the first definition passed in code that is not the first
    // "[" of the text, 0 for none.
    std::array<uint64_t, 256> laterInCode{};
    // The double quote that opens the string the text ends in, 0 when it
    // ends in none.
    uint64_t openStringAt = 0;
    // The first string that looks to have swallowed code has been dealt
    // with; what the open string's warning then notes about it.
    bool suspectSeen = false;
    std::optional<DiagnosticNote> suspectNote;
    const JumpSink* jumps = nullptr;  // where the jumps go, if anywhere

    bool reports(WarningKind kind) const { return options.reports(kind); }

    uint8_t byteAt(uint64_t position) const { return static_cast<uint8_t>(text[position - 1]); }

    SourcePosition place(uint64_t position) const {
        const LineColumn lc = lineColumnOf(lines, position);
        return {position - 1, lc.line, lc.column};
    }

    std::string where(uint64_t position) const {
        const LineColumn lc = lineColumnOf(lines, position);
        return "line " + std::to_string(lc.line) + ", column " + std::to_string(lc.column);
    }

    Diagnostic make(WarningKind kind, uint64_t position, std::string message) const {
        Diagnostic d;
        d.kind = kind;
        d.at = place(position);
        d.sourceLine = lineAt(lines, position);
        d.message = std::move(message);
        return d;
    }

    DiagnosticNote noteAt(uint64_t position, std::string message) const {
        return {place(position), lineAt(lines, position), std::move(message)};
    }

    TextEdit edit(uint64_t position, uint64_t length, std::string insert) const {
        return {place(position), length, std::move(insert)};
    }

    void report(const Diagnostic& d) const {
        if (reports(d.kind)) found(d);
    }
};

// ---- commands ---------------------------------------------------------------

std::string digitsMistake(const CodeState& s, const std::string& digits) {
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

void checkDigits(const Checker& c, const CodeState& s, uint64_t position) {
    if (!c.reports(WarningKind::ExtendedNumber)) return;
    uint64_t end = position;
    while (end <= c.text.size() && isDigit(c.byteAt(end))) ++end;
    const std::string digits(c.text.substr(position - 1, end - position));
    Diagnostic d = c.make(WarningKind::ExtendedNumber, position, digitsMistake(s, digits));
    d.fix = Fix{"write '#" + digits + "'", {c.edit(position, 0, "#")}};
    c.report(d);
}

void checkJump(const Checker& c, const CodeState& s, uint64_t position) {
    const uint8_t label = static_cast<uint8_t>(s.value % 256);
    const bool pushed = s.top == Top::NumberStart || s.top == Top::Number || s.top == Top::Letter;
    if (c.jumps != nullptr && *c.jumps) {
        if (pushed && s.known)
            (*c.jumps)({position, s.byAt, true, label});
        else
            (*c.jumps)({position, 0, false, 0});
    }
    if (!pushed || !s.known || c.firstDefinition[label] != 0 ||
        !c.reports(WarningKind::MissingLabel))
        return;
    const bool visible = isVisibleByte(label);
    std::string message = "jump to label " + labelName(label) +
                          (visible ? ", but no " + definitionName(label) + " defines it"
                                   : ", but no '[' is followed by that byte") +
                          ": when the jump is taken the program ends here; ";
    std::optional<Fix> fix;
    if (s.top == Top::Letter && isUpper(s.by)) {
        const std::string lower(1, static_cast<char>(s.by + 32));
        message += quotedByte(s.by) + " pushes " + std::to_string(s.value) +
                   ", and labels are lower-case letters: write '" + lower + "'";
        if (c.firstDefinition[static_cast<uint8_t>(s.by + 32)] != 0)
            fix = Fix{"write '" + lower + "'", {c.edit(s.byAt, 1, lower)}};
    } else {
        message += "define the label or correct its name";
    }
    Diagnostic d = c.make(WarningKind::MissingLabel, position, std::move(message));
    d.fix = std::move(fix);
    c.report(d);
}

void checkCommand(const Checker& c, CodeState& s, uint64_t position) {
    const uint8_t b = c.byteAt(position);
    if (isDigit(b)) {
        const bool fresh = s.top == Top::NumberStart || (s.top == Top::Number && !s.gap) ||
                           s.top == Top::Start || s.top == Top::Unreachable;
        if (!fresh) checkDigits(c, s, position);
        s.value = static_cast<uint16_t>((s.value * 10u + (b - '0')) % 65536);
        s.top = Top::Number;
        s.gap = false;
    } else if (b == '#') {
        s = {Top::NumberStart, b, position, true, 0, false};
    } else if (isUpper(b)) {
        s = {Top::Letter, b, position, true, static_cast<uint16_t>(b - 'A'), false};
    } else if (isLower(b)) {
        s = {Top::Letter, b, position, true, b, false};
    } else if (b == ']') {
        checkJump(c, s, position);
        s = {Top::Other, b, position, false, 0, false};
    } else if (b == '}') {
        s = {Top::Unreachable, b, position, false, 0, false};
    } else if (b == ';') {
        s.top = Top::Other;  // S0 stays as it was: only a line end is written
        s.by = b;
        s.byAt = position;
        s.gap = false;
    } else {
        s = {Top::Other, b, position, false, 0, false};
    }
}

// ---- strings and comments -----------------------------------------------------

// The label first defined by the "[" at q inside a string or comment, when
// a later definition in the code is the one the writer meant.
void checkDefinitionInText(const Checker& c, const TextUnit& u, uint64_t q) {
    if (c.byteAt(q) != '[' || q == c.text.size()) return;
    const uint8_t label = c.byteAt(q + 1);
    const uint64_t code = c.laterInCode[label];
    if (c.firstDefinition[label] != q || code == 0 || !c.reports(WarningKind::LabelInText)) return;
    Diagnostic d =
        c.make(WarningKind::LabelInText, q,
               "every jump to label " + labelName(label) + " lands here, inside a " +
                   (u.kind == UnitKind::Comment ? "comment" : "string") + ", at the first " +
                   definitionName(label) + " of the program, not at the one in the code at " +
                   c.where(code) + "; rename one of the two labels or take this one out");
    d.notes.push_back(c.noteAt(
        code, "jumps to " + labelName(label) + " do not reach this " + definitionName(label)));
    c.report(d);
}

// The never-closed string whose '"' is at q; noted with the string that
// probably began the trouble.
void warnOpenString(const Checker& c, uint64_t q, std::string message) {
    if (!c.reports(WarningKind::OpenString)) return;
    Diagnostic d = c.make(WarningKind::OpenString, q, std::move(message));
    if (c.suspectNote) d.notes.push_back(*c.suspectNote);
    c.report(d);
}

// One sign that a string took in code: its position and how to name it.
struct CodeSign {
    uint64_t position = 0;
    std::string what;
};

// Bytes from `from` to `to` (1-based, inclusive) that read as code rather
// than text: a number ("#12"), a cell fetched or stored by a lone capital
// ("A@", "B!"), a jump to a letter ("a]"). Counts them up to two and keeps
// the first.
int countCodeSigns(const Checker& c, uint64_t from, uint64_t to, CodeSign& first) {
    int signs = 0;
    for (uint64_t q = from; q < to && signs < 2; ++q) {
        const uint8_t b = c.byteAt(q), next = c.byteAt(q + 1);
        const uint8_t before = q > from ? c.byteAt(q - 1) : ' ';
        const bool afterWord = isUpper(before) || isLower(before) || before == '[';
        uint64_t length = 0;
        if (b == '#' && isDigit(next)) {
            length = 2;
            while (q + length <= to && length < 7 && isDigit(c.byteAt(q + length))) ++length;
        } else if (isUpper(b) && !afterWord && (next == '@' || next == '!')) {
            length = 2;
        } else if (isLower(b) && !afterWord && next == ']') {
            length = 2;
        }
        if (length == 0) continue;
        if (signs++ == 0) first = {q, quoted(c.text.substr(q - 1, length)) + " at " + c.where(q)};
        q += length - 1;
    }
    return signs;
}

// A closed string that runs over a line end and takes in what looks like
// code: the trouble that a forgotten closing quote starts, after which every
// later string is read inside out. Strings may span lines on purpose; those
// hold text, and the quote that ends them does not begin a string of its
// own line. What it took in, or nothing.
std::optional<CodeSign> swallowedCode(const Checker& c, const TextUnit& u) {
    const uint64_t end = u.open ? c.text.size() : u.last - 1;  // the string's last byte
    const std::string_view inside = c.text.substr(u.position, end - u.position);
    const std::size_t lf = inside.find('\n');
    if (lf == std::string_view::npos) return std::nullopt;
    const uint64_t continuation = u.position + 1 + lf + 1;  // the first byte after the line end
    CodeSign first;
    const int signs = continuation <= end ? countCodeSigns(c, continuation, end, first) : 0;
    // The closing quote begins its line's strings: that line, alone, pairs
    // its quotes, as a line written with a string in it does.
    bool opensItsLine = false;
    if (!u.open) {
        uint64_t quotes = 0;
        for (uint64_t q = u.last; q <= c.text.size() && c.byteAt(q) != '\n'; ++q)
            quotes += c.byteAt(q) == '"';
        opensItsLine = quotes % 2 == 0;
    }
    if (signs >= 2) return first;
    if (opensItsLine)
        return CodeSign{u.last,
                        "the '\"' at " + c.where(u.last) + ", which begins a string on its line"};
    return std::nullopt;
}

void checkString(Checker& c, const TextUnit& u) {
    if (!c.suspectSeen && !u.open && c.reports(WarningKind::CodeInString)) {
        if (const std::optional<CodeSign> sign = swallowedCode(c, u)) {
            c.suspectSeen = true;
            const uint64_t firstLine = lineColumnOf(c.lines, u.position).line;
            const std::string runs = "this string runs on past the end of line " +
                                     std::to_string(firstLine) +
                                     " and takes in what looks like code (" + sign->what + ")";
            if (c.openStringAt != 0 && c.reports(WarningKind::OpenString)) {
                c.suspectNote =
                    c.noteAt(u.position, "the trouble may begin here: " + runs +
                                             "; if its closing '\"' is missing, each later '\"' "
                                             "closes a string where one was meant to begin");
            } else {
                c.report(c.make(WarningKind::CodeInString, u.position,
                                runs + ": its closing '\"' may be missing, and then the strings "
                                       "after it are read inside out; a string that spans lines "
                                       "on purpose holds only text"));
            }
        }
    }
    if (u.open)
        warnOpenString(c, u.position,
                       "this string is never closed: everything after the '\"' is written out, to "
                       "the end of the program, and no command after it runs; add the closing "
                       "'\"'");
    for (uint64_t q = u.position + 1; q < u.last; ++q) checkDefinitionInText(c, u, q);
}

// A comment: whether it is closed, the double quotes in it (each begins a
// string), and the labels first defined in it; each warning in the order of
// its place.
void checkComment(const Checker& c, const TextUnit& u, CommentSeen& seen) {
    // The strings in it: whether the last one runs to the end of the text.
    bool inString = false;
    uint64_t lastOpening = 0;
    seen = {u.position, u.last, 0};
    for (uint64_t q = u.position + 1; q <= u.last; ++q) {
        const uint8_t b = c.byteAt(q);
        if (b == '"') {
            inString = !inString;
            if (inString) lastOpening = q;
        } else if (b == '(' && !inString && q < u.last) {
            seen.innerOpen = q;
        }
    }
    const bool stringLeftOpen = u.open && inString;
    if (u.open && !stringLeftOpen && c.reports(WarningKind::OpenComment))
        c.report(c.make(WarningKind::OpenComment, u.position,
                        "this comment is never closed: the rest of the program after the '(' is "
                        "passed over; add the closing ')'"));
    bool opening = false;
    for (uint64_t q = u.position + 1; q <= u.last; ++q) {
        checkDefinitionInText(c, u, q);
        if (c.byteAt(q) != '"') continue;
        opening = !opening;
        if (!opening) continue;
        if (stringLeftOpen && q == lastOpening)
            warnOpenString(c, q,
                           "this '\"' inside a comment starts a string that is never closed: "
                           "everything after it is written out, to the end of the program; leave "
                           "double quotes out of comments");
        else if (c.reports(WarningKind::QuoteInComment))
            c.report(c.make(
                WarningKind::QuoteInComment, q,
                "this '\"' inside a comment starts a string: the text up to the next '\"' is "
                "written out when the program runs; leave double quotes out of comments ('#34\\' "
                "writes one)"));
    }
}

// The ")" bytes between units: outside any comment they do nothing.
void checkStrayCloses(const Checker& c, uint64_t from, uint64_t to, const CommentSeen& comment) {
    if (!c.reports(WarningKind::StrayParen)) return;
    for (uint64_t q = from; q < to; ++q) {
        if (c.byteAt(q) != ')') continue;
        if (comment.innerOpen != 0) {
            Diagnostic d = c.make(
                WarningKind::StrayParen, q,
                "this ')' is outside any comment and does nothing: comments do not nest, so "
                "the comment that began at " +
                    c.where(comment.position) + " ended at the first ')', at " +
                    c.where(comment.last) +
                    ", and the bytes between are read as commands; remove the inner '(' and ')'");
            d.notes.push_back(c.noteAt(comment.last, "the comment ended here"));
            d.fix = Fix{"remove the inner '(' and ')'",
                        {c.edit(comment.innerOpen, 1, ""), c.edit(comment.last, 1, "")}};
            c.report(d);
        } else {
            Diagnostic d = c.make(WarningKind::StrayParen, q,
                                  "this ')' is outside any comment and does nothing; remove it, "
                                  "or add the '(' that should begin the comment");
            d.fix = Fix{"remove the ')'", {c.edit(q, 1, "")}};
            c.report(d);
        }
    }
}

// What the checks need to know of the whole text before they begin: the
// label definitions in the code, and whether the text ends in an open string.
void survey(Checker& c) {
    TextUnit last;
    for (uint64_t pos = 1;;) {
        const TextUnit u = nextUnit(c.text, pos);
        if (u.kind == UnitKind::None) break;
        if (u.kind == UnitKind::Label && u.last > u.position) {
            const uint8_t label = c.byteAt(u.last);
            if (c.firstDefinition[label] != u.position && c.laterInCode[label] == 0)
                c.laterInCode[label] = u.position;
        }
        last = u;
    }
    if (!last.open) return;
    if (last.kind == UnitKind::String) {
        c.openStringAt = last.position;
        return;
    }
    bool inString = false;
    for (uint64_t q = last.position + 1; q <= last.last; ++q) {
        if (c.byteAt(q) != '"') continue;
        inString = !inString;
        if (inString) c.openStringAt = q;
    }
    if (!inString) c.openStringAt = 0;
}

}  // namespace

std::string_view warningName(WarningKind kind) {
    return kWarningNames[static_cast<std::size_t>(kind)];
}

std::optional<WarningKind> warningKindNamed(std::string_view name) {
    for (std::size_t k = 0; k < kWarningKindCount; ++k)
        if (kWarningNames[k] == name) return static_cast<WarningKind>(k);
    return std::nullopt;
}

void checkProgram(std::string_view text, const CheckOptions& options, const DiagnosticSink& found) {
    checkProgram(text, options, found, JumpSink());
}

void checkProgram(std::string_view text, const CheckOptions& options, const DiagnosticSink& found,
                  const JumpSink& jumps) {
    Checker c{text, options, found, indexLines(text), findLabels(text), {}, 0, false, {}, &jumps};
    survey(c);

    CodeState s;
    CommentSeen lastComment;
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
                s = {Top::Entry, label, u.position, false, 0, false};
                break;
            }
            case UnitKind::String:
                checkString(c, u);
                s.gap = true;
                break;
            case UnitKind::Comment:
                checkComment(c, u, lastComment);
                s.gap = true;
                break;
            case UnitKind::None: break;
        }
    }
}

std::vector<Diagnostic> checkProgram(std::string_view text, const CheckOptions& options) {
    std::vector<Diagnostic> all;
    checkProgram(text, options, [&](const Diagnostic& d) { all.push_back(d); });
    return all;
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
    d.kind = WarningKind::CutText;
    d.at = {cut,
            1 + static_cast<uint64_t>(std::count(fileBytes.begin(), fileBytes.begin() + cut, '\n')),
            cut - lineStart + 1};
    d.sourceLine = line;
    d.message = "byte 0x1A ends the program text here: the " + std::to_string(rest.size()) +
                " bytes after it are not loaded; remove it if they belong to the program";
    d.fix = Fix{"remove the byte 0x1A", {{d.at, 1, ""}}};
    return d;
}

}  // namespace pellith::interpreter
