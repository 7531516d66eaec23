#pragma once
// Diagnostics as text: the form compilers use, for a terminal or a log, and
// JSON, one object a line, for editors and scripts.

#include <string>
#include <string_view>

#include "interpreter/analysis/check.h"

namespace pellith::interpreter {

struct ReportStyle {
    // GCC's colours: the place bold, "warning:" and the [-Wname] magenta,
    // "note:" cyan, the caret green.
    bool color = false;
    // The source line converted from code page 932 to UTF-8, as pellith
    // shows the text on a UTF-8 terminal; else its bytes as they are.
    bool utf8 = false;
};

// "FILE:LINE:COLUMN: warning: MESSAGE [-Wname]", then the source line and a
// caret under the byte's character, then each note in the same form (without
// the name). Control bytes, and in UTF-8 bytes that make no character, are
// shown as <xx>; a long line is cut to the part around the byte. The column
// is the byte's, whatever the line shows.
void appendDiagnosticText(std::string& out, std::string_view fileName, const Diagnostic& d,
                          const ReportStyle& style = {});

// The diagnostic as one JSON object and a line end:
//   {"file":"f.pel","line":2,"column":10,"severity":"warning",
//    "name":"extended-number","message":"...","notes":[{"line":2,"column":4,
//    "message":"..."}],"fix":{"title":"write '#1'","edits":[{"line":2,
//    "column":10,"length":0,"insert":"#"}]}}
// "fix" only when the diagnostic has one.
void appendDiagnosticJson(std::string& out, std::string_view fileName, const Diagnostic& d);

// The bytes as a JSON string, quotes included: UTF-8 stays, control bytes
// are escaped, and a byte that is no part of UTF-8 becomes U+FFFD.
void appendJsonString(std::string& out, std::string_view bytes);

}  // namespace pellith::interpreter
