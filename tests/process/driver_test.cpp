// The whole program as a script runs it: standard input and output redirected,
// exact output bytes and exit status.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/folder_test.h"
#include "tests/support/process_runner.h"

namespace pellith::harness {
namespace {

// Runs the built program as a child process on scripted input and compares its output bytes and
// wait status with the expected ones. Tables of cases go through expectRun, which starts one
// process for a row; tests that need pipes, signals or resource limits fill a RunOptions and start
// the program themselves. Expected text is put together from the constants here: a request for a
// name contributes one NL, and ran adds the closing prompt. NL stands first because kNotFound is
// built from it, and constants of one source are initialized in order.
const std::string NL = "\r\n";
// Hex escapes keep the bytes the same whatever encoding the source is stored in. An escape takes
// in all the hex digits that follow it: the '(' ends the last one here, while a letter from a to f
// in its place would become part of the number.
const std::string kBanner = "\x83\x79\x83\x8a\x83\x58(Pellith) Version1.2";
const std::string kEnterName =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xf0\x93\xfc\x97\xcd\x82\xb5\x82\xc4"
    "\x82\xad\x82\xbe\x82\xb3\x82\xa2";
// The program asks again after this message, so the cases add one more NL behind it.
const std::string kNotFound = NL + "FILE NOT FOUND" + NL + NL;

// What follows the name of a program that ran: its output, then the closing prompt.
std::string ran(const std::string& programOutput) {
    // The NL before the prompt comes even when the output has just ended a line: a program that
    // prints 42 and a line end gives 42, two CR LF, the prompt and a last CR LF. No request for a
    // name follows a run.
    return programOutput + NL + kPressAnyKey + NL;
}

// Gives count + 1 lines, each ended by CR LF: count copies of line, then last. A count of 1000
// therefore makes the file of 1001 lines.
std::string repeatLines(const std::string& line, int count, const std::string& last) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line + "\r\n";
    return text + last + "\r\n";
}

class DriverTest : public FolderTest {
  protected:
    ProcessResult run(const std::string& input, std::size_t outputLimit = 0) {
        return runRedirected(input, dir_, {.outputLimit = outputLimit});
    }
    // The checks do not stop the test, so a failing row leaves the later rows to run; what names
    // the row in the message.
    void expectRun(const std::string& input, const std::string& expected, const char* what) {
        ProcessResult r = run(input);
        EXPECT_FALSE(r.timedOut) << what;
        // WEXITSTATUS has a meaning only when WIFEXITED holds, so a death by signal fails here
        // instead of being read as an exit status.
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0)
            << what << " " << r.status << ", on standard error: " << r.errors;
        EXPECT_EQ(r.output, expected) << what;
    }
};

TEST_F(DriverTest, DialogueWithoutAProgram) {
    struct Case {
        const char* what;
        std::string input, expected;
    };
    // Traced for the first row: NL for the request, the banner and its line end, NL for the second
    // request, the banner and its line end again, then NL for the request that #esc answers. End
    // of input at the prompt gives the same bytes as #esc.
    const std::vector<Case> cases = {
        {"#ver twice, then #esc", "#ver\n#ver\n#esc\n", NL + kBanner + NL + NL + kBanner + NL + NL},
        {"#esc writes nothing more", "#esc\n", NL},
        {"#esc without a line end", "#esc", NL},
        {"blanks before a meta-command go", "   #ver\n#esc\n", NL + kBanner + NL + NL},
        {"#ESC is a file name", "#ESC\n#esc\n", NL + kNotFound + NL},
        {"#ver with a blank is a file name", "#ver \n#esc\n", NL + kNotFound + NL},
        // On a stream what follows the comma is the next name.
        {"#ver ended by a comma is the meta-command", "#ver,x\n#esc\n",
         NL + kBanner + NL + NL + kNotFound + NL},
        {"an empty line asks again", "\n#esc\n", NL + kEnterName + NL + NL + NL},
        {"end of input at the prompt ends the process", "", NL},
        {"end of input after an empty line", "\n", NL + kEnterName + NL + NL + NL},
        {"a blank last line ended by a lone CR", "\r", NL + kEnterName + NL + NL + NL},
        {"a blank last line ended by CR LF", "\r\n", NL + kEnterName + NL + NL + NL},
        {"a name, then a blank line ended by a lone CR", "nope.pel\r\r",
         NL + kNotFound + NL + kEnterName + NL + NL + NL},
        {"blanks alone before the end", "  ", NL + kEnterName + NL + NL + NL},
        {"a missing file", "missing.pel\n", NL + kNotFound + NL},
    };
    for (const Case& c : cases) expectRun(c.input, c.expected, c.what);
}

