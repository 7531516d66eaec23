#pragma once
// Likely mistakes in a program: places where it does what its writer
// probably did not mean. Each warning says what will happen and the usual
// fix; a note may follow it to point at a second place.
//
// The text is read from the top as the run reads it with no jump taken:
// that is what "inside a comment" or "right after" means here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellith::interpreter {

// A change to the text that mends a mistake: `length` bytes from `position`
// (1-based; 0 bytes for an insertion) become `replacement`.
struct Fix {
    std::string title;  // what the change does, for an editor's menu
    uint64_t position = 0;
    uint64_t length = 0;
    std::string replacement;
};

struct Diagnostic {
    enum class Severity { Warning, Note };
    Severity severity = Severity::Warning;
    uint64_t line = 0;            // 1-based
    uint64_t column = 0;          // 1-based, in bytes
    std::string_view sourceLine;  // the line, without its line end, to show under the message
    std::string message;
    uint64_t position = 0;  // 1-based, in the text that was checked
    uint64_t length = 1;    // the bytes the diagnostic is about, from `position`
    std::string name{};     // the warning's short name, when it has one
    std::vector<Fix> fixes{};
};

// A jump command read in the code, and when the label is a constant pushed
// right before it (with only blanks, strings or comments between), that label.
struct JumpSite {
    uint64_t position = 0;   // the "]"
    uint64_t valueFrom = 0;  // the first byte of the constant ("#" or a letter), 0 if none
    bool constant = false;
    uint8_t label = 0;
};

// What reading a program from the top finds: the warnings, in the order of
// their places, each followed by its notes; and the jumps, in text order.
struct ProgramReading {
    std::vector<Diagnostic> diagnostics;
    std::vector<JumpSite> jumps;
};

ProgramReading readProgram(std::string_view text);

// The warnings of readProgram alone.
std::vector<Diagnostic> checkProgram(std::string_view text);

// A byte 0x1A in the file that cuts off more than blanks and line ends:
// nothing after it is loaded. `fileBytes` is the whole file as it is stored.
std::optional<Diagnostic> checkCut(std::string_view fileBytes);

// The diagnostic in GCC's form: "FILE:LINE:COLUMN: warning: MESSAGE", then
// the source line and a caret under the byte. Control bytes in the line are
// shown as <xx>; a long line is cut to the part around the byte.
void appendDiagnostic(std::string& out, std::string_view fileName, const Diagnostic& d);

}  // namespace pellith::interpreter
