#pragma once
// Reads the examples out of a Markdown document written for people, so that
// a test can run each one and compare what pellith does with what the
// document says.
//
// What counts as an example:
// - a table whose header has the columns Example and Writes: a program in a
//   code span and its exact output in a code span, `⏎` standing for CR LF (an
//   empty Writes cell: no output; a row with no Example is no example);
// - a table whose header has the columns Answer and Value: the answer line to
//   one number question and the number it gives;
// - a fenced block `pel` (a program), optionally followed by a block
//   `answers` (the input lines after the file name) and then by a block
//   `output` (what the program writes, line ends as line breaks). A `pel`
//   block with `file=NAME` in its info string is a file that the console and
//   terminal examples use, and needs no output block;
// - a fenced block `console`: lines `$ COMMAND`, each followed by what the
//   command writes; a line `...` stands for any number of lines;
// - a fenced block `terminal`: the rows of the screen, from the top, of a
//   session at the keyboard. A first row `$ pellith ARGS` is the shell's line.
//   Every row that begins with `?` is a prompt at which its rest is typed,
//   followed by Enter, unless `typed=A|B|...` in the info string gives what
//   is typed at each prompt in turn.
// Any other fenced block is a problem: every block in the document is an
// example, so none goes untested.

#include <string>
#include <vector>

namespace pellith::harness {

enum class ExampleKind { Program, Answer, Console, Terminal };

struct DocExample {
    ExampleKind kind = ExampleKind::Program;
    int line = 0;          // where it starts in the document, 1-based
    std::string program;   // Program: the program's text
    std::string input;     // Program: the input after the name; Answer: the answer line
    std::string expected;  // Program: the output (CR LF line ends); Answer: the value
    // Program: the output was given exactly (a table cell); otherwise a last
    // line end may be missing from the block or from the output.
    bool exact = false;
    std::vector<std::string> lines;  // Console and Terminal: the block's lines
    std::vector<std::string> typed;  // Terminal: what is typed at each prompt, when given
};

struct NamedFile {
    std::string name;
    std::string bytes;
};

struct DocReading {
    std::vector<DocExample> examples;   // in the document's order
    std::vector<NamedFile> files;       // the `pel file=NAME` blocks
    std::vector<std::string> problems;  // "line N: what is wrong"
};

DocReading readDocExamples(const std::string& markdown);

// The examples of a man page: every no-fill block (.nf to .fi) of its
// EXAMPLES section, as a Console example with the roff escapes read (\e, \-,
// \&). A block after the comment line `.\" typed at a terminal` is a session
// at the keyboard, which cannot be run as a script: it is left out, and
// counted in `atTerminal`.
struct ManExamples {
    std::vector<DocExample> examples;
    int atTerminal = 0;
    std::vector<std::string> problems;  // "line N: what is wrong"
};

ManExamples readManExamples(const std::string& roff);

}  // namespace pellith::harness
