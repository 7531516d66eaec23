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

struct Diagnostic {
    enum class Severity { Warning, Note };
    Severity severity = Severity::Warning;
    uint64_t line = 0;            // 1-based
    uint64_t column = 0;          // 1-based, in bytes
    std::string_view sourceLine;  // the line, without its line end, to show under the message
    std::string message;
};

// The warnings on a program text as loaded, in the order of their places,
// each followed by its notes.
std::vector<Diagnostic> checkProgram(std::string_view text);

// A byte 0x1A in the file that cuts off more than blanks and line ends:
// nothing after it is loaded. `fileBytes` is the whole file as it is stored.
std::optional<Diagnostic> checkCut(std::string_view fileBytes);

// The diagnostic in GCC's form: "FILE:LINE:COLUMN: warning: MESSAGE", then
// the source line and a caret under the byte. Control bytes in the line are
// shown as <xx>; a long line is cut to the part around the byte.
void appendDiagnostic(std::string& out, std::string_view fileName, const Diagnostic& d);

}  // namespace pellith::interpreter