TEST_F(DriverTest, LoadingAndRunning) {
    // A quoted string prints itself, ';' writes a line end and '}' ends the run, so the expected
    // output is Hello and CR LF.
    file("hello.pel", "\"Hello\";}\r\n");
    // An empty file counts as not found, while blank.pel below, with a single line end, loads and
    // runs without output.
    file("empty.pel", "");
    file("blank.pel", "\r\n");
    file("open-string.pel", "\"ab\ncd");  // the string runs to the end, CR LF included
    // Stores the two answers in A and B and prints their sum. The same file serves the rows for
    // answers on two lines, on one line, and cut off by the end of input, where 7 + 0 gives 7.
    file("add.pel", "?A! ?B! A@B@+.;}");
    // The printed number counts the increments that were loaded, and the print itself is on the
    // last line, so a file cut short gives a lower number or none.
    file("lines1001.pel", repeatLines("A@#1+A!", 1000, "A@.;}"));
    file("lines5000.pel", repeatLines("A@#1+A!", 4999, "A@.;}"));
    // No '[z' exists, so the jump ends the run and the word after it must not appear.
    file("missing-label.pel", "#1z]\"after\";}");
    file("top-cell.pel", "#7#65535!#65535@.;}");
    struct Case {
        const char* what;
        std::string input, expected;
    };
    // Once a program runs, the rest of the input answers its '?'; after a name that is not found,
    // the next line is taken as another name.
    const std::vector<Case> cases = {
        {"a missing file, then an existing one", "nope.pel\nhello.pel\n",
         NL + kNotFound + NL + ran("Hello" + NL)},
        {"an empty file, then an existing one", "empty.pel\nhello.pel\n",
         NL + kNotFound + NL + ran("Hello" + NL)},
        {"a file of one empty line", "blank.pel\n", NL + ran("")},
        {"the last line without a terminator gets CR LF", "open-string.pel\n",
         NL + ran("ab\r\ncd\r\n")},
        {"two numbers on two lines", "add.pel\n12\n30\n", NL + ran("42" + NL)},
        {"two numbers on one line", "add.pel\n5 6\n", NL + ran("11" + NL)},
        {"numbers after the end of input are 0", "add.pel\n7\n", NL + ran("7" + NL)},
        {"exactly 1001 lines load whole", "lines1001.pel\n", NL + ran("1000" + NL)},
        {"5000 lines load whole", "lines5000.pel\n", NL + ran("4999" + NL)},
        {"a jump to a missing label ends the run", "missing-label.pel\n", NL + ran("")},
        {"a store at address 65535", "top-cell.pel\n", NL + ran("7" + NL)},
    };
    for (const Case& c : cases) expectRun(c.input, c.expected, c.what);
}

TEST_F(DriverTest, ExamplesGiveTheirGoldenOutput) {
    const std::string examples = std::string(PELLITH_SOURCE_DIR) + "/examples";
    DIR* d = opendir(examples.c_str());
    // A null stream must not reach readdir, so the test stops here.
    ASSERT_NE(d, nullptr);
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        // The length test comes first because size() - 4 is unsigned: for a name of one letter it
        // would wrap, and substr would throw. It also leaves out a file called just ".pel".
        if (n.size() > 4 && n.substr(n.size() - 4) == ".pel")
            names.push_back(n.substr(0, n.size() - 4));
    }
    closedir(d);
    // Without this an empty folder would pass with nothing compared.
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        std::string answers;
        // The word struct is needed, since the function stat has the same name. An example without
        // a .in file asks for nothing, and its answers stay empty.
        struct stat st {};
        if (stat((examples + "/" + name + ".in").c_str(), &st) == 0)
            answers = readFile(examples + "/" + name + ".in");
        ProcessResult r = runRedirected(examples + "/" + name + ".pel\n" + answers, dir_);
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << name;
        EXPECT_EQ(r.output, readFile(examples + "/" + name + ".out")) << name;
    }
}

