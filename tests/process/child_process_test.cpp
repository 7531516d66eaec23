// The test helpers that start processes leave none behind: a program that a
// test left running is killed with what it started when its owner goes (an
// assertion that returned early), and every child dies with the test
// process, however that one ends (CTest's kill on a timeout among them).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/support/process_runner.h"
#include "tests/support/pty_harness.h"

namespace pellith::harness {
namespace {

// Whether the process has ended (a zombie that its new parent has not
// reaped yet has ended too), waiting up to timeoutMs for it.
bool endsWithin(pid_t pid, int timeoutMs) {
    const int64_t deadline = platform::nowMs() + timeoutMs;
    for (;;) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        const std::size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z')
            return true;
        if (platform::nowMs() > deadline) return false;
        ::usleep(2000);
    }
}

// A shell that starts a sleep of its own and says its number.
const std::vector<std::string> kShellWithASleep = {"-c", "sleep 1000 & echo $!; wait"};

pid_t readPid(int fd) {
    std::string digits;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') digits += c;
    return digits.empty() ? -1 : static_cast<pid_t>(std::stol(digits));
}

TEST(ChildProcesses, AProgramLeftRunningGoesWithWhatItStartedWhenItsOwnerGoes) {
    const std::string dir = makeTempDir();
    pid_t shell = -1;
    pid_t sleeper = -1;
    {
        Spawned p = spawnProgram(dir, {.binary = "/bin/sh", .args = kShellWithASleep});
        shell = p.pid;
        sleeper = readPid(p.output);
        ASSERT_GT(sleeper, 0);
    }  // as when an assertion returns from the test
    EXPECT_TRUE(endsWithin(shell, 10'000));
    EXPECT_TRUE(endsWithin(sleeper, 10'000));
    removeTree(dir);
}

// A tester in a child of this process starts the programs as a test does,
// says their numbers and is killed as CTest kills a test that took too long.
TEST(ChildProcesses, EveryChildDiesWithTheTestProcess) {
    const std::string dir = makeTempDir();
    int pids[2];
    ASSERT_EQ(::pipe(pids), 0);
    const pid_t tester = ::fork();
    ASSERT_GE(tester, 0);
    if (tester == 0) {
        ::close(pids[0]);
        Spawned p = spawnProgram(dir, {.binary = "/bin/sh", .args = kShellWithASleep});
        const pid_t sleeper = readPid(p.output);
        pty::PtyProcess onPty;
        if (!pty::startInPty(onPty, {"/bin/sleep", "1000"})) ::_exit(1);
        const std::string said = std::to_string(p.pid) + " " + std::to_string(sleeper) + " " +
                                 std::to_string(onPty.leader) + " " + std::to_string(onPty.pid) +
                                 "\n";
        if (::write(pids[1], said.data(), said.size()) != static_cast<ssize_t>(said.size()))
            ::_exit(1);
        for (;;) ::pause();
    }
    ::close(pids[1]);
    std::vector<pid_t> started;
    for (int k = 0; k < 4; ++k) {
        std::string digits;
        char c;
        while (::read(pids[0], &c, 1) == 1 && c != ' ' && c != '\n') digits += c;
        if (!digits.empty()) started.push_back(static_cast<pid_t>(std::stol(digits)));
    }
    ::close(pids[0]);
    ::kill(tester, SIGKILL);
    int status = 0;
    ::waitpid(tester, &status, 0);
    ASSERT_EQ(started.size(), 4u) << "the tester said " << started.size() << " numbers";
    const char* names[] = {"the program", "what the program started", "the pty's session leader",
                           "the program on the pty"};
    for (std::size_t k = 0; k < started.size(); ++k)
        EXPECT_TRUE(endsWithin(started[k], 10'000)) << names[k] << " " << started[k];
    removeTree(dir);
}

}  // namespace
}  // namespace pellith::harness
