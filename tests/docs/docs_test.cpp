// Every example of the language reference (docs/language.md) and of the man
// pages, run: what the pages show is what pellith and its tools do, so the
// pages cannot drift from the program. The examples run in document order, in one folder that holds
// a copy of examples/ and every program file the page names, as a reader who follows the page along
// would run them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/docs/doc_examples.h"
#include "tests/support/process_runner.h"
#include "tests/support/pty_harness.h"

namespace pellith::harness {
namespace {

const std::string kDocument = "docs/language.md";
constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;

// Bytes as a failure message can show them.
std::string visible(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\n') {
            out += "\\n\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

struct Session {
    std::string document = kDocument;
    std::string dir;
    std::string binDir = std::filesystem::path(PELLITH_BINARY).parent_path().string();
};

std::string where(const Session& s, const DocExample& example) {
    return s.document + ":" + std::to_string(example.line) + ": ";
}

// The program's own output within a redirected run's output: without the line
// end before the first prompt, and the line end, closing prompt and line end
// after the run.
std::optional<std::string> programOutput(const std::string& all) {
    const std::string before = "\r\n";
    const std::string after = "\r\n" + kPressAnyKey + "\r\n";
    if (all.size() < before.size() + after.size() || !all.starts_with(before) ||
        all.compare(all.size() - after.size(), after.size(), after) != 0)
        return std::nullopt;
    return all.substr(before.size(), all.size() - before.size() - after.size());
}

std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

void runProgram(const Session& s, const DocExample& example) {
    const std::string name = "doc-line-" + std::to_string(example.line) + ".pel";
    writeFile(s.dir + "/" + name, example.program);
    const ProcessResult r =
        runRedirected(name + "\n" + example.input, s.dir, {.timeoutSeconds = 20});
    ASSERT_FALSE(r.timedOut) << where(s, example) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << where(s, example) << r.status;
    const auto output = programOutput(r.output);
    ASSERT_TRUE(output) << where(s, example) << "no closing prompt after\n" << visible(r.output);
    const bool same =
        *output == example.expected || (!example.exact && *output + "\r\n" == example.expected);
    EXPECT_TRUE(same) << where(s, example) << "the page says\n"
                      << visible(example.expected) << "\npellith wrote\n"
                      << visible(*output);
}

void runAnswer(const Session& s, const DocExample& example) {
    writeFile(s.dir + "/doc-answer.pel", "?.");
    const ProcessResult r =
        runRedirected("doc-answer.pel\n" + example.input + "\n", s.dir, {.timeoutSeconds = 20});
    const auto output = programOutput(r.output);
    ASSERT_TRUE(output) << where(s, example) << visible(r.output);
    EXPECT_EQ(*output, example.expected) << where(s, example) << "the answer " << example.input;
}

// What the shell command writes (both streams), run as the page's reader
// would: in the folder, with pellith and its tools on the PATH, no input.
std::string runShell(const Session& s, const std::string& command) {
    const std::string script = "cd " + shellQuoted(s.dir) + " && PATH=" + shellQuoted(s.binDir) +
                               ":\"$PATH\" LC_ALL=C.UTF-8 timeout 30 sh -c " +
                               shellQuoted(command) + " 2>&1 </dev/null";
    std::string output;
    FILE* pipe = ::popen(script.c_str(), "r");
    if (!pipe) return "(popen failed)";
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

// Whether the lines match the expected ones, a line "..." standing for any
// number of lines.
bool linesMatch(const std::vector<std::string>& expected, std::size_t e,
                const std::vector<std::string>& actual, std::size_t a) {
    if (e == expected.size()) return a == actual.size();
    if (expected[e] == "...") {
        for (std::size_t k = a; k <= actual.size(); ++k)
            if (linesMatch(expected, e + 1, actual, k)) return true;
        return false;
    }
    return a < actual.size() && expected[e] == actual[a] &&
           linesMatch(expected, e + 1, actual, a + 1);
}

void runConsole(const Session& s, const DocExample& example) {
    ASSERT_FALSE(example.lines.empty() || !example.lines[0].starts_with("$ "))
        << where(s, example) << "a console block begins with its first command";
    for (std::size_t i = 0; i < example.lines.size();) {
        const std::string command = example.lines[i].substr(2);
        std::vector<std::string> expected;
        for (++i; i < example.lines.size() && !example.lines[i].starts_with("$ "); ++i)
            expected.push_back(example.lines[i]);
        // A file shown by cat that the folder does not hold is the page's
        // own: what the page shows is its text.
        const std::string file = s.dir + "/" + command.substr(4);
        if (command.starts_with("cat ") && !std::filesystem::exists(file)) {
            std::string text;
            for (const std::string& line : expected) text += line + "\n";
            writeFile(file, text);
        }
        const std::string output = runShell(s, command);
        std::vector<std::string> actual;
        std::stringstream lines(output);
        for (std::string line; std::getline(lines, line);) actual.push_back(line);
        const bool endsWell = output.empty() || output.back() == '\n';
        EXPECT_TRUE(endsWell && linesMatch(expected, 0, actual, 0))
            << where(s, example) << "$ " << command << "\nwrote\n"
            << visible(output);
    }
}

void runTerminal(const Session& s, const DocExample& example) {
    const std::vector<std::string>& rows = example.lines;
    ASSERT_LT(rows.size(), static_cast<std::size_t>(kScreenRows))
        << where(s, example) << "a screen that scrolls";
    pty::PtyOptions options;
    options.rows = kScreenRows;
    options.columns = kScreenColumns;
    options.directory = s.dir;
    std::vector<std::string> argv = {PELLITH_BINARY};
    const bool shellLine = !rows.empty() && rows[0].starts_with("$ ");
    if (shellLine) {
        options.before = rows[0] + "\r\n";
        std::stringstream words(rows[0].substr(2));
        std::string word;
        words >> word;
        ASSERT_EQ(word, "pellith") << where(s, example);
        while (words >> word) argv.push_back(word);
    }
    pty::PtyProcess p;
    ASSERT_TRUE(pty::startInPty(p, argv, options)) << where(s, example);

    std::size_t prompts = 0;
    for (std::size_t i = shellLine ? 1 : 0; i < rows.size(); ++i) {
        if (!rows[i].starts_with("?")) continue;
        std::string typed = rows[i].substr(rows[i].starts_with("? ") ? 2 : 1);
        if (!example.typed.empty()) {
            ASSERT_LT(prompts, example.typed.size())
                << where(s, example) << "more prompts than typed";
            typed = example.typed[prompts];
        }
        ++prompts;
        const int row = static_cast<int>(i) + 1;
        ASSERT_TRUE(pty::waitForRow(p, row, "?"))
            << where(s, example) << "no prompt on row " << row << " of\n"
            << pty::screenText(p.emulator);
        pty::typeBytes(p, typed + "\r");
    }
    if (!example.typed.empty()) {
        EXPECT_EQ(prompts, example.typed.size()) << where(s, example);
    }

    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        EXPECT_TRUE(pty::waitForRow(p, row, rows[i]))
            << where(s, example) << "row " << row << " is not '" << rows[i] << "' on\n"
            << pty::screenText(p.emulator);
    }
    for (int row = static_cast<int>(rows.size()) + 1; row <= kScreenRows; ++row)
        EXPECT_EQ(pty::rowText(p.emulator, row), "") << where(s, example) << "row " << row;
    std::size_t last = rows.size();
    while (last > 0 && rows[last - 1].empty()) --last;
    if (last > 0 && rows[last - 1] == pty::kPressAnyKeyOnScreen) pty::typeBytes(p, "x");
    ASSERT_TRUE(pty::waitForExit(p)) << where(s, example) << "still running on\n"
                                     << pty::screenText(p.emulator);
    EXPECT_TRUE(WIFEXITED(p.status) && WEXITSTATUS(p.status) == 0) << where(s, example) << p.status;
}

DocReading readDocument() {
    return readDocExamples(readFile(std::string(PELLITH_SOURCE_DIR) + "/" + kDocument));
}

TEST(LanguageReference, EveryBlockAndTableIsAnExample) {
    const DocReading reading = readDocument();
    for (const std::string& problem : reading.problems)
        ADD_FAILURE() << kDocument << " " << problem;
    // Each kind is there: a reader that stopped recognising one would leave
    // its examples untested without a word.
    for (ExampleKind kind :
         {ExampleKind::Program, ExampleKind::Answer, ExampleKind::Console, ExampleKind::Terminal}) {
        bool found = false;
        for (const DocExample& example : reading.examples) found = found || example.kind == kind;
        EXPECT_TRUE(found) << "no example of kind " << static_cast<int>(kind);
    }
}

TEST(LanguageReference, ExamplesDoWhatThePageSays) {
    const DocReading reading = readDocument();
    Session s;
    s.dir = makeTempDir();
    std::filesystem::copy(std::string(PELLITH_SOURCE_DIR) + "/examples", s.dir);
    for (const NamedFile& file : reading.files) writeFile(s.dir + "/" + file.name, file.bytes);
    for (const DocExample& example : reading.examples) {
        switch (example.kind) {
            case ExampleKind::Program: runProgram(s, example); break;
            case ExampleKind::Answer: runAnswer(s, example); break;
            case ExampleKind::Console: runConsole(s, example); break;
            case ExampleKind::Terminal: runTerminal(s, example); break;
        }
    }
    removeTree(s.dir);
}

// Every example of the man pages, run as a reader would run it in a copy of
// the examples folder: each command writes what the page shows under it.
TEST(ManPages, ExamplesWriteWhatThePagesShow) {
    for (const char* page :
         {"docs/pellith.1", "docs/pellith-run.1", "docs/pellith-check.1", "docs/pellith-trace.1"}) {
        const ManExamples found =
            readManExamples(readFile(std::string(PELLITH_SOURCE_DIR) + "/" + page));
        for (const std::string& problem : found.problems) ADD_FAILURE() << page << " " << problem;
        EXPECT_FALSE(found.examples.empty()) << page << ": no example that runs";
        Session s;
        s.document = page;
        s.dir = makeTempDir();
        std::filesystem::copy(std::string(PELLITH_SOURCE_DIR) + "/examples", s.dir);
        for (const DocExample& example : found.examples) runConsole(s, example);
        removeTree(s.dir);
    }
}

// The man page reader: the EXAMPLES blocks with their escapes read, a session
// at a terminal left out.
TEST(DocExamplesReader, TakesTheManPagesExamples) {
    const ManExamples found = readManExamples(
        ".SH DESCRIPTION\n.nf\nnot an example\n.fi\n"
        ".SH EXAMPLES\nText.\n.nf\n$ printf 'a\\en' | tr \\-d x\n\\&...\n.fi\n"
        ".\\\" typed at a terminal\n.nf\n$ pellith\n.fi\n"
        ".nf\n$ true\n.SH SEE ALSO\n");
    ASSERT_EQ(found.examples.size(), 1u);
    EXPECT_EQ(found.examples[0].line, 8);
    EXPECT_EQ(found.examples[0].lines,
              (std::vector<std::string>{"$ printf 'a\\n' | tr -d x", "..."}));
    EXPECT_EQ(found.atTerminal, 1);
    ASSERT_EQ(found.problems.size(), 1u);
    EXPECT_TRUE(found.problems[0].starts_with("line 16:")) << found.problems[0];
}

// The reader on a small page: what it takes from tables and blocks, and what
// it refuses.
TEST(DocExamplesReader, TakesTablesAndBlocksAndRefusesTheRest) {
    const std::string page =
        "| Byte | Example | Writes |\n"
        "|---|---|---|\n"
        "| `\\|` | `#12#10\\|.` | `14` |\n"
        "| `;` | `#1.;#2.` | `1⏎2` |\n"
        "| `!` | `#5A!` | |\n"
        "| `?` | | |\n"
        "| `.` | #1. | `1` |\n"
        "\n"
        "| Answer | Value |\n"
        "|---|---|\n"
        "| `&HFF` | `255` |\n"
        "\n"
        "```pel file=a.pel\n"
        "?.\n"
        "```\n"
        "```answers\n"
        "7\n"
        "```\n"
        "```output\n"
        "7\n"
        "```\n"
        "```pel\n"
        "\"lost\"\n"
        "```\n"
        "```terminal typed=a.pel|12,34\n"
        "?a.pel\n"
        "```\n"
        "```\n"
        "plain\n"
        "```\n";
    const DocReading r = readDocExamples(page);
    ASSERT_EQ(r.examples.size(), 6u);
    EXPECT_EQ(r.examples[0].program, "#12#10|.");
    EXPECT_EQ(r.examples[0].expected, "14");
    EXPECT_EQ(r.examples[1].expected, "1\r\n2");
    EXPECT_TRUE(r.examples[1].exact);
    EXPECT_EQ(r.examples[2].program, "#5A!");
    EXPECT_EQ(r.examples[2].expected, "");
    EXPECT_EQ(r.examples[3].kind, ExampleKind::Answer);
    EXPECT_EQ(r.examples[3].input, "&HFF");
    EXPECT_EQ(r.examples[4].kind, ExampleKind::Program);
    EXPECT_EQ(r.examples[4].line, 13);
    EXPECT_EQ(r.examples[4].program, "?.\n");
    EXPECT_EQ(r.examples[4].input, "7\n");
    EXPECT_EQ(r.examples[4].expected, "7\r\n");
    EXPECT_FALSE(r.examples[4].exact);
    EXPECT_EQ(r.examples[5].kind, ExampleKind::Terminal);
    EXPECT_EQ(r.examples[5].typed, (std::vector<std::string>{"a.pel", "12,34"}));
    ASSERT_EQ(r.files.size(), 1u);
    EXPECT_EQ(r.files[0].name, "a.pel");
    // The row whose example is no code span, the program with no output, the plain block.
    ASSERT_EQ(r.problems.size(), 3u) << ::testing::PrintToString(r.problems);
    EXPECT_TRUE(r.problems[0].starts_with("line 7:")) << r.problems[0];
    EXPECT_TRUE(r.problems[1].starts_with("line 22:")) << r.problems[1];
    EXPECT_TRUE(r.problems[2].starts_with("line 28:")) << r.problems[2];
}

}  // namespace
}  // namespace pellith::harness
