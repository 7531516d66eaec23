// The built pellith, redirected as from a script, on programs that keep it
// busy for long without a jump: one whose decoding is long, and one long
// straight line. A SIGTERM sent while it works ends the process by that
// signal, well before it would have finished.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "tests/support/process_runner.h"

namespace pellith {
namespace {

struct Ending {
    int status = -1;  // the wait status
    std::string output;
};

enum class SendSigterm { AfterAMoment, AtTheFirstOutput };

// The first two characters of the closing prompt: even a prompt cut short
// shows that the run got to its end.
const std::string kPromptBegins = harness::kPressAnyKey.substr(0, 4);

// Runs pellith in `dir` on the program file `name`, sends SIGTERM as `when`
// says, reads all it writes and waits for it to end (SIGKILL after a minute).
Ending runAndTerminate(const std::string& dir, const std::string& name, SendSigterm when) {
    constexpr int kMinuteMs = 60'000;
    harness::Spawned program = harness::spawnProgram(dir, {.stdinBytes = name + "\n"});
    Ending ending;
    if (when == SendSigterm::AfterAMoment)
        ::usleep(100'000);
    else
        harness::readOutputUntil(program, ending.output, "1", kMinuteMs);
    ::kill(program.pid, SIGTERM);
    // To the end of the output: the prompt never comes when the signal did its work.
    harness::readOutputUntil(program, ending.output, kPromptBegins, kMinuteMs);
    harness::waitForStatus(program, kMinuteMs);
    harness::finish(program);
    ending.status = program.status;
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
    EXPECT_EQ(ending.output.find(kPromptBegins), std::string::npos) << "the process ran to its end";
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