TEST_F(DriverTest, HostileFilesAndNames) {
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here.
    ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir_ + "/folder").c_str(), 0700), 0);
    // 5000 is more than one name field of 4096 bytes and less than two, so the line makes exactly
    // two names and kNotFound is expected twice.
    const std::string longName(5000, 'n');
    struct Case {
        const char* what;
        std::string input, expected;
    };
    const std::vector<Case> cases = {
        {"a folder", "folder\n#esc\n", NL + kNotFound + NL},
        {"a FIFO does not block", "fifo\n#esc\n", NL + kNotFound + NL},
        {"/dev/zero does not stream for ever", "/dev/zero\n#esc\n", NL + kNotFound + NL},
        // The name field holds 4096 bytes; the rest of the line is the next name.
        {"a name of 5000 bytes", longName + "\n#esc\n", NL + kNotFound + NL + kNotFound + NL},
    };
    for (const Case& c : cases) expectRun(c.input, c.expected, c.what);
}

TEST_F(DriverTest, UnreadableFileIsNotFound) {
    file("secret.pel", "\"no\";}");
    ASSERT_EQ(chmod((dir_ + "/secret.pel").c_str(), 0), 0);
    // The folder has to be open to the other user, or the file would be missed for the folder's
    // mode and not for its own.
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    // The other user may not reach the build (a clone under /root or in a
    // private folder): the binary runs from the fixture's folder.
    RunOptions options;
    options.binary = dir_ + "/pellith";
    std::filesystem::copy_file(PELLITH_BINARY, options.binary);
    ASSERT_EQ(chmod(options.binary.c_str(), 0755), 0);
    options.stdinBytes = "secret.pel\n#esc\n";
    // Root reads a file whatever its mode, so under root the mode 0 would prove nothing without a
    // change of user.
    options.asUser = 65534;
    ProcessResult r = runProgram(dir_, options);
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status;
    EXPECT_EQ(r.output, NL + kNotFound + NL);
}

TEST_F(DriverTest, BigProgramsRun) {
    // One line of 10 MB: 1,500,000 increments of cell A.
    std::string oneLine;
    // Seven bytes a round make 10.5 MB.
    for (int i = 0; i < 1500000; ++i) oneLine += "A@#1+A!";
    oneLine += "A@.;}";
    file("long-line.pel", oneLine);
    file("many-lines.pel", repeatLines("A@#1+A!", 99999, "A@.;}"));
    // Cells count modulo 65536: 1,500,000 leaves 58208, and the 99,999 of the next check leave
    // 34463.
    expectRun("long-line.pel\n", NL + ran(std::to_string(1500000 % 65536) + NL), "10 MB line");
    expectRun("many-lines.pel\n", NL + ran(std::to_string(99999 % 65536) + NL), "100,000 lines");
}

