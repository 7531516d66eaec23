// pellith-run as a script runs it: the program's own bytes, exactly what
// pellith writes without the dialogue around them; its refusals, its end on
// a signal and on memory that runs out.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/folder_test.h"
#include "tests/support/process_runner.h"
#include "tests/support/tool_runner.h"

namespace pellith::harness {
namespace {

// Runs pellith-run as a child process and compares its exit status and both output streams byte
// for byte, either with pellith's own run of the same program and answers or with literal text.
// Short runs go through the fixture's run, which works in the test's folder; the signal and memory
// tests start the process themselves, because they need its raw wait status. Status 0 stands for a
// program that ran, 2 for a refused command line or file, 1 for memory that ran out.
const std::string kRun = PELLITH_RUN_BINARY;
const std::string kExamples = std::string(PELLITH_SOURCE_DIR) + "/examples";
const std::string kFraming = "\r\n" + kPressAnyKey + "\r\n";

class RunFileTest : public FolderTest {
  protected:
    ToolResult run(const std::vector<std::string>& args, const std::string& input = "") {
        std::vector<std::string> argv = {kRun};
        argv.insert(argv.end(), args.begin(), args.end());
        return runTool(argv, input, dir_);
    }
};

// The suffix is cut off, so "count.pel" gives "count", and the order is whatever readdir yields. A
// folder that cannot be opened gives an empty list; the count the caller asserts turns that into a
// failure.
std::vector<std::string> exampleNames() {
    std::vector<std::string> names;
    DIR* d = opendir(kExamples.c_str());
    while (dirent* e = d != nullptr ? readdir(d) : nullptr) {
        const std::string n = e->d_name;
        if (n.ends_with(".pel")) names.push_back(n.substr(0, n.size() - 4));
    }
    if (d != nullptr) closedir(d);
    return names;
}

// pellith's output for the program with its dialogue taken off: the line end
// before the prompt, and the line end, closing prompt and line end after.
std::string withoutTheDialogue(const std::string& whole) {
    // A text without the expected frame comes back marked, so the caller's comparison fails and
    // shows what pellith wrote.
    if (!whole.starts_with("\r\n") || !whole.ends_with(kFraming))
        return "(no dialogue in) " + whole;
    return whole.substr(2, whole.size() - 2 - kFraming.size());
}

TEST_F(RunFileTest, WritesWhatPellithWritesWithoutTheDialogue) {
    // The examples, and programs that end in each way a run can end.
    std::vector<std::string> programs;
    for (const std::string& name : exampleNames()) programs.push_back(kExamples + "/" + name);
    ASSERT_GE(programs.size(), 8u);
    file("missing-label.pel", "\"a\"#1z]\"b\"");
    file("open-string.pel", "\"ab\ncd");
    file("blank.pel", "\r\n");
    // The default answers hold two numbers, so 12 and 30 are added and the third '?' meets the end
    // of the input.
    file("answers.pel", "?A! ?B! A@B@+.;?.");
    for (const char* own : {"missing-label", "open-string", "blank", "answers"})
        programs.push_back(dir_ + "/" + own);
    for (const std::string& program : programs) {
        std::string answers = "12\n30\n";
        struct stat st {};
        if (stat((program + ".in").c_str(), &st) == 0) answers = readFile(program + ".in");
        // pellith takes the program's name from the first line of its input and the answers after
        // it; pellith-run gets the name as an argument, so its input is the answers alone.
        const ProcessResult pellith = runRedirected(program + ".pel\n" + answers, dir_);
        ASSERT_TRUE(WIFEXITED(pellith.status) && WEXITSTATUS(pellith.status) == 0) << program;
        const ToolResult r = run({program + ".pel"}, answers);
        EXPECT_EQ(r.exitStatus, 0) << program;
        EXPECT_EQ(r.out, withoutTheDialogue(pellith.output)) << program;
        EXPECT_EQ(r.err, "") << program;
    }
}

TEST_F(RunFileTest, RefusalsAndUsage) {
    ASSERT_EQ(mkdir((dir_ + "/folder").c_str(), 0700), 0);
    file("empty.pel", "");
    file("ok.pel", "#1.");
    // Only a wrong command line is followed by these lines; a file that is missing, empty or a
    // folder gets its single line.
    const std::string usage =
        "Usage: pellith-run [OPTION]... FILE\nTry 'pellith-run --help' for more information.\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"nosuch.pel"}, "pellith-run: nosuch.pel: No such file or directory\n"},
        {{"folder"}, "pellith-run: folder: Is a directory\n"},
        {{"empty.pel"}, "pellith-run: empty.pel: Empty file (pellith answers FILE NOT FOUND)\n"},
        {{}, "pellith-run: no program file given\n" + usage},
        {{"ok.pel", "ok.pel"}, "pellith-run: one program file at a time\n" + usage},
        {{"--bogus", "ok.pel"}, "pellith-run: unrecognized option '--bogus'\n" + usage},
    };
    for (const Case& c : cases) {
        const ToolResult r = run(c.args);
        EXPECT_EQ(r.exitStatus, 2) << c.err;
        EXPECT_EQ(r.out, "") << c.err;
        EXPECT_EQ(r.err, c.err);
    }
    // What follows the file is not read as options.
    const ToolResult after = run({"ok.pel", "--help"});
    // Read as an option, --help would end with status 0; here it counts as a second program file.
    EXPECT_EQ(after.exitStatus, 2);
    EXPECT_EQ(after.err, "pellith-run: one program file at a time\n" + usage);
}

// An endless loop ends by each signal that ends a process, as pellith's does.
TEST_F(RunFileTest, ASignalEndsAnEndlessLoopByThatSignal) {
    // The loop pushes 1 and then the label byte, and a jump is taken while the value under the
    // label is not 0, so the program cannot end by itself.
    file("forever.pel", "[a#1a]");
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        Spawned p = spawnProgram(dir_, {.stdinPath = "/dev/null",
                                        .stdoutPath = "/dev/null",
                                        .binary = kRun,
                                        .args = {"forever.pel"}});
        ASSERT_TRUE(waitUntilCatching(p, sig, 10'000));
        kill(p.pid, sig);
        EXPECT_TRUE(waitForStatus(p, 10'000)) << "still running";
        EXPECT_TRUE(WIFSIGNALED(p.status) && WTERMSIG(p.status) == sig) << p.status;
        finish(p);
    }
}

TEST_F(RunFileTest, MemoryThatRunsOutEndsWithOneLineAndStatus1) {
#ifdef PELLITH_SANITIZED
    GTEST_SKIP() << "no address-space limit under the sanitizers";
#endif
    // 64 MiB of program under a limit of 96 MiB leaves 32 MiB for everything else the process
    // maps.
    file("big.pel", std::string(64 << 20, 'x'));
    const ProcessResult r = runProgram(
        dir_, {.binary = kRun, .args = {"big.pel"}, .addressSpaceLimit = rlim_t{96} << 20});
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 1) << r.status;
    EXPECT_EQ(r.errors, "pellith-run: out of memory\n");
    EXPECT_EQ(r.output, "");
}

}  // namespace
}  // namespace pellith::harness
