// The checks: each warning in full as pellith-check prints it, what must not
// be reported, the cut at 0x1A, and the caret under the right byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/analysis/check.h"

namespace pellith::interpreter {
namespace {

// The text as the loader makes it: every line followed by CR LF.
std::string loaded(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

std::string report(const std::string& text) {
    std::string out;
    for (const Diagnostic& d : checkProgram(text)) appendDiagnostic(out, "t.pel", d);
    return out;
}

TEST(Check, EachMistakeInFull) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::string expected;
    };
    const Case cases[] = {
        {"a jump to a label no [ defines",
         {"#1 zz]"},
         "t.pel:1:6: warning: jump to label 'z', but no '[z' defines it: when the jump is taken "
         "the program ends here; define the label or correct its name\n"
         "#1 zz]\n"
         "     ^\n"},
        {"a capital letter as a label",
         {"[a #1A]"},
         "t.pel:1:7: warning: jump to label byte 0, but no '[' is followed by that byte: when the "
         "jump is taken the program ends here; 'A' pushes 0, and labels are lower-case letters: "
         "write 'a'\n"
         "[a #1A]\n"
         "      ^\n"},
        {"a label first defined in a comment",
         {"(comment [z) #1z] \"no\"", "[z \"yes\""},
         "t.pel:1:10: warning: every jump to label 'z' lands here, inside a comment, at the first "
         "'[z' of the program, not at the one in the code at line 2, column 1; rename one of the "
         "two labels or take this one out\n"
         "(comment [z) #1z] \"no\"\n"
         "         ^\n"
         "t.pel:2:1: note: jumps to 'z' do not reach this '[z'\n"
         "[z \"yes\"\n"
         "^\n"},
        {"a label first defined in a string",
         {"\"[b\" #1b] [b"},
         "t.pel:1:2: warning: every jump to label 'b' lands here, inside a string, at the first "
         "'[b' of the program, not at the one in the code at line 1, column 11; rename one of the "
         "two labels or take this one out\n"
         "\"[b\" #1b] [b\n"
         " ^\n"
         "t.pel:1:11: note: jumps to 'b' do not reach this '[b'\n"
         "\"[b\" #1b] [b\n"
         "          ^\n"},
        {"a string still open at the end",
         {"\"Hello;}", "#1."},
         "t.pel:1:1: warning: this string is never closed: everything after the '\"' is written "
         "out, to the end of the program, and no command after it runs; add the closing '\"'\n"
         "\"Hello;}\n"
         "^\n"},
        {"a comment still open at the end",
         {"#1. (the end"},
         "t.pel:1:5: warning: this comment is never closed: the rest of the program after the '(' "
         "is passed over; add the closing ')'\n"
         "#1. (the end\n"
         "    ^\n"},
        {"a string opened in a comment and never closed",
         {"(say \"hi)"},
         "t.pel:1:6: warning: this '\"' inside a comment starts a string that is never closed: "
         "everything after it is written out, to the end of the program; leave double quotes out "
         "of comments\n"
         "(say \"hi)\n"
         "     ^\n"},
        {"a closed string in a comment",
         {"(\"x\" is A) #1."},
         "t.pel:1:2: warning: this '\"' inside a comment starts a string: the text up to the next "
         "'\"' is written out when the program runs; leave double quotes out of comments ('#34\\' "
         "writes one)\n"
         "(\"x\" is A) #1.\n"
         " ^\n"},
        {"digits after a fetch",
         {"C@1-C!"},
         "t.pel:1:3: warning: '1' extends the value that '@' fetched, instead of pushing 1; write "
         "'#1' to push a new number\n"
         "C@1-C!\n"
         "  ^\n"},
        {"digits after an operator, then after a number input",
         {"#2#3+45 ?7"},
         "t.pel:1:6: warning: '45' extends the result of '+', instead of pushing 45; write '#45' "
         "to push a new number\n"
         "#2#3+45 ?7\n"
         "     ^\n"
         "t.pel:1:10: warning: '7' extends the number that '?' read, instead of pushing 7; write "
         "'#7' to push a new number\n"
         "#2#3+45 ?7\n"
         "         ^\n"},
        {"digits after a letter",
         {"a1\\"},
         "t.pel:1:2: warning: '1' extends the value of 'a' (97), making 971, instead of pushing 1; "
         "write '#1' to push a new number\n"
         "a1\\\n"
         " ^\n"},
        {"digits across a blank and a line end",
         {"#10", "20+."},
         "t.pel:2:1: warning: '20' extends the number 10 before them (digits go on across blanks, "
         "line ends, strings and comments), making 1020, instead of pushing 20; write '#20' to "
         "push a new number\n"
         "20+.\n"
         "^\n"},
        {"digits right after a label definition",
         {"[n5."},
         "t.pel:1:3: warning: '5' extends the value on top after the label '[n' (after a jump to "
         "it, the jump's condition), instead of pushing 5; write '#5' to push a new number\n"
         "[n5.\n"
         "  ^\n"},
        {"digits after a line end command",
         {"#4;2."},
         "t.pel:1:4: warning: '2' extends the value left on top after ';', making 42, instead of "
         "pushing 2; write '#2' to push a new number\n"
         "#4;2.\n"
         "   ^\n"},
        {"a ) after a comment that ended early",
         {"(x (y) z) #1."},
         "t.pel:1:9: warning: this ')' is outside any comment and does nothing: comments do not "
         "nest, so the comment that began at line 1, column 1 ended at the first ')', at line 1, "
         "column 6, and the bytes between are read as commands; remove the inner '(' and ')'\n"
         "(x (y) z) #1.\n"
         "        ^\n"
         "t.pel:1:6: note: the comment ended here\n"
         "(x (y) z) #1.\n"
         "     ^\n"},
        {"a ) with no comment before it",
         {"#1.)"},
         "t.pel:1:4: warning: this ')' is outside any comment and does nothing; remove it, or add "
         "the '(' that should begin the comment\n"
         "#1.)\n"
         "   ^\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(report(loaded(c.lines)), c.expected) << c.what;
}

TEST(Check, LeavesWhatIsMeantAlone) {
    const char* const programs[] = {
        "#12#345+.",          // digits after "#", however many
        "# 5.",               // a blank between "#" and its digits
        "12.",                // digits at the very start extend the 0 there
        "}5",                 // after "}" only a jump comes, through a label
        "#1a] [a",            // the label is defined
        "[a \"[a\" #1a]",     // a later definition in a string is never found
        "(a [b) #1c] [c",     // a label in a comment that nothing else defines
        "#0#200] [\xc8",      // a label byte 200, defined
        "A@#1+A!A@#11<a][a",  // the usual loop
        "A@ ]",               // a jump whose label is computed
        "\"a)b\" (c) \"(\"",  // parens in strings are text
        "[)",                 // a ")" that is a label byte
        "(x)(y)",             // two comments
    };
    for (const char* p : programs) EXPECT_EQ(report(loaded({p})), "") << p;
}

TEST(Check, ACutAt0x1AThatLosesSomething) {
    const auto cut = checkCut(std::string_view("#1.\r\n#2\x1a.;}\r\n", 13));
    ASSERT_TRUE(cut);
    std::string out;
    appendDiagnostic(out, "t.pel", *cut);
    EXPECT_EQ(out,
              "t.pel:2:3: warning: byte 0x1A ends the program text here: the 5 bytes after it are "
              "not loaded; remove it if they belong to the program\n"
              "#2<1a>.;}\n"
              "  ^\n");
    // An end-of-file mark with nothing but line ends and padding after it.
    EXPECT_FALSE(checkCut(std::string_view("#1.\r\n\x1a\r\n\x1a\x1a\0", 9)));
    EXPECT_FALSE(checkCut("#1."));
}

TEST(Check, TheCaretStandsUnderTheByte) {
    struct Case {
        const char* what;
        std::string line;
        uint64_t column;
        std::string shown;
    };
    const Case cases[] = {
        {.what = "tabs stay tabs", .line = "\t\tx", .column = 3, .shown = "\t\tx\n\t\t^\n"},
        {.what = "a control byte takes four columns",
         .line = "\x1b"
                 "ab",
         .column = 2,
         .shown = "<1b>ab\n    ^\n"},
        {.what = "Shift_JIS bytes one column each",
         .line = "\x82\xa0x",
         .column = 3,
         .shown = "\x82\xa0x\n  ^\n"},
        {.what = "a long line is cut around the byte",
         .line = std::string(100, 'a') + "X" + std::string(100, 'b'),
         .column = 101,
         .shown = "..." + std::string(60, 'a') + "X" + std::string(59, 'b') + "...\n" +
                  std::string(63, ' ') + "^\n"},
    };
    for (const Case& c : cases) {
        Diagnostic d{Diagnostic::Severity::Warning, 1, c.column, c.line, "m"};
        std::string out;
        appendDiagnostic(out, "f", d);
        EXPECT_EQ(out, "f:1:" + std::to_string(c.column) + ": warning: m\n" + c.shown) << c.what;
    }
}

}  // namespace
}  // namespace pellith::interpreter
