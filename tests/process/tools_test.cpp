// pellith-check and pellith-trace as a shell runs them: their output, the
// trace of an example, the options, and the ways they refuse; the --help and
// --version of all three tools.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/folder_test.h"
#include "tests/support/process_runner.h"
#include "tests/support/tool_runner.h"

namespace pellith::harness {
namespace {

// Runs pellith-check and pellith-trace as child processes and compares exit status, standard
// output and standard error with literal text or fixture files. Most tests are tables of cases run
// through the fixture's run; those that need a terminal, shared descriptors, signals or resource
// limits start the process with spawnProgram or runProgram and read its wait status. The two tools
// use their streams differently: pellith-trace leaves standard output to the traced program and
// reports on standard error or in the file given by -o, while pellith-check puts text warnings on
// standard error and JSON on standard output.
const std::string kSource = PELLITH_SOURCE_DIR;
const std::string kCheck = PELLITH_CHECK_BINARY;
const std::string kTrace = PELLITH_TRACE_BINARY;
// Read while the globals are initialised, before any test runs. kSource has to stay above it,
// since globals of one source file are initialised in the order they are defined.
const std::string kCountTrace = readFile(kSource + "/tests/fixtures/count.trace");
// Expected before the first traced step. A trace that begins at a label the run does not reach has
// no steps and no header either.
const std::string kHeader = "where     unit     S0    S1    S2    S3    S4    S5\n";

class ToolsTest : public FolderTest {
  protected:
    // The whole argv is the caller's, tool included, so a test can also put /usr/bin/env in front
    // of the tool to set its environment.
    ToolResult run(const std::vector<std::string>& argv, const std::string& input = "") {
        return runTool(argv, input, dir_);
    }
};

// Full paths without the suffix, so that callers can append ".pel", ".in" or ".out" to the same
// string.
std::vector<std::string> examples() {
    std::vector<std::string> names;
    DIR* d = opendir((kSource + "/examples").c_str());
    while (dirent* e = d != nullptr ? readdir(d) : nullptr) {
        const std::string n = e->d_name;
        if (n.ends_with(".pel"))
            names.push_back(kSource + "/examples/" + n.substr(0, n.size() - 4));
    }
    if (d != nullptr) closedir(d);
    return names;
}

std::string answersFor(const std::string& example) {
    // An example without an ".in" file gets an empty input.
    return access((example + ".in").c_str(), R_OK) == 0 ? readFile(example + ".in") : "";
}

TEST_F(ToolsTest, TraceOfTheCountingExample) {
    const ToolResult r = run({kTrace, kSource + "/examples/count.pel"});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n");
    EXPECT_EQ(r.err, kCountTrace);

    // With -o the trace moves to the file and standard error stays empty. The relative name lands
    // in dir_, the folder the tool is started in.
    const ToolResult toFile = run({kTrace, "-o", "count.trace", kSource + "/examples/count.pel"});
    EXPECT_EQ(toFile.exitStatus, 0);
    EXPECT_EQ(toFile.err, "");
    EXPECT_EQ(readFile(dir_ + "/count.trace"), kCountTrace);
}

// The program's own bytes, as pellith writes them redirected, without the
// dialogue around them (its first line end, the closing prompt).
TEST_F(ToolsTest, TraceWritesTheProgramsOwnOutput) {
    for (const std::string& example : examples()) {
        const std::string whole = readFile(example + ".out");
        // The text ends in a line end at size - 2, so a search from size - 3 backwards finds the
        // one before the closing prompt. With a prompt P and the output "5", the text is
        // \r\n5\r\nP\r\n, 8 bytes long: the search starts at 5 and finds 3.
        const std::size_t closing = whole.rfind("\r\n", whole.size() - 3);
        ASSERT_TRUE(whole.starts_with("\r\n") && closing != std::string::npos) << example;
        const ToolResult r = run({kTrace, "--profile", example + ".pel"}, answersFor(example));
        EXPECT_EQ(r.exitStatus, 0) << example;
        // The program's bytes begin at 2, after the first line end, so their count is closing - 2;
        // in the example above that is 1, the "5".
        EXPECT_EQ(r.out, whole.substr(2, closing - 2)) << example;
    }
}

TEST_F(ToolsTest, StepsFromAndProfile) {
    const std::string count = kSource + "/examples/count.pel";
    // The condition 1 makes the jump at 1:4 be taken, over the string at 1:5 to 1:13 and past the
    // label itself: the first step after it is the '#' at 1:16. That is why a trace from b begins
    // there, and why the profile counts "[b" with the skipped piece as 0x.
    const std::string jump = file("jump.pel", "#1b]\"skipped\"[b#2.}");
    // Label c is defined, so --from accepts it, but the '}' at 1:4 ends the run first. A label
    // that no '[' defines is refused instead, as RefusalsAndUsage expects.
    const std::string never = file("never.pel", "#1.}[c");
    // Label n is reached after 300 steps of a loop.
    const std::string late = file("late.pel", "#1A![aA@#1+A!A@#50<a]#0[n#1.#2.#3.}");
    // The loop at a has no way out, so the label n behind it exists but is not reached; only a
    // step bound ends this run.
    const std::string loop = file("loop.pel", "[a#1a][n");
    // All these runs expect exit status 0, also the ones that a step bound stops or whose label is
    // not reached: the last line of the report carries that news, not the status.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string out, err;
    };
    // In the case that reaches n late, the columns show what the loop left behind: 97 is the byte
    // a of the jump not taken, the 0 after it the failed comparison, and each 65535 a true
    // comparison from an earlier round, since a taken jump removes only the label byte. The hint
    // at a bound doubles it, 4 to 8, 3 to 6 and 5 to 10.
    const std::vector<Case> cases = {
        {.what = "--steps",
         .args = {"--steps", "4", count},
         .out = "",
         .err = kHeader + "1:1       #         0     0     0     0     0     0\n"
                          "1:2       1         1     0     0     0     0     0\n"
                          "1:3       A         0     1     0     0     0     0\n"
                          "1:4       !         0     0     0     0     0     0  [A]=1\n"
                          "end: stopped after 4 traced steps (--steps 4); --steps 8 goes "
                          "further\n"},
        {.what = "--steps counts the steps traced from the label on",
         .args = {"--from=a", "--steps=3", count},
         .out = "1",
         .err = kHeader + "1:7       A         0     0     0     0     0     0\n"
                          "1:8       @         1     0     0     0     0     0\n"
                          "1:9       .         0     0     0     0     0     0\n"
                          "end: stopped after 3 traced steps (--steps 3); --steps 6 goes "
                          "further\n"},
        {.what = "--steps after a label reached late",
         .args = {"--from", "n", "--steps", "3", late},
         .out = "1",
         .err = kHeader + "1:26      #         0     0    97     0 65535 65535\n"
                          "1:27      1         1     0    97     0 65535 65535\n"
                          "1:28      .         0    97     0 65535 65535 65535\n"
                          "end: stopped after 3 traced steps (--steps 3); --steps 6 goes "
                          "further\n"},
        {.what = "--max-steps bounds the whole run, and says the label was never reached",
         .args = {"--from", "n", "--max-steps", "5", loop},
         .out = "",
         .err = "label n was never reached\n"
                "end: stopped after 5 steps (--max-steps 5); --max-steps 10 goes further\n"},
        {.what = "--from a label reached by a jump",
         .args = {"--from", "b", jump},
         .out = "2",
         .err = kHeader + "1:16      #         0     1     0     0     0     0\n"
                          "1:17      2         2     1     0     0     0     0\n"
                          "1:18      .         1     0     0     0     0     0\n"
                          "1:19      }         1     0     0     0     0     0\n"
                          "end: } at 1:19\n"},
        {.what = "--from a label never reached",
         .args = {"--from", "c", never},
         .out = "1",
         .err = "label c was never reached\nend: } at 1:4\n"},
        {.what = "--profile",
         .args = {"--profile", count},
         .out = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n",
         .err = "hottest lines (steps run on the line, line, source):\n"
                "         196       1  #1A![aA@.;A@#1+A!A@#11<a]}\n"
                "\n"
                "every line (Nx: each step of the piece ran N times):\n"
                "     1  #1A![aA@.;A@#1+A!A@#11<a]}\n"
                "          1x #1A![a   10x A@.;A@#1+A!A@#11<a]   1x }\n"
                "end: } at 1:26\n"},
        {.what = "--profile from a label, lines never run and a comment",
         .args = {"--profile", "--from", "b", jump},
         .out = "2",
         .err = "hottest lines (steps run on the line, line, source):\n"
                "           4       1  #1b]\"skipped\"[b#2.}\n"
                "\n"
                "every line (Nx: each step of the piece ran N times):\n"
                "     1  #1b]\"skipped\"[b#2.}\n"
                "          0x #1b]\"skipped\"[b   1x #2.}\n"
                "end: } at 1:19\n"},
        {.what = "--profile at a step bound",
         .args = {"--profile", "--max-steps", "5", loop},
         .out = "",
         .err = "hottest lines (steps run on the line, line, source):\n"
                "           5       1  [a#1a][n\n"
                "\n"
                "every line (Nx: each step of the piece ran N times):\n"
                "     1  [a#1a][n\n"
                "          1x [a#1a]   0x [n\n"
                "end: stopped after 5 steps (--max-steps 5); --max-steps 10 goes further\n"},
        {.what = "--ops: the decoded program, not run",
         .args = {"--ops", count},
         .out = "",
         .err = "start 0\n"
                "label a: 6\n"
                "   0  1:1-2        PushConst constant=1\n"
                "   3  1:3-4        StoreAt address=0\n"
                "   6  1:7-9        FetchWriteNumber address=0\n"
                "   9  1:10         Newline\n"
                "  10  1:11-25      StepLessConstJumpTo stepAddress=0 step=1 storeAddress=0 "
                "address=0 constant=11 label=97 target=6  ends: Pc 25\n"
                "  32  1:26         Stop  ends: Pc 26\n"},
    };
    // The profile of count.pel can be checked by hand. Up to "[a" there are 5 steps, the loop body
    // has 19, each digit of 11 being a step of its own, and '}' is one more: 5 + 10 * 19 + 1 =
    // 196. "[a" is counted once because the jump back lands behind it.
    for (const Case& c : cases) {
        std::vector<std::string> argv = {kTrace};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ToolResult r = run(argv);
        EXPECT_EQ(r.exitStatus, 0) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        // In the --ops case the fifteen bytes from 1:11 to 1:25 are one op. Its label=97 is the
        // byte a, and its target=6 is the number of the op at 1:7, the same that the line "label
        // a: 6" gives.
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

// --asm: the native tier's code, each op's code after the op it came from.
TEST_F(ToolsTest, AsmShowsTheNativeCodeOfEachOp) {
    const ToolResult r = run({kTrace, "--asm", kSource + "/examples/count.pel"});
#ifdef PELLITH_NATIVE
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // The position is carried from one search to the next, so the ops have to appear in the order
    // of the program, not merely somewhere in the listing.
    std::size_t at = 0;
    for (const char* op :
         {"; op   0  1:1-2        PushConst constant=1\n",
          "; op   6  1:7-9        FetchWriteNumber address=0\n",
          "; op  10  1:11-25      StepLessConstJumpTo stepAddress=0 step=1 "
          "storeAddress=0 address=0 constant=11 label=97 target=6  ends: Pc 25\n"}) {
        at = r.err.find(op, at);
        // Stops the test at the first op that is not found; the later searches start from this
        // position and would mean nothing without it.
        ASSERT_NE(at, std::string::npos) << op << "\nin\n" << r.err;
    }
    // The comparison of the loop's counter with 11, in code.
    EXPECT_NE(r.err.find(", 11\n", at), std::string::npos) << r.err;
#else
    // A build without the native tier still knows the option, and refuses it with status 2 instead
    // of showing an empty listing.
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.err, "pellith-trace: --asm: this build has no native tier\n");
#endif
}

TEST_F(ToolsTest, TraceSaysHowTheRunEnded) {
    // Only the end of each trace is given, so a case can leave out the header and the early steps
    // that do not matter to it.
    struct Case {
        const char* what;
        std::string program, lastLines;
    };
    // The columns show the stack after the step. At the jump to z, S0 is 122, the byte z, and S1
    // is the 1 that made the jump be taken. Byte 200 is no visible character, so it is named by
    // its number, and address 30 is written as [30], where address 0 is written as [A]. A line end
    // inside a string is spelled <0d><0a>, which keeps the step on one line of the trace.
    const Case cases[] = {
        {"the end of the text", "#1.",
         "1:3       .         0     0     0     0     0     0\n"
         "end: past the last byte of the text\n"},
        {"a jump to a missing label", "#1z]#2.",
         "1:4       ]       122     1     0     0     0     0\n"
         "end: the jump at 1:4 found no label 'z': no '[z' defines it\n"},
        {"a jump to a missing label that is no visible character", "#1#200]",
         "1:7       ]       200     1     0     0     0     0\n"
         "end: the jump at 1:7 found no label byte 200: no '[' is followed by that byte\n"},
        {"a string, a comment and a jump not taken", "\"hi\"(x)#0a][a}",
         "1:1       \"         0     0     0     0     0     0  \"hi\"\n"
         "1:5       (         0     0     0     0     0     0  (x)\n"
         "1:8       #         0     0     0     0     0     0\n"
         "1:9       0         0     0     0     0     0     0\n"
         "1:10      a        97     0     0     0     0     0\n"
         "1:11      ]        97     0     0     0     0     0  no jump: S1 is 0\n"
         "1:12      [a       97     0     0     0     0     0\n"
         "1:14      }        97     0     0     0     0     0\n"
         "end: } at 1:14\n"},
        {"a store above Z, a line end inside a string", "#9#30!\r\n\"a\r\nb\"",
         "1:6       !         0     0     0     0     0     0  [30]=9\n"
         "2:1       \"         0     0     0     0     0     0  \"a<0d><0a>b\"\n"
         "end: past the last byte of the text\n"},
    };
    for (const Case& c : cases) {
        // Each case writes p.pel anew, so the cases must run one after the other.
        const ToolResult r = run({kTrace, file("p.pel", c.program)});
        EXPECT_EQ(r.exitStatus, 0) << c.what;
        EXPECT_TRUE(r.err.ends_with(c.lastLines)) << c.what << "\n" << r.err;
    }
}

const std::string kTypo = "#1A!\r\n[a A@. A@1+A! A@#5< b]\r\n";
// Each warning takes three lines: the message, the source line and a caret. The caret stands after
// column - 1 spaces, 9 for column 10 and 21 for column 22. The name in brackets is the one that
// the -W and -Wno- options take.
const std::string kTypoReport =
    "typo.pel:2:10: warning: '1' extends the value that '@' fetched, instead of pushing 1; write "
    "'#1' to push a new number [-Wextended-number]\n"
    "[a A@. A@1+A! A@#5< b]\n"
    "         ^\n"
    "typo.pel:2:22: warning: jump to label 'b', but no '[b' defines it: when the jump is taken "
    "the program ends here; define the label or correct its name [-Wmissing-label]\n"
    "[a A@. A@1+A! A@#5< b]\n"
    "                     ^\n";

TEST_F(ToolsTest, CheckReportsInCompilerForm) {
    // The examples double as a check against false warnings: each has to pass with nothing on
    // standard error.
    for (const std::string& example : examples()) {
        const ToolResult r = run({kCheck, example + ".pel"});
        EXPECT_EQ(r.exitStatus, 0) << example << "\n" << r.err;
        EXPECT_EQ(r.err, "") << example;
    }
    file("typo.pel", kTypo);
    const ToolResult r = run({kCheck, "typo.pel", kSource + "/examples/hello.pel"});
    // One warning in any file is enough for status 1. The second file, hello.pel, is clean and
    // adds nothing to the report.
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kTypoReport);
}

// The options of pellith-check: JSON, standard input, kinds turned off,
// colours asked for, the most warnings of a kind, and the wrong ones.
TEST_F(ToolsTest, CheckOptions) {
    file("typo.pel", kTypo);
    // Three jumps to three missing labels, all of one kind, so that a limit of 1 shows the first
    // and counts 2 more.
    file("jumps.pel", "#1b] #1c] #1d]\r\n");
    const std::string usage =
        "Usage: pellith-check [OPTION]... FILE...\nTry 'pellith-check --help' for more "
        "information.\n";
    // The two messages are shared by the text, JSON and colour cases, which must word a warning
    // alike.
    const std::string extends =
        "'1' extends the value that '@' fetched, instead of pushing 1; write '#1' to push a new "
        "number";
    const std::string noB =
        "jump to label 'b', but no '[b' defines it: when the jump is taken the program ends here; "
        "define the label or correct its name";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string input;
        // 0 when nothing is reported, 1 when there is a warning, 2 when the command line is
        // refused. A warning whose kind is turned off does not count: with both kinds off typo.pel
        // gives 0.
        int status;
        std::string out, err;
    };
    // JSON is one object a line. Its "fix" is an edit at a line and column: length 0 and insert
    // "#" at column 10 turn A@1 into A@#1. The missing label has no single cure, and its object
    // has no "fix" at all. Among the -W options the later one wins, so extended-number, turned off
    // and then on, is reported.
    const std::vector<Case> cases = {
        {"JSON on standard output",
         {"--format=json", "typo.pel"},
         "",
         1,
         "{\"file\":\"typo.pel\",\"line\":2,\"column\":10,\"severity\":\"warning\",\"name\":"
         "\"extended-number\",\"message\":\"" +
             extends +
             "\",\"notes\":[],\"fix\":{\"title\":\"write '#1'\",\"edits\":[{\"line\":2,"
             "\"column\":10,\"length\":0,\"insert\":\"#\"}]}}\n"
             "{\"file\":\"typo.pel\",\"line\":2,\"column\":22,\"severity\":\"warning\",\"name\":"
             "\"missing-label\",\"message\":\"" +
             noB + "\",\"notes\":[]}\n",
         ""},
        {"the program from standard input",
         {"-"},
         "C@1-C!\n",
         1,
         "",
         "<stdin>:1:3: warning: " + extends + " [-Wextended-number]\nC@1-C!\n  ^\n"},
        {"a kind turned off, and on again",
         {"-Wno-missing-label", "-Wno-extended-number", "-Wextended-number", "typo.pel"},
         "",
         1,
         "",
         "typo.pel:2:10: warning: " + extends +
             " [-Wextended-number]\n[a A@. A@1+A! A@#5< b]\n         ^\n"},
        {"every kind found turned off",
         {"-Wno-missing-label", "-Wno-extended-number", "typo.pel"},
         "",
         0,
         "",
         ""},
        {"colours asked for",
         {"--color=always", "-Wno-extended-number", "typo.pel"},
         "",
         1,
         "",
         "\033[1mtypo.pel:2:22:\033[m \033[1;35mwarning:\033[m " + noB +
             " \033[1;35m[-Wmissing-label]\033[m\n[a A@. A@1+A! A@#5< b]\n"
             "                     \033[1;32m^\033[m\n"},
        {"at most one of a kind, then how many more",
         {"--max-warnings=1", "jumps.pel"},
         "",
         1,
         "",
         "jumps.pel:1:4: warning: jump to label 'b', but no '[b' defines it: when the jump is "
         "taken the program ends here; define the label or correct its name [-Wmissing-label]\n"
         "#1b] #1c] #1d]\n"
         "   ^\n"
         "jumps.pel: note: 2 more warnings of this kind were not shown (--max-warnings=0 shows "
         "them all) [-Wmissing-label]\n"},
        {"a warning name no warning has",
         {"-Wno-typo", "typo.pel"},
         "",
         2,
         "",
         "pellith-check: unknown warning '-Wno-typo'\n" + usage},
        {"a colour choice that does not exist",
         {"--color=sometimes", "typo.pel"},
         "",
         2,
         "",
         "pellith-check: --color takes auto, always or never\n" + usage},
        {"a format that does not exist",
         {"--format=xml", "typo.pel"},
         "",
         2,
         "",
         "pellith-check: --format takes text or json\n" + usage},
        {"a count that is none",
         {"--max-warnings=-1", "typo.pel"},
         "",
         2,
         "",
         "pellith-check: --max-warnings takes a number, 0 for all\n" + usage},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {kCheck};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // Only the case with the file name "-" reads this input; its warnings are then given under
        // the name <stdin>.
        const ToolResult r = run(argv, c.input);
        EXPECT_EQ(r.exitStatus, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

// What pellith-check writes on a terminal, started on the pty's slave side
// with `env` setting its environment; what the master side received.
std::string checkOnTerminal(const std::vector<std::string>& env, const std::string& program) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "(no pty)";
    // The order is that of env's own command line: its options and assignments first, then the
    // command to run and its argument.
    std::vector<std::string> args = env;
    args.push_back(kCheck);
    args.push_back(program);
    Spawned p = spawnProgram("/", {.stdinPath = "/dev/null",
                                   .stdoutFd = slave,
                                   .stderrFd = slave,
                                   .binary = "/usr/bin/env",
                                   .args = args});
    // The child has its own copies of the slave side. Were this one left open, the master would
    // not see the terminal close and the loop below would wait for ever.
    close(slave);
    std::string seen;
    char buffer[256];
    // On Linux a read from the master fails with EIO once the last slave descriptor is closed;
    // that, like a plain end, finishes the loop. A read interrupted by a signal is tried again,
    // and enters the body with n below 0, hence the test there.
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);)
        if (n > 0) seen.append(buffer, static_cast<std::size_t>(n));
    close(master);
    // Waited for only after the output has been read to its end: a child that fills the terminal's
    // buffer blocks until someone reads, and would not end before.
    waitForStatus(p, 60'000);
    finish(p);
    return seen;
}

TEST_F(ToolsTest, CheckColoursATerminalUnlessNoColorIsSet) {
    const std::string program = file("paren.pel", "#1.)");
    // "-u" removes a NO_COLOR that the tests themselves may have been started with; otherwise the
    // result would depend on the caller's environment.
    const std::string coloured = checkOnTerminal({"-u", "NO_COLOR", "TERM=xterm"}, program);
    EXPECT_NE(coloured.find("\033[1;35mwarning:\033[m"), std::string::npos) << coloured;
    const std::string plain = checkOnTerminal({"NO_COLOR=1", "TERM=xterm"}, program);
    // The warning has to be present as well, because an empty output would also pass the test for
    // no escape character below.
    EXPECT_NE(plain.find(": warning: this ')'"), std::string::npos) << plain;
    EXPECT_EQ(plain.find('\033'), std::string::npos) << plain;
}

// In a UTF-8 locale the source line is shown as pellith shows it, its
// Shift_JIS converted; the column stays the byte's.
TEST_F(ToolsTest, CheckShowsShiftJisInTheLocalesCharacters) {
    // "あいう" then a stray ")".
    file("kana.pel", "\"\x82\xa0\x82\xa2\x82\xa4\")\r\n");
    // Column 9 counts bytes: the quote is 1, the three characters of two bytes each are 2 to 7,
    // the closing quote is 8 and the ')' is 9.
    const std::string head =
        "kana.pel:1:9: warning: this ')' is outside any comment and does nothing; remove it, or "
        "add the '(' that should begin the comment [-Wstray-paren]\n";
    const ToolResult utf8 = run({"/usr/bin/env", "LC_ALL=C.UTF-8", kCheck, "kana.pel"});
    // The caret follows the width on screen, not the bytes written. Converted, the characters take
    // three bytes each but two columns, so 1 + 3 * 2 + 1 = 8 columns come before the ')'.
    EXPECT_EQ(utf8.err,
              head + "\"\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86\")\n" + std::string(8, ' ') + "^\n");
    // In the C locale the source line goes out byte for byte as it is in the file, with the same
    // column and the same caret.
    const ToolResult bytes = run({"/usr/bin/env", "LC_ALL=C", kCheck, "kana.pel"});
    EXPECT_EQ(bytes.err, head + "\"\x82\xa0\x82\xa2\x82\xa4\")\n" + std::string(8, ' ') + "^\n");
}

// Each diagnostic is written as it is found: ten megabytes of jumps to a
// missing label check in a small address space (all kept, they took
// 1.88 GB), and after 100 of the kind one line says how many more.
TEST_F(ToolsTest, CheckMemoryStaysSmallHoweverManyWarnings) {
#ifdef PELLITH_SANITIZED
    GTEST_SKIP() << "no address-space limit under the sanitizers";
#endif
    std::string jumps;
    // Five million jumps of two bytes each, all to a label a that nothing defines and all on one
    // line, so each of them is a warning of the same kind.
    for (int i = 0; i < 5 * 1000 * 1000; ++i) jumps += "a]";
    file("jumps.pel", jumps);
    const ProcessResult r = runProgram(
        dir_, {.binary = kCheck, .args = {"jumps.pel"}, .addressSpaceLimit = rlim_t{160} << 20});
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 1)
        << r.status << r.errors.substr(0, 200);
    std::size_t lines = 0;
    for (char c : r.errors) lines += c == '\n';
    // Three lines for each of the 100 warnings shown, and one for the note: 301. The note counts
    // the rest, 5000000 - 100 = 4999900.
    EXPECT_EQ(lines, 100u * 3 + 1);
    EXPECT_TRUE(
        r.errors.ends_with("jumps.pel: note: 4999900 more warnings of this kind were not "
                           "shown (--max-warnings=0 shows them all) [-Wmissing-label]\n"))
        << r.errors.substr(r.errors.size() - std::min<std::size_t>(r.errors.size(), 300));
}

