// pellith-run on a terminal: the program has pellith's console (its screen,
// the line editor at a number question, the bell) with no dialogue around
// it, and the terminal is left as it was, however the run ends.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/pty_harness.h"

namespace pellith::pty {
namespace {

class RunPty : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/pellith-run-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Runs the program as a shell would after its command line on row 1.
    void run(const std::string& program) {
        std::ofstream(dir_ + "/prog.pel", std::ios::binary) << program;
        PtyOptions options;
        options.rows = 25;
        options.columns = 80;
        options.directory = dir_;
        options.before = "$ pellith-run prog.pel\r\n";
        ASSERT_TRUE(startInPty(p_, {PELLITH_RUN_BINARY, "prog.pel"}, options));
    }
    std::string dir_;
    PtyProcess p_;
};

TEST_F(RunPty, ANumberQuestionIsEditedAsInPellithAndNothingElseIsShown) {
    run("\"Age\"?A!#7\\A@#2*.}");
    ASSERT_TRUE(waitForRow(p_, 2, "Age?")) << screenText(p_.emulator);
    ASSERT_TRUE(waitForCursor(p_, {2, 6})) << screenText(p_.emulator);
    typeBytes(p_, "2x");
    ASSERT_TRUE(waitForRow(p_, 2, "Age? 2x")) << screenText(p_.emulator);
    typeBytes(p_, "\x7f");  // Backspace, as the terminal sends it
    typeBytes(p_, "\b1\x1b[D\x1b[C");
    ASSERT_TRUE(waitForRow(p_, 2, "Age? 1")) << screenText(p_.emulator);
    typeBytes(p_, "\b21\r");
    // The output goes on right after the answer; the bell rings once.
    ASSERT_TRUE(waitForRow(p_, 2, "Age? 2142")) << screenText(p_.emulator);
    expectCleanEnd(p_);
    EXPECT_EQ(p_.emulator.bells, 1);
    EXPECT_EQ(rowText(p_.emulator, 3), "") << "no closing prompt";
    EXPECT_EQ(screenText(p_.emulator).find(kPressAnyKeyOnScreen), std::string::npos);
}

TEST_F(RunPty, CtrlCEndsAnEndlessLoopAndTheModesAreBack) {
    run("\"looping\"[a#1a]");
    ASSERT_TRUE(waitForRow(p_, 2, "looping")) << screenText(p_.emulator);
    EXPECT_FALSE(autowrapOn(p_)) << "autowrap off while it runs";
    typeBytes(p_, "\x03");
    expectKilledBy(p_, SIGINT);
}

}  // namespace
}  // namespace pellith::pty
