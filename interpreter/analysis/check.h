#pragma once
// Likely mistakes in a program: places where it does what its writer
// probably did not mean. Each warning says what will happen and the usual
// fix; notes may follow it to point at other places, and where one edit (or
// a few) mends it for sure, the warning carries that fix.
//
// The text is read from the top as the run reads it with no jump taken:
// that is what "inside a comment" or "right after" means here.
//
// Diagnostics are handed out one by one as they are found, in the order of
// their places, and none is kept: the checker's memory does not grow with
// their number. pellith-check writes each as it comes; an editor collects
// them (checkProgram's second form).

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellith::interpreter {

// The kinds of warning, each with its short name (warningName): pellith-check
// shows it as [-Wname], and -Wno-name turns the kind off.
enum class WarningKind : uint8_t {
    MissingLabel,  // missing-label: a jump to a constant label that no "[" defines
    LabelInText,   // label-in-text: a label first defined in a string or comment, and again in code
    OpenString,    // open-string: a string never closed
    CodeInString,  // code-in-string: a string that runs over a line end and takes in code
    OpenComment,   // open-comment: a comment never closed
    QuoteInComment,  // quote-in-comment: a double quote inside a comment
    ExtendedNumber,  // extended-number: digits that extend the value on top instead of a new number
    StrayParen,      // stray-paren: a ")" outside any comment
    CutText,         // cut-text: a byte 0x1A that leaves the rest of the file unloaded
};
inline constexpr std::size_t kWarningKindCount = 9;

// "missing-label" and so on.
std::string_view warningName(WarningKind kind);
// The kind of that short name; nothing for a name no kind has.
std::optional<WarningKind> warningKindNamed(std::string_view name);

enum class Severity : uint8_t { Warning, Note };

// A place in the checked text: the byte at `offset` (0-based), on `line`
// (1-based) at `column` (1-based, counted in bytes). Line and column are the
// same in the program file, whose lines the loaded text keeps one for one.
struct SourcePosition {
    uint64_t offset = 0;
    uint64_t line = 0;
    uint64_t column = 0;
};

// A second place that explains the warning.
struct DiagnosticNote {
    SourcePosition at;
    std::string_view sourceLine;  // the line of `at`, without its line end
    std::string message;
};

// One change: the `length` bytes at `at` replaced by `insert` (length 0:
// inserted before the byte at `at`; insert empty: the bytes removed).
struct TextEdit {
    SourcePosition at;
    uint64_t length = 0;
    std::string insert;
};

// What mends the warning: the title says it ("write '#1'"), the edits do it,
// in the order of their places and none overlapping another.
struct Fix {
    std::string title;
    std::vector<TextEdit> edits;
};

struct Diagnostic {
    WarningKind kind = WarningKind::MissingLabel;
    Severity severity = Severity::Warning;
    SourcePosition at;
    std::string_view sourceLine;  // the line of `at`, without its line end, to show under it
    std::string message;
    std::vector<DiagnosticNote> notes;
    std::optional<Fix> fix;
};

// Which kinds are reported: all of them unless turned off.
struct CheckOptions {
    std::array<bool, kWarningKindCount> enabled;
    CheckOptions() { enabled.fill(true); }
    bool reports(WarningKind kind) const { return enabled[static_cast<std::size_t>(kind)]; }
};

// Called with each diagnostic as it is found. The diagnostic, and the views
// into the text it holds, are valid during the call.
using DiagnosticSink = std::function<void(const Diagnostic&)>;

// Checks a program text as loaded, handing every diagnostic of a kind that
// `options` reports to `found`, in the order of their places. The positions
// are in `text`, which must outlive the call's diagnostics' views.
void checkProgram(std::string_view text, const CheckOptions& options, const DiagnosticSink& found);

// A jump command read in the code, and when its label is a constant pushed
// right before it (with only blanks, strings or comments between), that
// label: where an editor goes from a jump, and the jumps it lists for a label.
struct JumpSite {
    uint64_t position = 0;   // the "]", 1-based
    uint64_t valueFrom = 0;  // the constant's first byte ("#" or a letter), 0 if none
    bool constant = false;
    uint8_t label = 0;
};
using JumpSink = std::function<void(const JumpSite&)>;

// The same, also handing every jump read in the code to `jumps`, in text order.
void checkProgram(std::string_view text, const CheckOptions& options, const DiagnosticSink& found,
                  const JumpSink& jumps);

// The same, collected: for a text whose diagnostics fit in memory.
std::vector<Diagnostic> checkProgram(std::string_view text, const CheckOptions& options = {});

// A byte 0x1A in the file that cuts off more than blanks and line ends:
// nothing after it is loaded. `fileBytes` is the whole file as it is stored,
// and the diagnostic's positions (and its fix's) are in those bytes.
std::optional<Diagnostic> checkCut(std::string_view fileBytes);

}  // namespace pellith::interpreter