// A program that drives pellith through pipes sees each question before it
// has to answer it.
TEST_F(DriverTest, OutputIsSentBeforeEveryRedirectedRead) {
    // Prints Q, doubles the first answer, prints R and then the second answer: 21 and 5 give
    // Q42R5.
    file("ask.pel", "\"Q\"?#2*.\"R\"?.}");
    RunOptions options;
    options.stdinPipe = true;
    Spawned p = spawnProgram(dir_, options);
    auto answer = [&](const std::string& line) {
        // ASSERT_EQ returns from the lambda alone, which must return void for that; the test
        // itself goes on.
        ASSERT_EQ(write(p.input, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    };
    std::string got;
    // got keeps growing through the waits. Output held back until the program's exit would let
    // this wait run out, as the name has not been sent yet.
    EXPECT_TRUE(readOutputUntil(p, got, NL, 10000)) << "the line end before the name";
    answer("ask.pel\n");
    EXPECT_TRUE(readOutputUntil(p, got, NL + "Q", 10000)) << got;
    answer("21\n");
    EXPECT_TRUE(readOutputUntil(p, got, "Q42R", 10000)) << got;
    answer("5\n");
    close(p.input);
    // The descriptor is closed, and its number may be given out again, so p must not keep it.
    p.input = -1;
    EXPECT_TRUE(readOutputUntil(p, got, kPressAnyKey + NL, 10000)) << got;
    EXPECT_TRUE(waitForStatus(p, 10000));
    EXPECT_EQ(got, NL + ran("Q42R5"));
    EXPECT_TRUE(WIFEXITED(p.status) && WEXITSTATUS(p.status) == 0) << p.status;
    finish(p);
}

TEST_F(DriverTest, LoadingTakesMemoryInProportionToTheFile) {
#ifdef PELLITH_SANITIZED
    GTEST_SKIP() << "no address-space limit under the sanitizers";
#endif
    // 10 million empty lines make a text of 20 MB; held line by line they took 30 times that.
    file("lines.pel", std::string(10 * 1000 * 1000, '\n') + "\"done\"}");
    RunOptions options;
    options.stdinBytes = "lines.pel\n";
    // 128 MiB hold the 20 MB text several times over, but not thirty times, which would be 600 MB.
    options.addressSpaceLimit = 128 << 20;
    ProcessResult r = runProgram(dir_, options);
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status << r.errors;
    EXPECT_EQ(r.output, NL + ran("done"));
}

TEST_F(DriverTest, RandomBytesRunWithoutHarm) {
    // Every byte value, shuffled with fixed seeds, a few kilobytes each.
    for (unsigned seed = 1; seed <= 8; ++seed) {
        std::string bytes;
        // 16 rounds of 256 values make 4096 bytes, with each value in them 16 times.
        for (int round = 0; round < 16; ++round)
            for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
        std::mt19937 rng(seed);
        std::shuffle(bytes.begin(), bytes.end(), rng);
        file("random.bin", bytes);
        ProcessResult r = run("random.bin\n");
        ASSERT_FALSE(r.timedOut) << seed;
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << seed << " " << r.status;
        // Keeps the subtraction below from wrapping when the output is shorter than the prompt and
        // its CR LF.
        ASSERT_GE(r.output.size(), kPressAnyKey.size() + 2) << seed;
        EXPECT_EQ(r.output.substr(r.output.size() - kPressAnyKey.size() - 2), kPressAnyKey + NL)
            << seed;
    }
}

// ---- signals, limits and ways out ------------------------------------------

constexpr int kSignalWaitMs = 10000;

// Sends the signal; the program must end by it.
void expectEndedBy(Spawned& p, int sig) {
    kill(p.pid, sig);
    // The wait fills p.status, so it has to come before the status is read.
    EXPECT_TRUE(waitForStatus(p, kSignalWaitMs)) << "still running";
    EXPECT_TRUE(WIFSIGNALED(p.status) && WTERMSIG(p.status) == sig) << p.status;
    finish(p);
}

// Standard input that never ends keeps the file-name prompt going for ever:
// each signal that ends a process still ends it, by that signal.
TEST_F(DriverTest, EndlessInputEndsByEachSignal) {
    RunOptions zeros;
    zeros.stdinPath = "/dev/zero";
    RunOptions names;
    names.stdinCommand = {"/usr/bin/yes", "x"};
    // Each options is a copy, so setting its output path leaves zeros and names as they were.
    for (RunOptions options : {zeros, names}) {
        options.stdoutPath = "/dev/null";
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM}) {
            SCOPED_TRACE(options.stdinPath.empty() ? "yes x" : options.stdinPath);
            SCOPED_TRACE(strsignal(sig));
            Spawned p = spawnProgram(dir_, options);
            // A signal sent before its handler is in place would end the process by the default
            // action, and the test would pass without trying the handler.
            ASSERT_TRUE(waitUntilCatching(p, sig, kSignalWaitMs));
            expectEndedBy(p, sig);
        }
    }
}