TEST_F(ToolsTest, RefusalsAndUsage) {
    ASSERT_EQ(mkdir((dir_ + "/folder").c_str(), 0700), 0);
    file("empty.pel", "");
    file("ok.pel", "#1.");
    // A hard link is the same file under another name, so the refusal of --output=link.pel below
    // cannot come from comparing names.
    ASSERT_EQ(link((dir_ + "/ok.pel").c_str(), (dir_ + "/link.pel").c_str()), 0);
    const std::string checkUsage =
        "Usage: pellith-check [OPTION]... FILE...\nTry 'pellith-check --help' for more "
        "information.\n";
    const std::string traceUsage =
        "Usage: pellith-trace [OPTION]... FILE\nTry 'pellith-trace --help' for more "
        "information.\n";
    struct Case {
        std::vector<std::string> argv;
        std::string err;
    };
    // The usage lines follow only what is wrong with the command line itself. "--from #200" is
    // well formed and fails because ok.pel has no such label, so it gets one line, as do the file
    // errors. One missing file is enough for status 2 from pellith-check, even with a good file
    // after it.
    const std::vector<Case> cases = {
        {{kCheck, "nosuch.pel"}, "pellith-check: nosuch.pel: No such file or directory\n"},
        {{kCheck, "folder"}, "pellith-check: folder: Is a directory\n"},
        {{kCheck, "empty.pel"},
         "pellith-check: empty.pel: Empty file (pellith answers FILE NOT FOUND)\n"},
        {{kCheck, "nosuch.pel", "ok.pel"},
         "pellith-check: nosuch.pel: No such file or directory\n"},
        {{kCheck, "--bogus", "ok.pel"},
         "pellith-check: unrecognized option '--bogus'\n" + checkUsage},
        {{kCheck, "-x"}, "pellith-check: invalid option -- 'x'\n" + checkUsage},
        {{kCheck}, "pellith-check: no program file given\n" + checkUsage},
        {{kTrace, "nosuch.pel"}, "pellith-trace: nosuch.pel: No such file or directory\n"},
        {{kTrace, "folder"}, "pellith-trace: folder: Is a directory\n"},
        {{kTrace, "--bogus", "ok.pel"},
         "pellith-trace: unrecognized option '--bogus'\n" + traceUsage},
        {{kTrace}, "pellith-trace: no program file given\n" + traceUsage},
        {{kTrace, "ok.pel", "ok.pel"}, "pellith-trace: one program file at a time\n" + traceUsage},
        {{kTrace, "--steps", "x", "ok.pel"},
         "pellith-trace: --steps takes a number of steps, 1 or more\n" + traceUsage},
        {{kTrace, "ok.pel", "--steps"},
         "pellith-trace: option '--steps' requires an argument\n" + traceUsage},
        {{kTrace, "--from", "ab", "ok.pel"},
         "pellith-trace: --from takes one byte, or #N for the byte N\n" + traceUsage},
        {{kTrace, "--from", "#200", "ok.pel"},
         "pellith-trace: ok.pel: no '[' defines label #200\n"},
        {{kTrace, "-o", "folder", "ok.pel"}, "pellith-trace: folder: Is a directory\n"},
        {{kTrace, "-o", "ok.pel", "ok.pel"},
         "pellith-trace: ok.pel: is the program file; the trace would replace it\n"},
        {{kTrace, "--output=link.pel", "ok.pel"},
         "pellith-trace: link.pel: is the program file; the trace would replace it\n"},
        {{kTrace, "--ops", "-o", "ok.pel", "ok.pel"},
         "pellith-trace: ok.pel: is the program file; the trace would replace it\n"},
        {{kTrace, "-o", "", "ok.pel"},
         "pellith-trace: -o takes a file name, not an empty one\n" + traceUsage},
        {{kTrace, "--max-steps", "0", "ok.pel"},
         "pellith-trace: --max-steps takes a number of steps, 1 or more\n" + traceUsage},
        {{kTrace, "--ops", "--profile", "ok.pel"},
         "pellith-trace: --ops and --asm show the program without running it: no --steps, "
         "--max-steps, --from or --profile with them\n" +
             traceUsage},
    };
    for (const Case& c : cases) {
        const ToolResult r = run(c.argv);
        EXPECT_EQ(r.exitStatus, 2) << c.err;
        EXPECT_EQ(r.out, "") << c.err;
        EXPECT_EQ(r.err, c.err);
    }
    // The statuses alone would not show a program emptied by opening it for output before the
    // refusal, so its text is read back after all the cases.
    EXPECT_EQ(readFile(dir_ + "/ok.pel"), "#1.") << "the program was written over";
}

