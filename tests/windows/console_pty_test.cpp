// The Windows pellith on Wine's console in a pty, as a user sees it: Wine
// draws its console on the terminal, and the screen is read through libvterm
// as the Linux build's pty tests read theirs. Keys typed at the terminal
// reach the program as Wine's console events (a, Left, Enter with their
// virtual keys), so the program's own console API is what runs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/pty_harness.h"

namespace pellith::pty {
namespace {

// Wine's first start of a program in a prefix takes a while.
constexpr int kStartMs = 60000;

class WindowsConsole : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/pellith-windows-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    void file(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    }
    // Starts pellith.exe on an 80 x 25 terminal and waits for the first prompt.
    void start() {
        PtyOptions options;
        options.rows = 25;
        options.columns = 80;
        options.directory = dir_;
        options.environment = {"LC_ALL=C.UTF-8", "TERM=xterm", "PATH=/usr/bin:/bin"};
        ASSERT_TRUE(startInPty(p_, {PELLITH_WINDOWS_EMULATOR, PELLITH_WINDOWS_PELLITH}, options));
        ASSERT_TRUE(waitForRow(p_, 2, "?", kStartMs)) << screenText(p_.emulator);
        ASSERT_TRUE(waitForCursor(p_, {2, 2})) << screenText(p_.emulator);
    }
    void run(const std::string& program) {
        file("prog.pel", program);
        start();
        typeBytes(p_, "prog.pel");
        ASSERT_TRUE(waitForRow(p_, 2, "?prog.pel")) << screenText(p_.emulator);
        typeBytes(p_, "\r");
    }
    void expectRows(int first, const std::vector<std::string>& rows) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int row = first + static_cast<int>(i);
            EXPECT_TRUE(waitForRow(p_, row, rows[i])) << "row " << row << " of\n"
                                                      << screenText(p_.emulator);
        }
    }
    // The closing prompt stands on `row`; a key ends the process with status 0.
    void expectClosingKeyEnds(int row) {
        EXPECT_TRUE(waitForRow(p_, row, kPressAnyKeyOnScreen)) << screenText(p_.emulator);
        typeBytes(p_, "x");
        ASSERT_TRUE(waitForExit(p_));
        EXPECT_TRUE(WIFEXITED(p_.status) && WEXITSTATUS(p_.status) == 0) << p_.status;
    }

    std::string dir_;
    PtyProcess p_;
};

TEST_F(WindowsConsole, TheNameIsTypedAndEditedAtThePrompt) {
    file("hello.pel", "\"Hello\"}");
    start();
    // "hxllo.pl": Left twice, "e"... as keys with their virtual key codes.
    typeBytes(p_, "hxllo.pl");
    ASSERT_TRUE(waitForRow(p_, 2, "?hxllo.pl")) << screenText(p_.emulator);
    typeBytes(p_, "\x1b[D");  // Left
    typeBytes(p_, "e");
    ASSERT_TRUE(waitForRow(p_, 2, "?hxllo.pel")) << screenText(p_.emulator);
    typeBytes(p_, "\x1b[H");            // Home
    typeBytes(p_, "\x1b[C\x1b[C\x7f");  // Right twice, Backspace
    typeBytes(p_, "e");
    ASSERT_TRUE(waitForRow(p_, 2, "?hello.pel")) << screenText(p_.emulator);
    EXPECT_TRUE(waitForCursor(p_, {2, 4})) << cursorOf(p_.emulator).column;
    typeBytes(p_, "\r");
    expectRows(3, {"Hello", kPressAnyKeyOnScreen});
    expectClosingKeyEnds(4);
}

TEST_F(WindowsConsole, AMissingFileIsAnsweredAndTheBannerShown) {
    start();
    typeBytes(p_, "#ver\r");
    expectRows(3, {"ペリス(Pellith) Version1.2", "", "?"});
    typeBytes(p_, "nope.pel\r");
    expectRows(6, {"", "FILE NOT FOUND", "", "", "?"});
    typeBytes(p_, "#esc\r");
    ASSERT_TRUE(waitForExit(p_));
    EXPECT_TRUE(WIFEXITED(p_.status) && WEXITSTATUS(p_.status) == 0) << p_.status;
}

TEST_F(WindowsConsole, AProgramWrapsAtTheEdgeAndScrollsAtTheBottom) {
    // 85 letters wrap after the 80th; then 30 numbered lines scroll the screen.
    run("\"" + std::string(85, 'w') + "\";#1A![a A@.; A@#1+A! A@#31<a]}");
    // The last rows: 28 to 30, the line end after 30, the closing prompt.
    expectRows(20, {"27", "28", "29", "30", "", kPressAnyKeyOnScreen});
    EXPECT_EQ(rowText(p_.emulator, 1), "2");  // row 1 left with the wrapped line
    expectClosingKeyEnds(25);
}

TEST_F(WindowsConsole, ANumberAnswerStaysOnItsRow) {
    run("\"Twice: \"?A!A@#2*.}");
    ASSERT_TRUE(waitForRow(p_, 3, "Twice: ?")) << screenText(p_.emulator);
    typeBytes(p_, "21\r");
    expectRows(3, {"Twice: ? 2142", "", kPressAnyKeyOnScreen});
    expectClosingKeyEnds(5);
}

TEST_F(WindowsConsole, CtrlCEndsAnEndlessProgramAtOnce) {
    run("\"looping\"[a#1a]");
    ASSERT_TRUE(waitForRow(p_, 3, "looping")) << screenText(p_.emulator);
    typeBytes(p_, "\x03");
    ASSERT_TRUE(waitForExit(p_));
    // STATUS_CONTROL_C_EXIT, as Wine passes on its low byte.
    EXPECT_TRUE(WIFEXITED(p_.status) && WEXITSTATUS(p_.status) == 0x3A) << p_.status;
}

}  // namespace
}  // namespace pellith::pty
