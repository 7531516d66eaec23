// pellith-trace on a terminal: the program has pellith's console there (the
// "? " prompt and the line editor at a number question, control bytes drawn
// as glyphs), the trace lines stand between its output in the order of the
// steps, and Ctrl+C leaves the profile and the terminal's modes as they were.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/pty_harness.h"

namespace pellith::pty {
namespace {

const std::string kHeader = "where     unit     S0    S1    S2    S3    S4    S5";

class TracePty : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/pellith-trace-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Traces the program, standard output and the trace on the terminal, as
    // a shell would after its command line on row 1.
    void trace(const std::string& program, const std::vector<std::string>& options = {}) {
        std::ofstream(dir_ + "/prog.pel", std::ios::binary) << program;
        PtyOptions pty;
        pty.rows = 25;
        pty.columns = 80;
        pty.directory = dir_;
        pty.before = "$ pellith-trace prog.pel\r\n";
        std::vector<std::string> argv = {PELLITH_TRACE_BINARY};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back("prog.pel");
        ASSERT_TRUE(startInPty(p_, argv, pty));
    }
    void expectRows(int first, const std::vector<std::string>& rows) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int row = first + static_cast<int>(i);
            EXPECT_TRUE(waitForRow(p_, row, rows[i])) << "row " << row << " of\n"
                                                      << screenText(p_.emulator);
        }
    }
    std::string dir_;
    PtyProcess p_;
};

TEST_F(TracePty, ANumberQuestionShowsItsPromptAndTakesAnEditedLine) {
    trace("\"Age\"?#2*.");
    ASSERT_TRUE(waitForRow(p_, 5, "?")) << screenText(p_.emulator);
    ASSERT_TRUE(waitForCursor(p_, {5, 3})) << screenText(p_.emulator);
    typeBytes(p_, "2x\x7f");
    typeBytes(p_, "1\r");
    expectRows(2, {kHeader, "Age", "1:1       \"         0     0     0     0     0     0  \"Age\"",
                   "? 21", "1:6       ?        21     0     0     0     0     0",
                   "1:7       #         0    21     0     0     0     0",
                   "1:8       2         2    21     0     0     0     0",
                   "1:9       *        42     0     0     0     0     0", "42",
                   "1:10      .         0     0     0     0     0     0",
                   "end: past the last byte of the text"});
    expectCleanEnd(p_);
}

TEST_F(TracePty, AProgramsControlBytesAreGlyphsThatNothingActsOn) {
    trace("\"kept\";#27\\\"[2J\"}");
    ASSERT_TRUE(waitForScreenContaining(p_, "end: } at 1:17")) << screenText(p_.emulator);
    expectCleanEnd(p_);
    EXPECT_TRUE(waitForRow(p_, 1, "$ pellith-trace prog.pel")) << "the screen was not cleared";
    EXPECT_TRUE(waitForRow(p_, 3, "kept"));
    // The escape byte's step, then the string's.
    EXPECT_TRUE(waitForRow(p_, 10, "\xe2\x90\x9b")) << screenText(p_.emulator);  // ␛
    EXPECT_TRUE(waitForRow(p_, 12, "[2J")) << screenText(p_.emulator);
}

TEST_F(TracePty, CtrlCUnderProfileWritesTheProfileAndRestoresTheModes) {
    trace("\"looping\"[a#1a]", {"--profile", "--max-steps", "100000000000"});
    ASSERT_TRUE(waitForRow(p_, 2, "looping")) << screenText(p_.emulator);
    typeBytes(p_, "\x03");
    expectKilledBy(p_, SIGINT);
    EXPECT_TRUE(waitForScreenContaining(p_, "hottest lines")) << screenText(p_.emulator);
    EXPECT_TRUE(waitForScreenContaining(p_, "end: interrupted after")) << screenText(p_.emulator);
}

}  // namespace
}  // namespace pellith::pty