TEST_F(ToolsTest, HelpAndVersion) {
    for (const std::string& tool : {kCheck, kTrace, std::string(PELLITH_RUN_BINARY)}) {
        // The tools are given by their full path but must name themselves by its last part, such
        // as "pellith-trace".
        const std::string name = tool.substr(tool.rfind('/') + 1);
        const ToolResult version = run({tool, "--version"});
        EXPECT_EQ(version.exitStatus, 0);
        EXPECT_EQ(version.out, name + " " + PELLITH_VERSION + "\n");
        const ToolResult help = run({tool, "--help"});
        EXPECT_EQ(help.exitStatus, 0);
        EXPECT_TRUE(help.out.starts_with("Usage: " + name + " [OPTION]...")) << help.out;
        EXPECT_EQ(help.err, "");
    }
    // The man pages carry the same version.
    for (const char* page : {"pellith.1", "pellith-run.1", "pellith-check.1", "pellith-trace.1"}) {
        const std::string text = readFile(kSource + "/docs/" + page);
        // The quotes are part of the search: the closing one keeps a version such as 1.2 from
        // being found in a page that says 1.20.
        EXPECT_NE(text.find(std::string("\" \"pellith ") + PELLITH_VERSION + "\""),
                  std::string::npos)
            << page;
    }
}

