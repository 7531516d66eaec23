// The checks: each warning in full as pellith-check prints it, what must not
// be reported, the string that began an open string's trouble, the fixes,
// the kinds turned off, the cut at 0x1A, the caret under the right
// character, and the JSON form.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <string>
#include <vector>

#include "interpreter/analysis/check.h"
#include "interpreter/analysis/report.h"

namespace pellith::interpreter {
namespace {

// The text as the loader makes it: every line followed by CR LF.
std::string loaded(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// Joins the text form of each diagnostic in the order checkProgram gives them, with t.pel as the
// file name. A program without diagnostics gives the empty string, so one comparison checks the
// number, the order and the wording at once.
std::string report(const std::string& text, const CheckOptions& options = {}) {
    std::string out;
    for (const Diagnostic& d : checkProgram(text, options)) appendDiagnosticText(out, "t.pel", d);
    return out;
}

// The whole output is compared, so an extra warning fails a case just as wrong wording does.
TEST(Check, EachMistakeInFull) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::string expected;
    };
    // Columns count from 1 and the caret line has one blank fewer: the ']' of '#1 zz]' is at
    // column 6, under five blanks. A jump is reported at its ']', not at its label. The numbers in
    // the digit cases come from appending decimal digits: 10 and then 20 is 10 * 100 + 20 = 1020,
    // and 'a' is 97, so a 1 after it makes 971.
    const Case cases[] = {
        {"a jump to a label no [ defines",
         {"#1 zz]"},
         "t.pel:1:6: warning: jump to label 'z', but no '[z' defines it: when the jump is taken "
         "the program ends here; define the label or correct its name [-Wmissing-label]\n"
         "#1 zz]\n"
         "     ^\n"},
        {"a capital letter as a label",
         {"[a #1A]"},
         "t.pel:1:7: warning: jump to label byte 0, but no '[' is followed by that byte: when the "
         "jump is taken the program ends here; 'A' pushes 0, and labels are lower-case letters: "
         "write 'a' [-Wmissing-label]\n"
         "[a #1A]\n"
         "      ^\n"},
        {"a label first defined in a comment",
         {"(comment [z) #1z] \"no\"", "[z \"yes\""},
         "t.pel:1:10: warning: every jump to label 'z' lands here, inside a comment, at the first "
         "'[z' of the program, not at the one in the code at line 2, column 1; rename one of the "
         "two labels or take this one out [-Wlabel-in-text]\n"
         "(comment [z) #1z] \"no\"\n"
         "         ^\n"
         "t.pel:2:1: note: jumps to 'z' do not reach this '[z'\n"
         "[z \"yes\"\n"
         "^\n"},
        {"a label first defined in a string",
         {"\"[b\" #1b] [b"},
         "t.pel:1:2: warning: every jump to label 'b' lands here, inside a string, at the first "
         "'[b' of the program, not at the one in the code at line 1, column 11; rename one of the "
         "two labels or take this one out [-Wlabel-in-text]\n"
         "\"[b\" #1b] [b\n"
         " ^\n"
         "t.pel:1:11: note: jumps to 'b' do not reach this '[b'\n"
         "\"[b\" #1b] [b\n"
         "          ^\n"},
        {"a string still open at the end",
         {"\"Hello;}", "#1."},
         "t.pel:1:1: warning: this string is never closed: everything after the '\"' is written "
         "out, to the end of the program, and no command after it runs; add the closing '\"' "
         "[-Wopen-string]\n"
         "\"Hello;}\n"
         "^\n"},
        {"a comment still open at the end",
         {"#1. (the end"},
         "t.pel:1:5: warning: this comment is never closed: the rest of the program after the '(' "
         "is passed over; add the closing ')' [-Wopen-comment]\n"
         "#1. (the end\n"
         "    ^\n"},
        {"a string opened in a comment and never closed",
         {"(say \"hi)"},
         "t.pel:1:6: warning: this '\"' inside a comment starts a string that is never closed: "
         "everything after it is written out, to the end of the program; leave double quotes out "
         "of comments [-Wopen-string]\n"
         "(say \"hi)\n"
         "     ^\n"},
        {"a closed string in a comment",
         {"(\"x\" is A) #1."},
         "t.pel:1:2: warning: this '\"' inside a comment starts a string: the text up to the next "
         "'\"' is written out when the program runs; leave double quotes out of comments ('#34\\' "
         "writes one) [-Wquote-in-comment]\n"
         "(\"x\" is A) #1.\n"
         " ^\n"},
        {"digits after a fetch",
         {"C@1-C!"},
         "t.pel:1:3: warning: '1' extends the value that '@' fetched, instead of pushing 1; write "
         "'#1' to push a new number [-Wextended-number]\n"
         "C@1-C!\n"
         "  ^\n"},
        {"digits after an operator, then after a number input",
         {"#2#3+45 ?7"},
         "t.pel:1:6: warning: '45' extends the result of '+', instead of pushing 45; write '#45' "
         "to push a new number [-Wextended-number]\n"
         "#2#3+45 ?7\n"
         "     ^\n"
         "t.pel:1:10: warning: '7' extends the number that '?' read, instead of pushing 7; write "
         "'#7' to push a new number [-Wextended-number]\n"
         "#2#3+45 ?7\n"
         "         ^\n"},
        {"digits after a letter",
         {"a1\\"},
         "t.pel:1:2: warning: '1' extends the value of 'a' (97), making 971, instead of pushing 1; "
         "write '#1' to push a new number [-Wextended-number]\n"
         "a1\\\n"
         " ^\n"},
        {"digits across a blank and a line end",
         {"#10", "20+."},
         "t.pel:2:1: warning: '20' extends the number 10 before them (digits go on across blanks, "
         "line ends, strings and comments), making 1020, instead of pushing 20; write '#20' to "
         "push a new number [-Wextended-number]\n"
         "20+.\n"
         "^\n"},
        {"digits right after a label definition",
         {"[n5."},
         "t.pel:1:3: warning: '5' extends the value on top after the label '[n' (after a jump to "
         "it, the jump's condition), instead of pushing 5; write '#5' to push a new number "
         "[-Wextended-number]\n"
         "[n5.\n"
         "  ^\n"},
        {"digits after a line end command",
         {"#4;2."},
         "t.pel:1:4: warning: '2' extends the value left on top after ';', making 42, instead of "
         "pushing 2; write '#2' to push a new number [-Wextended-number]\n"
         "#4;2.\n"
         "   ^\n"},
        {"a ) after a comment that ended early",
         {"(x (y) z) #1."},
         "t.pel:1:9: warning: this ')' is outside any comment and does nothing: comments do not "
         "nest, so the comment that began at line 1, column 1 ended at the first ')', at line 1, "
         "column 6, and the bytes between are read as commands; remove the inner '(' and ')' "
         "[-Wstray-paren]\n"
         "(x (y) z) #1.\n"
         "        ^\n"
         "t.pel:1:6: note: the comment ended here\n"
         "(x (y) z) #1.\n"
         "     ^\n"},
        {"a ) with no comment before it",
         {"#1.)"},
         "t.pel:1:4: warning: this ')' is outside any comment and does nothing; remove it, or add "
         "the '(' that should begin the comment [-Wstray-paren]\n"
         "#1.)\n"
         "   ^\n"},
        {"a ) after a comment that held no '('",
         {"(x) y)"},
         "t.pel:1:6: warning: this ')' is outside any comment and does nothing; remove it, or add "
         "the '(' that should begin the comment [-Wstray-paren]\n"
         "(x) y)\n"
         "     ^\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(report(loaded(c.lines)), c.expected) << c.what;
}

// The counterpart of the test before: each program comes close to a warning and must give none, so
// a check that has become too broad shows up here.
TEST(Check, LeavesWhatIsMeantAlone) {
    // '#200' pushes the value of the byte 0xC8, so the jump and the label in that program meet. In
    // the letter, '#1' stands in the middle of a sentence, and that alone must not make a string
    // that spans lines look like code.
    const std::vector<std::vector<std::string>> programs = {
        {"#12#345+."},          // digits after "#", however many
        {"# 5."},               // a blank between "#" and its digits
        {"12."},                // digits at the very start extend the 0 there
        {"}5"},                 // after "}" only a jump comes, through a label
        {"#1a] [a"},            // the label is defined
        {"[a \"[a\" #1a]"},     // a later definition in a string is never found
        {"(a [b) #1c] [c"},     // a label in a comment that nothing else defines
        {"#0#200] [\xc8"},      // a label byte 200, defined
        {"A@#1+A!A@#11<a][a"},  // the usual loop
        {"A@ ]"},               // a jump whose label is computed
        {"\"a)b\" (c) \"(\""},  // parens in strings are text
        {"[)"},                 // a ")" that is a label byte
        {"(x)(y)"},             // two comments
        // Strings that span lines on purpose, with text in them.
        {"\"Guess my number,", "from 1 to 100.\";", "?A!}"},
        {"\"Dear user,", "  here is item #1 of the list.", "\";}"},
        {"\"Line one", "Line two\" \"and more\";}"},
    };
    for (const auto& p : programs) EXPECT_EQ(report(loaded(p)), "") << p[0];
}

// A forgotten closing quote on line 2 turns every later string inside out;
// the string left open at the end is the last quote, and the note points
// at the string where the trouble began.
TEST(Check, AnOpenStringIsTracedToTheStringThatTookInCode) {
    const std::string forgotten = loaded({"\"Start\";", "\"Hello;", "#1A!", "\"Bye\";"});
    EXPECT_EQ(report(forgotten),
              "t.pel:4:5: warning: this string is never closed: everything after the '\"' is "
              "written out, to the end of the program, and no command after it runs; add the "
              "closing '\"' [-Wopen-string]\n"
              "\"Bye\";\n"
              "    ^\n"
              "t.pel:2:1: note: the trouble may begin here: this string runs on past the end of "
              "line 2 and takes in what looks like code ('#1' at line 3, column 1); if its "
              "closing '\"' is missing, each later '\"' closes a string where one was meant to "
              "begin\n"
              "\"Hello;\n"
              "^\n");

    // The quote that ends the swallowing string begins a string of its own
    // line: that alone tells, and the note names it.
    const std::vector<Diagnostic> quoteOnly =
        checkProgram(loaded({"\"Hello;", "\"World\";"}), CheckOptions{});
    ASSERT_EQ(quoteOnly.size(), 1u);
    ASSERT_EQ(quoteOnly[0].notes.size(), 1u);
    EXPECT_EQ(quoteOnly[0].at.line, 2u);
    EXPECT_EQ(quoteOnly[0].at.column, 7u);
    EXPECT_EQ(quoteOnly[0].notes[0].at.line, 1u);
    // No '#1' stands in the swallowed text here, so the note has to give the quote as its
    // evidence.
    EXPECT_NE(quoteOnly[0].notes[0].message.find(
                  "the '\"' at line 2, column 1, which begins a string on its line"),
              std::string::npos)
        << quoteOnly[0].notes[0].message;

    // With no string open at the end (a second quote went missing too),
    // the string is a warning of its own, as it is with open-string off.
    const std::string twice = loaded({"\"Hello;", "#1A!", "\"Bye;", "#2B!", "}"});
    const std::string expected =
        "t.pel:1:1: warning: this string runs on past the end of line 1 and takes in what looks "
        "like code ('#1' at line 2, column 1): its closing '\"' may be missing, and then the "
        "strings after it are read inside out; a string that spans lines on purpose holds only "
        "text [-Wcode-in-string]\n"
        "\"Hello;\n"
        "^\n";
    EXPECT_EQ(report(twice), expected);
    CheckOptions noOpenString;
    noOpenString.enabled[static_cast<std::size_t>(WarningKind::OpenString)] = false;
    const std::string again = report(forgotten, noOpenString);
    EXPECT_TRUE(again.starts_with("t.pel:2:1: warning: this string runs on past the end of line 2"))
        << again;
    EXPECT_EQ(again.find("[-Wopen-string]"), std::string::npos);
}

// Applies the fix's edits, from the last to the first so that each place
// stays where it was.
std::string applied(std::string text, const Fix& fix) {
    // The edits have to be listed by rising offset. To take the inner parentheses out of '(x (y)
    // z)', the ')' at offset 5 goes first and the '(' is still at 3; the other way round, offset 5
    // would by then hold the blank.
    for (auto e = fix.edits.rbegin(); e != fix.edits.rend(); ++e)
        text.replace(e->at.offset, e->length, e->insert);
    return text;
}

TEST(Check, FixesMendWhatTheyWarnOf) {
    struct Case {
        std::string text;
        std::string title;
        // What the text must be once the fix is applied, byte for byte.
        std::string mended;
    };
    const Case cases[] = {
        {loaded({"C@1-C!"}), "write '#1'", loaded({"C@#1-C!"})},
        {loaded({"[a #1A]"}), "write 'a'", loaded({"[a #1a]"})},
        {loaded({"#1.)"}), "remove the ')'", loaded({"#1."})},
        {loaded({"(x (y) z) #1."}), "remove the inner '(' and ')'", loaded({"(x y z) #1."})},
    };
    for (const Case& c : cases) {
        const std::vector<Diagnostic> found = checkProgram(c.text);
        // These two assertions guard the accesses to found[0] and its fix below.
        ASSERT_EQ(found.size(), 1u) << c.text;
        ASSERT_TRUE(found[0].fix) << c.text;
        EXPECT_EQ(found[0].fix->title, c.title);
        EXPECT_EQ(applied(c.text, *found[0].fix), c.mended);
        // A fix that trades one warning for another fails here: the mended text has to be free of
        // diagnostics.
        EXPECT_TRUE(checkProgram(c.mended).empty()) << c.mended;
    }
    // Only a fix that surely mends: 'A' for a label that is not defined in
    // lower case either, an open string, a label in a comment.
    for (const std::string& text :
         {loaded({"#1A]"}), loaded({"\"Hello;"}), loaded({"(see [z) #1z] [z"})}) {
        // The warning itself stays; what is absent is the fix. For '#1A]', writing 'a' would leave
        // a jump to a label that is still undefined, so it would be warned of again.
        const std::vector<Diagnostic> found = checkProgram(text);
        ASSERT_EQ(found.size(), 1u) << text;
        EXPECT_FALSE(found[0].fix) << text;
    }
}

// Every diagnostic reaches the sink in the order of its place, the labels
// first defined in text among the rest, and kinds turned off do not reach
// it at all.
TEST(Check, DiagnosticsComeOneByOneInTheOrderOfTheirPlacesAndKindsTurnOff) {
    const std::string text = loaded({"(see [a) C@1-C! #1b]", "[a #1a] \"x\" (\"y\")", "A@2. )"});
    std::vector<uint64_t> offsets;
    std::vector<WarningKind> kinds;
    // The sink records the order of arrival, which is what the test is about.
    checkProgram(text, CheckOptions{}, [&](const Diagnostic& d) {
        offsets.push_back(d.at.offset);
        kinds.push_back(d.kind);
    });
    const std::vector<WarningKind> expected = {
        WarningKind::LabelInText,    WarningKind::ExtendedNumber, WarningKind::MissingLabel,
        WarningKind::QuoteInComment, WarningKind::ExtendedNumber, WarningKind::StrayParen,
    };
    EXPECT_EQ(kinds, expected);
    EXPECT_TRUE(std::is_sorted(offsets.begin(), offsets.end()));

    CheckOptions some;
    for (WarningKind k : {WarningKind::ExtendedNumber, WarningKind::StrayParen})
        some.enabled[static_cast<std::size_t>(k)] = false;
    std::vector<WarningKind> left;
    for (const Diagnostic& d : checkProgram(text, some)) left.push_back(d.kind);
    // Both extended numbers and the stray ')' are gone, and the other three keep their order.
    EXPECT_EQ(left, (std::vector<WarningKind>{WarningKind::LabelInText, WarningKind::MissingLabel,
                                              WarningKind::QuoteInComment}));
}

// A round trip from kind to name and back, for each value below kWarningKindCount. It needs the
// kinds to be numbered from 0 without gaps. Two kinds with one name would fail, because a name can
// lead back to just one of them.
TEST(Check, NamesAreTheOptionsNames) {
    for (std::size_t k = 0; k < kWarningKindCount; ++k) {
        const auto kind = static_cast<WarningKind>(k);
        EXPECT_EQ(warningKindNamed(warningName(kind)), kind) << warningName(kind);
    }
    EXPECT_EQ(warningName(WarningKind::CodeInString), "code-in-string");
    // A near miss, open-string with an s added, must not be found.
    EXPECT_FALSE(warningKindNamed("open-strings"));
}

TEST(Check, ACutAt0x1AThatLosesSomething) {
    // The 0x1A is at offset 7 of 13, so five bytes follow it: '.', ';', '}', CR and LF. The line
    // end counts among the lost bytes too.
    const std::string_view file("#1.\r\n#2\x1a.;}\r\n", 13);
    const auto cut = checkCut(file);
    ASSERT_TRUE(cut);
    std::string out;
    appendDiagnosticText(out, "t.pel", *cut);
    EXPECT_EQ(out,
              "t.pel:2:3: warning: byte 0x1A ends the program text here: the 5 bytes after it are "
              "not loaded; remove it if they belong to the program [-Wcut-text]\n"
              "#2<1a>.;}\n"
              "  ^\n");
    ASSERT_TRUE(cut->fix);
    // Taking the one byte out joins '#2' to what followed it; the edit's offset counts in the
    // whole file, not in the text before the cut.
    EXPECT_EQ(applied(std::string(file), *cut->fix), "#1.\r\n#2.;}\r\n");
    // An end-of-file mark with nothing but line ends and padding after it.
    EXPECT_FALSE(checkCut(std::string_view("#1.\r\n\x1a\r\n\x1a\x1a\0", 9)));
    EXPECT_FALSE(checkCut("#1."));
}

TEST(Check, TheCaretStandsUnderTheCharacter) {
    // wcwidth says how wide a character is in the locale's terminal.
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    struct Case {
        const char* what;
        std::string line;
        // Counted in bytes from 1, so a double-byte character takes up two values.
        uint64_t column;
        // Whether the output is UTF-8: Shift_JIS characters are then converted, and otherwise
        // their bytes are written as they are.
        bool utf8;
        std::string shown;
    };
    // A long line is shown through a window of 120 columns: for byte 101 of 201, 60 before it, the
    // byte and 59 after, with '...' at each cut, so the caret has 3 + 60 = 63 blanks. In the last
    // case, 60 columns before the caret would begin inside the double-byte character; it is kept
    // whole, giving 3 + 2 + 59 = 64 blanks. Tabs are repeated in the caret line, so the two lines
    // align at any tab width.
    const Case cases[] = {
        {"tabs stay tabs", "\t\tx", 3, false, "\t\tx\n\t\t^\n"},
        {"a control byte takes four columns",
         "\x1b"
         "ab",
         2, false, "<1b>ab\n    ^\n"},
        {"Shift_JIS bytes one column each", "\x82\xa0x", 3, false, "\x82\xa0x\n  ^\n"},
        {"a long line is cut around the byte", std::string(100, 'a') + "X" + std::string(100, 'b'),
         101, false,
         "..." + std::string(60, 'a') + "X" + std::string(59, 'b') + "...\n" +
             std::string(63, ' ') + "^\n"},
        {"in UTF-8, a double-byte character as itself, two columns", "\x82\xa0x", 3, true,
         "\xe3\x81\x82x\n  ^\n"},
        {"half-width katakana one column", "\xb1x", 2, true, "\xef\xbd\xb1x\n ^\n"},
        {"a byte that makes no character", "\x80\xfdx", 3, true, "<80><fd>x\n        ^\n"},
        {"a caret on the trail byte stands under the character", "a\x83\x5d", 3, true,
         "a\xe3\x82\xbe\n ^\n"},
        {"the cut never splits a character",
         std::string(59, 'a') + "\x82\xa0" + std::string(59, 'b') + "X", 121, true,
         "...\xe3\x81\x82" + std::string(59, 'b') + "X\n" + std::string(3 + 2 + 59, ' ') + "^\n"},
    };
    for (const Case& c : cases) {
        // The kind is left at its default, which is why the expected text ends in missing-label.
        Diagnostic d;
        d.at = {0, 1, c.column};
        d.sourceLine = c.line;
        d.message = "m";
        std::string out;
        appendDiagnosticText(out, "f", d, {.color = false, .utf8 = c.utf8});
        EXPECT_EQ(out,
                  "f:1:" + std::to_string(c.column) + ": warning: m [-Wmissing-label]\n" + c.shown)
            << c.what;
    }
    // The locale belongs to the whole process, so it is set back for the tests that run after this
    // one.
    std::setlocale(LC_ALL, "C");
}

TEST(Check, ColoursAsCompilersUseThem) {
    Diagnostic d;
    d.kind = WarningKind::StrayParen;
    d.at = {3, 1, 4};
    d.sourceLine = "#1.)";
    d.message = "m";
    d.notes.push_back({{0, 1, 1}, "#1.)", "n"});
    std::string out;
    appendDiagnosticText(out, "t.pel", d, {.color = true, .utf8 = false});
    // Places are bold, the warning and its option magenta, the note cyan and the carets green. The
    // messages and the source lines stay plain, and the blanks before a caret come before its
    // colour begins. Each coloured piece ends with its own reset.
    EXPECT_EQ(out,
              "\033[1mt.pel:1:4:\033[m \033[1;35mwarning:\033[m m \033[1;35m[-Wstray-paren]\033[m\n"
              "#1.)\n"
              "   \033[1;32m^\033[m\n"
              "\033[1mt.pel:1:1:\033[m \033[1;36mnote:\033[m n\n"
              "#1.)\n"
              "\033[1;32m^\033[m\n");
}

TEST(Check, JsonOneObjectALine) {
    const std::vector<Diagnostic> found = checkProgram(loaded({"(x (y) z) #1."}));
    ASSERT_EQ(found.size(), 1u);
    std::string out;
    appendDiagnosticJson(out, "dir/t\".pel", found[0]);
    // The quote in the file name is escaped, and a newline ends the object. Edits are given by
    // line and column rather than by offset: columns 4 and 6 are the inner parentheses, each one
    // byte long and replaced by nothing.
    EXPECT_EQ(out,
              "{\"file\":\"dir/t\\\".pel\",\"line\":1,\"column\":9,\"severity\":\"warning\","
              "\"name\":\"stray-paren\",\"message\":\"this ')' is outside any comment and does "
              "nothing: comments do not nest, so the comment that began at line 1, column 1 ended "
              "at the first ')', at line 1, column 6, and the bytes between are read as commands; "
              "remove the inner '(' and ')'\",\"notes\":[{\"line\":1,\"column\":6,\"message\":"
              "\"the comment ended here\"}],\"fix\":{\"title\":\"remove the inner '(' and ')'\","
              "\"edits\":[{\"line\":1,\"column\":4,\"length\":1,\"insert\":\"\"},{\"line\":1,"
              "\"column\":6,\"length\":1,\"insert\":\"\"}]}}\n");

    std::string s;
    // The three bytes of valid UTF-8 pass through unchanged, while 0x82 and 0xA0, which are not
    // UTF-8 here, become U+FFFD one byte at a time. DEL is escaped although JSON would allow it as
    // it is.
    appendJsonString(s, std::string("a\\\"\t\x01\x7f\xe3\x81\x82\x82\xa0", 11));
    EXPECT_EQ(s, "\"a\\\\\\\"\\t\\u0001\\u007f\xe3\x81\x82\\ufffd\\ufffd\"");
}

}  // namespace
}  // namespace pellith::interpreter