// Without a terminal a suspend stops the process as it stops any program, and
// a continue lets it go on where it stood.
TEST_F(DriverTest, SuspendWithoutATerminalStopsAndContinues) {
    RunOptions options;
    options.stdinPath = "/dev/zero";
    options.stdoutPath = "/dev/null";
    // A process leading its own session has no parent in that session to continue it, and the
    // system drops the default stop of SIGTSTP for such a group.
    options.ownSession = false;  // a shell's job: its stop is not dropped
    Spawned p = spawnProgram(dir_, options);
    ASSERT_TRUE(waitUntilCatching(p, SIGTSTP, kSignalWaitMs));
    kill(p.pid, SIGTSTP);
    ASSERT_TRUE(waitForStatus(p, kSignalWaitMs, true));
    EXPECT_TRUE(WIFSTOPPED(p.status) && WSTOPSIG(p.status) == SIGTSTP) << p.status;
    kill(p.pid, SIGCONT);
    // A stopped process does not act on SIGTERM until it is continued, so this ending shows that
    // SIGCONT worked.
    expectEndedBy(p, SIGTERM);
}

TEST_F(DriverTest, ASignalEndsTheLoadingOfABigFile) {
    // 64 GB that take no room (all NUL: every line adds nothing), and minutes to read.
    const std::string big = dir_ + "/big.pel";
    // truncate needs an existing file. The off_t in the next step matters too: 64 << 30 does not
    // fit an int.
    writeFile(big, "");
    ASSERT_EQ(truncate(big.c_str(), off_t{64} << 30), 0);
    RunOptions options;
    options.stdinPipe = true;
    Spawned p = spawnProgram(dir_, options);
    std::string got;
    ASSERT_TRUE(readOutputUntil(p, got, NL, kSignalWaitMs));
    ASSERT_EQ(write(p.input, "big.pel\n", 8), 8);
    ASSERT_TRUE(waitUntilCatching(p, SIGTERM, kSignalWaitMs));
    expectEndedBy(p, SIGTERM);  // while it loads
}

// Once nobody can read the output, an endless program ends at once, with status 0.
TEST_F(DriverTest, AClosedOutputPipeEndsAnEndlessProgram) {
    file("print.pel", "[l A@.; A@#1+A! #1 l]");
    ProcessResult r = runRedirected("print.pel\n", dir_,
                                    {.outputLimit = 100, .timeoutSeconds = kSignalWaitMs / 1000});
    EXPECT_FALSE(r.timedOut);
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status;
    // Six characters: CR LF, 0, CR LF, 1.
    EXPECT_EQ(r.output.substr(0, 6), NL + "0" + NL + "1");
}

// Output past the file-size limit is dropped as on a full disk; the process goes on.
TEST_F(DriverTest, OutputPastTheFileSizeLimitIsDropped) {
    file("long.pel", "\"" + std::string(100000, 'x') + "\"}");
    RunOptions options;
    options.stdinBytes = "long.pel\n";
    options.stdoutPath = dir_ + "/out";
    // The limit leaves room for the 2 bytes of NL and 998 of the 100,000 x. A write past it raises
    // SIGXFSZ, which by default ends a process, so status 0 shows that it did not.
    options.fileSizeLimit = 1000;
    ProcessResult r = runProgram(dir_, options);
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status;
    EXPECT_EQ(readFile(dir_ + "/out"), NL + std::string(1000 - NL.size(), 'x'));
}

TEST_F(DriverTest, MemoryThatRunsOutEndsWithOneLineAndStatus1) {
#ifdef PELLITH_SANITIZED
    GTEST_SKIP() << "no address-space limit under the sanitizers";
#endif
    file("big.pel", std::string(64 << 20, 'x'));
    RunOptions options;
    options.stdinBytes = "big.pel\n";
    // The file alone is 64 MiB, which leaves 32 MiB for all else the process maps, less than a
    // second copy of the text.
    options.addressSpaceLimit = 96 << 20;
    ProcessResult r = runProgram(dir_, options);
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 1) << r.status;
    EXPECT_EQ(r.errors, "pellith: out of memory\n");
    EXPECT_EQ(r.output, NL) << "what was written before";
}

TEST_F(DriverTest, ClosedOutputPipeEndsNormally) {
    // Prints 0 to 49999, about 339 KB, far more than a pipe usually holds, so writing goes on
    // after the reader has left with its one byte.
    file("print.pel", "[l A@.; A@#1+A! A@#50000< l]}");
    ProcessResult r = run("print.pel\n", 1);
    EXPECT_FALSE(r.timedOut);
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status;
    EXPECT_EQ(r.output, "\r");
}

}  // namespace
}  // namespace pellith::harness