// The tracer holds a program in a few times its size: ten million empty
// lines (they took 26 times the file, one entry a line) trace and profile in
// an address space of twelve times the file.
TEST_F(ToolsTest, TraceMemoryStaysWithinAFewTimesTheFile) {
#ifdef PELLITH_SANITIZED
    // The sanitizers reserve far more address space than such a limit allows. GTEST_SKIP returns
    // from the test, so nothing after it runs.
    GTEST_SKIP() << "no address-space limit under the sanitizers";
#endif
    file("lines.pel", std::string(10 << 20, '\n') + "\"done\"}");
    // The plain trace and the profile keep different records of a run, so both are measured.
    // Writing to /dev/null keeps the trace off the disk and standard output down to the program's
    // own "done".
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-o", "/dev/null", "lines.pel"},
          std::vector<std::string>{"--profile", "-o", "/dev/null", "lines.pel"}}) {
        const ProcessResult r = runProgram(
            dir_, {.binary = kTrace, .args = args, .addressSpaceLimit = rlim_t{128} << 20});
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0)
            << args[0] << " " << r.status << " " << r.errors;
        // Printed behind the last of the empty lines, "done" shows that the run came through all
        // of them within the limit.
        EXPECT_EQ(r.output, "done") << args[0];
    }
}

// Memory that runs out ends either tool as it ends pellith: one line, status 1.
TEST_F(ToolsTest, MemoryThatRunsOutEndsWithOneLineAndStatus1) {
#ifdef PELLITH_SANITIZED
    GTEST_SKIP() << "no address-space limit under the sanitizers";
#endif
    // The program alone takes 64 of the 96 MiB allowed, and neither tool can do its work in what
    // is left.
    file("big.pel", std::string(64 << 20, 'x'));
    for (const std::string& tool : {kCheck, kTrace}) {
        const ProcessResult r = runProgram(
            dir_, {.binary = tool, .args = {"big.pel"}, .addressSpaceLimit = rlim_t{96} << 20});
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 1) << tool << " " << r.status;
        EXPECT_EQ(r.errors, tool.substr(tool.rfind('/') + 1) + ": out of memory\n");
    }
}

