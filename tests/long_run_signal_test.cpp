// The built pellith, redirected as from a script, on programs that keep it
// busy for long without a jump: one whose decoding is long, and one long
// straight line. A SIGTERM sent while it works ends the process by that
// signal, well before it would have finished.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

#include "tests/process_runner.h"

namespace pellith {
namespace {

struct Ending {
    int status = -1;  // the wait status
    std::string output;
};

enum class SendSigterm { AfterAMoment, AtTheFirstOutput };

// Runs pellith in `dir` on the program file `name`, sends SIGTERM as `when`
// says, reads all it writes and waits for it to end (SIGKILL after a minute).
Ending runAndTerminate(const std::string& dir, const std::string& name, SendSigterm when) {
    harness::writeFile(dir + "/input", name + "\n");
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        const int in = ::open((dir + "/input").c_str(), O_RDONLY);
        if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(out[1], 1) < 0 || ::chdir(dir.c_str()) != 0)
            ::_exit(127);
        ::execl(PELLITH_BINARY, "pellith", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] { return std::chrono::steady_clock::now() - start; };
    bool sent = false;
    Ending ending;
    for (;;) {
        if (!sent && when == SendSigterm::AfterAMoment &&
            elapsed() > std::chrono::milliseconds(100)) {
            ::kill(pid, SIGTERM);
            sent = true;
        }
        if (elapsed() > std::chrono::minutes(1)) ::kill(pid, SIGKILL);
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        char buffer[65536];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        ending.output.append(buffer, static_cast<std::size_t>(n));
        if (!sent && when == SendSigterm::AtTheFirstOutput) {
            ::kill(pid, SIGTERM);
            sent = true;
        }
    }
    ::close(out[0]);
    ::waitpid(pid, &ending.status, 0);
    return ending;
}

// `unit` repeated to at least `size` bytes, quickly even in a debug build.
std::string repeated(std::string_view unit, std::size_t size) {
    std::string text(unit);
    while (text.size() < size) text += text;
    return text;
}

void expectEndedBySigterm(const Ending& ending) {
    EXPECT_TRUE(WIFSIGNALED(ending.status) && WTERMSIG(ending.status) == SIGTERM)
        << "wait status " << ending.status;
}

class LongWorkWithoutAJump : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = harness::makeTempDir(); }
    void TearDown() override { harness::removeTree(dir_); }
    std::string dir_;
};

// "}" ends the run at once, but the chain of the label "a" decodes 50 MB of
// code first. The closing prompt never comes.
TEST_F(LongWorkWithoutAJump, ASigtermDuringDecodingEndsTheProcess) {
    const std::string text = "}[a" + repeated("#1+", 50'000'000);
    harness::writeFile(dir_ + "/decode.pel", text);
    const Ending ending = runAndTerminate(dir_, "decode.pel", SendSigterm::AfterAMoment);
    expectEndedBySigterm(ending);
    const std::string_view closingPrompt = "\x89\xbd\x82\xa9";  // 何か, in Shift_JIS
    EXPECT_EQ(ending.output.find(closingPrompt), std::string::npos) << "the process ran to its end";
}

// Two million numbers written without a jump between them. The signal comes
// once the first 64 KiB of them are out, and the rest never come.
TEST_F(LongWorkWithoutAJump, ASigtermDuringAStraightRunEndsTheProcess) {
    const std::string text = repeated("#1.", 6'000'000);
    harness::writeFile(dir_ + "/straight.pel", text);
    const Ending ending = runAndTerminate(dir_, "straight.pel", SendSigterm::AtTheFirstOutput);
    expectEndedBySigterm(ending);
    EXPECT_LT(ending.output.size(), text.size() / 3 / 2) << "most of the numbers were written";
}

}  // namespace
}  // namespace pellith