// A trace of an endless loop grows by hundreds of megabytes a second: none
// the tests write may fill the disk, whatever goes wrong.
constexpr rlim_t kTraceFileLimit = rlim_t{256} << 20;

// Starts argv with standard output and standard error on the given
// descriptors and standard input empty.
Spawned start(const std::vector<std::string>& argv, int out, int err) {
    // The process starts in "/", so file names in argv have to be full paths. The child gets the
    // caller's descriptors; the caller still has to close its own copies.
    return spawnProgram("/", {.stdinPath = "/dev/null",
                              .stdoutFd = out,
                              .stderrFd = err,
                              .binary = argv[0],
                              .args = {argv.begin() + 1, argv.end()},
                              .fileSizeLimit = kTraceFileLimit});
}

// Waits until the file holds something (false after timeoutMs).
bool waitUntilWritten(const std::string& path, int timeoutMs) {
    // The time is counted in sleeps of 2 ms, not by a clock, so the real wait can be somewhat
    // longer than timeoutMs. A file that does not exist yet is simply looked for again.
    for (int waited = 0; waited < timeoutMs; waited += 2) {
        struct stat st {};
        if (stat(path.c_str(), &st) == 0 && st.st_size > 0) return true;
        usleep(2000);
    }
    return false;
}

// The exit status once it has ended, -1 when it ends another way or not in a minute.
int waitFor(Spawned& program) {
    // finish is called whether or not the process ended in time, and only then is the status
    // judged; -1 cannot be mistaken for an exit status, which lies between 0 and 255.
    const bool ended = waitForStatus(program, 60'000);
    finish(program);
    return ended && WIFEXITED(program.status) ? WEXITSTATUS(program.status) : -1;
}

// Each trace line after the output of its step, on a line of its own.
TEST_F(ToolsTest, OutputAndTraceTogetherStayInOrder) {
    // Opened once and used for both streams, so that they share one file offset and the bytes
    // stand in the order they were written. Two separate opens would each begin at 0 and write
    // over one another.
    const int both = open((dir_ + "/both").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Spawned tracer = start({kTrace, file("two.pel", "\"a\"#1.")}, both, both);
    close(both);
    EXPECT_EQ(waitFor(tracer), 0);
    // The program writes "a" without a line end, so the tracer has to begin a new line before its
    // own. After the steps at 1:4 and 1:5, which write nothing, no such line end appears.
    EXPECT_EQ(readFile(dir_ + "/both"),
              kHeader +
                  "a\n1:1       \"         0     0     0     0     0     0  \"a\"\n"
                  "1:4       #         0     0     0     0     0     0\n"
                  "1:5       1         1     0     0     0     0     0\n"
                  "1\n1:6       .         0     0     0     0     0     0\n"
                  "end: past the last byte of the text\n");
}

// A signal ends the trace with a last line that says so, after the profile
// when one was asked for (the program that hangs is the one whose profile is
// wanted); the process then ends by that signal.
TEST_F(ToolsTest, ASignalEndsTheTraceWithItsProfileAndANote) {
    const std::string loop = file("loop.pel", "[a#1a]");
    // A case gives what the trace must begin with, because the number of steps before the signal
    // differs from run to run.
    struct Case {
        std::vector<std::string> args;
        int signal;
        const char* begins;
        // The trace goes out as the run goes: the signal comes once it has
        // begun (a signal before the first step would find no trace to end).
        // A profile says nothing before its end.
        bool streams;
    };
    const Case cases[] = {
        {{kTrace, loop}, SIGINT, "where     unit", true},
        {{kTrace, "--profile", loop}, SIGINT, "hottest lines", false},
        {{kTrace, "--profile", "--from", "a", loop}, SIGTERM, "hottest lines", false},
    };
    for (const Case& c : cases) {
        const int out = open("/dev/null", O_WRONLY);
        const int err = open((dir_ + "/trace").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> argv = c.args;
        // Placed directly after the tool's name. The bound is set to a hundred billion steps so
        // that the signal ends the run and not the bound.
        argv.insert(argv.begin() + 1, {"--max-steps", "100000000000"});
        Spawned tracer = start(argv, out, err);
        close(out);
        close(err);
        // The signal must not come before the tracer has its handler in place, or the process
        // would end without writing its last line.
        ASSERT_TRUE(waitUntilCatching(tracer, c.signal, 10'000));
        // A case that does not stream skips the wait: a profile leaves the file empty until the
        // run ends, and waiting for it would only time out.
        ASSERT_TRUE(!c.streams || waitUntilWritten(dir_ + "/trace", 10'000));
        kill(tracer.pid, c.signal);
        EXPECT_TRUE(waitForStatus(tracer, 60'000));
        finish(tracer);
        // The process has to die by the signal itself; an ordinary exit, whatever its status,
        // fails here.
        EXPECT_TRUE(WIFSIGNALED(tracer.status) && WTERMSIG(tracer.status) == c.signal)
            << tracer.status;
        const std::string trace = readFile(dir_ + "/trace");
        EXPECT_TRUE(trace.starts_with(c.begins)) << trace.substr(0, 200);
        const std::size_t end = trace.rfind("end: interrupted after ");
        ASSERT_NE(end, std::string::npos) << trace.substr(0, 200);
        EXPECT_TRUE(trace.ends_with(" steps\n"));
        // Compared as a string_view, by content; == between two character pointers would compare
        // addresses.
        if (std::string_view(c.begins) == "hottest lines") {
            // The profile has to be whole, down to its second part. The text stops at the padding
            // before the count, which is different in each run.
            EXPECT_NE(trace.find("every line (Nx: each step of the piece ran N times):\n     1  "
                                 "[a#1a]\n          "),
                      std::string::npos)
                << trace;
        }
    }
}

// A trace that can no longer be written ends the run at once, with the
// reason: a tracer would otherwise go on through every step it has left
// (hours of them here), writing nothing.
TEST_F(ToolsTest, ATraceThatCannotBeWrittenEndsTheRun) {
    const std::string loop = file("loop.pel", "[a#1a]");
    struct Case {
        const char* what;
        RunOptions options;
        std::string reason;  // on standard error, when it can be read there
    };
    // Gives the arguments without the tool's name, which RunOptions takes apart as binary. The
    // step bound is out of reach within the test, so only the failing write can end these runs in
    // time.
    const auto tracingTo = [&](const char* output) {
        return std::vector<std::string>{"--max-steps", "100000000000", "-o", output, loop};
    };
    // The first case lets the trace's file grow to 1 MiB, and the next write fails. In the second
    // the trace goes to standard output, whose reader stops after 1000 bytes; its reason is left
    // empty, so only the status is checked.
    const Case cases[] = {
        {"a full disk: the trace's file past its size limit",
         {.stdoutPath = "/dev/null",
          .binary = kTrace,
          .args = tracingTo("trace"),
          .fileSizeLimit = 1 << 20},
         "pellith-trace: trace: File too large\n"},
        {"a reader that has gone",
         {.outputLimit = 1000, .binary = kTrace, .args = tracingTo("/dev/stdout")},
         ""},
    };
    for (const Case& c : cases) {
        // The table is const, so the input common to both cases is set on a copy.
        RunOptions options = c.options;
        options.stdinPath = "/dev/null";
        const ProcessResult r = runProgram(dir_, options);
        ASSERT_FALSE(r.timedOut) << c.what;
        // By default a write past the size limit raises SIGXFSZ and one to a closed pipe SIGPIPE,
        // and either would kill the process. An exit with status 2 shows that the tracer met the
        // failed write and ended by itself.
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 2) << c.what << " " << r.status;
        if (!c.reason.empty()) {
            EXPECT_TRUE(r.errors.ends_with(c.reason)) << c.what << r.errors;
        }
    }
}

}  // namespace
}  // namespace pellith::harness
