// The Windows pellith on Wine's console in a pty, as a user sees it: Wine
// draws its console on the terminal, and the screen is read through libvterm
// as the Linux build's pty tests read theirs. Keys typed at the terminal
// reach the program as Wine's console events (a, Left, Enter with their
// virtual keys), so the program's own console API is what runs.
//
// What a terminal cannot show, the console probe does (probe/console_probe.cpp):
// the console's modes after the program, its full exit code, and the control
// events only the system sends (Ctrl+Break, the closing report).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/pty_harness.h"

namespace pellith::pty {
namespace {

// Wine's first start of a program after its server has gone takes a while.
constexpr int kStartMs = 60000;
// STATUS_CONTROL_C_EXIT, the status of the system's own handling of Ctrl+C,
// and the low byte of it that Wine passes on as the process's exit status.
constexpr char kInterruptedReport[] = "ended 0xC000013A, modes as found";
constexpr int kInterruptedStatus = 0x3A;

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
    // Starts a program of the Windows build with its arguments on an 80 x 25
    // terminal, through the probe when `probed`.
    void startProgram(const std::string& program, const std::vector<std::string>& args,
                      bool probed) {
        PtyOptions options;
        options.rows = 25;
        options.columns = 80;
        options.directory = dir_;
        options.environment = {"LC_ALL=C.UTF-8", "TERM=xterm", "PATH=/usr/bin:/bin"};
        std::vector<std::string> argv = {PELLITH_WINDOWS_EMULATOR, program};
        if (probed) argv.insert(argv.begin() + 1, PELLITH_WINDOWS_PROBE);
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_TRUE(startInPty(p_, argv, options));
    }
    // Starts pellith.exe and waits for the first prompt and for Wine's
    // console to have taken the terminal.
    void start(bool probed = false) {
        startProgram(PELLITH_WINDOWS_PELLITH, {}, probed);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(waitForRow(p_, 2, "?", kStartMs)) << screenText(p_.emulator);
        ASSERT_TRUE(waitForCursor(p_, {2, 2})) << screenText(p_.emulator);
        // Wine's console takes the terminal raw when the program first waits
        // for its input, on a thread of its own: the prompt may show first,
        // and keys typed before are echoed and held by the terminal.
        ASSERT_TRUE(waitForRawInput(p_)) << termiosNow(p_);
    }
    void run(const std::string& program, bool probed = false) {
        file("prog.pel", program);
        start(probed);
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
    // The process ends with `status`, and Wine's console leaves the terminal
    // in the modes it found.
    void expectEnd(int status) {
        ASSERT_TRUE(waitForExit(p_)) << screenText(p_.emulator);
        EXPECT_TRUE(WIFEXITED(p_.status) && WEXITSTATUS(p_.status) == status) << p_.status;
        EXPECT_EQ(termiosNow(p_), p_.termiosAtStart);
    }
    // The closing prompt stands on `row`; a key ends the process with status 0.
    void expectClosingKeyEnds(int row) {
        EXPECT_TRUE(waitForRow(p_, row, kPressAnyKeyOnScreen)) << screenText(p_.emulator);
        typeBytes(p_, "x");
        expectEnd(0);
    }

    std::string dir_;
    PtyProcess p_;
};

TEST_F(WindowsConsole, TheNameIsTypedAndEditedAtThePrompt) {
    file("hello.pel", "\"Hello\"}");
    start();
    // "hxllo.pl": Left, "e"; Home, Right twice, Backspace, "e": as keys with
    // their virtual key codes.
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
    expectEnd(0);
}

TEST_F(WindowsConsole, AProgramWrapsAtTheEdgeAndScrollsAtTheBottom) {
    // 30 numbered lines scroll the screen, then 85 letters wrap after the
    // 80th: 36 rows in all, the first 11 gone from the top.
    run("#1A![a A@.; A@#1+A! A@#31<a]\"" + std::string(85, 'w') + "\"}");
    expectRows(1, {"10"});
    expectRows(21, {"30", std::string(80, 'w'), "wwwww", kPressAnyKeyOnScreen, ""});
    EXPECT_TRUE(waitForCursor(p_, {25, 1}));
    expectClosingKeyEnds(24);
}

TEST_F(WindowsConsole, ANumberAnswerStaysOnItsRow) {
    run("\"Twice: \"?A!A@#2*.}");
    ASSERT_TRUE(waitForRow(p_, 3, "Twice: ?")) << screenText(p_.emulator);
    EXPECT_TRUE(waitForCursor(p_, {3, 10}));
    typeBytes(p_, "21\r");
    expectRows(3, {"Twice: ? 2142", kPressAnyKeyOnScreen});
    expectClosingKeyEnds(4);
}

// pellith-run asks for no key before its program runs: the terminal is
// taken raw at its start all the same, so that keys typed during the run
// are keys, neither echoed nor held back by the terminal.
TEST_F(WindowsConsole, PellithRunTakesTheTerminalRawFromItsStart) {
    file("spin.pel", "\"looping\"[a#1a]");
    startProgram(PELLITH_WINDOWS_RUN, {"spin.pel"}, false);
    ASSERT_TRUE(waitForRow(p_, 1, "looping", kStartMs)) << screenText(p_.emulator);
    ASSERT_TRUE(waitForRawInput(p_)) << termiosNow(p_);
    typeBytes(p_, "\x03");
    expectEnd(kInterruptedStatus);
}

TEST_F(WindowsConsole, CtrlCAtTheTerminalEndsAnEndlessProgramAtOnce) {
    run("\"looping\"[a#1a]");
    ASSERT_TRUE(waitForRow(p_, 3, "looping")) << screenText(p_.emulator);
    typeBytes(p_, "\x03");
    expectEnd(kInterruptedStatus);
}

TEST_F(WindowsConsole, CtrlCEndsTheTraceWithItsLastWords) {
    file("spin.pel", "[a#1a]");
    startProgram(PELLITH_WINDOWS_TRACE, {"-o", "trace", "spin.pel"}, true);
    ASSERT_TRUE(waitForRawInput(p_, kStartMs)) << termiosNow(p_);
    auto traced = [&] {
        std::ifstream in(dir_ + "/trace", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (int i = 0; i < kStartMs / 20 && traced().size() < 1000; ++i) pump(p_, 20);
    typeBytes(p_, "\x03");
    EXPECT_TRUE(waitForScreenContaining(p_, kInterruptedReport)) << screenText(p_.emulator);
    expectEnd(kInterruptedStatus);
    const std::string trace = traced();
    const std::size_t end = trace.rfind("end: interrupted after ");
    ASSERT_NE(end, std::string::npos) << trace.substr(trace.size() > 200 ? trace.size() - 200 : 0);
    EXPECT_TRUE(trace.ends_with(" steps\n"));
}

// The ways out that the console's control events take, each seen by the
// probe: the exit code, and the console's modes put back.
struct WayOut {
    std::string name;
    std::string program = {};    // empty: stay at the name prompt
    std::string shown = {};      // on the screen before the event
    std::string key = {};        // typed, or
    std::string eventFile = {};  // the probe's file for the event
    std::string report = {};
    int status = 0;
};
void PrintTo(const WayOut& c, std::ostream* os) {
    *os << c.name;
}

class WindowsWaysOut : public WindowsConsole, public ::testing::WithParamInterface<WayOut> {};

TEST_P(WindowsWaysOut, EndAsTheyShouldWithTheModesPutBack) {
    const WayOut& c = GetParam();
    if (c.program.empty())
        start(true);
    else
        run(c.program, true);
    ASSERT_TRUE(waitForScreenContaining(p_, c.shown)) << screenText(p_.emulator);
    if (!c.key.empty()) typeBytes(p_, c.key);
    if (!c.eventFile.empty()) file(c.eventFile, "");
    EXPECT_TRUE(waitForScreenContaining(p_, c.report)) << screenText(p_.emulator);
    expectEnd(c.status);
}

const std::string kForever = "\"looping\"[a#1a]";
const WayOut kWaysOut[] = {
    {.name = "CtrlCWhileTheProgramRuns",
     .program = kForever,
     .shown = "looping",
     .key = "\x03",
     .report = kInterruptedReport,
     .status = kInterruptedStatus},
    {.name = "CtrlCInTheLineEditor",
     .shown = "?",
     .key = "\x03",
     .report = kInterruptedReport,
     .status = kInterruptedStatus},
    {.name = "CtrlBreakWhileTheProgramRuns",
     .program = kForever,
     .shown = "looping",
     .eventFile = "break",
     .report = kInterruptedReport,
     .status = kInterruptedStatus},
    {.name = "TheClosingKey",
     .program = "\"hi\"}",
     .shown = kPressAnyKeyOnScreen,
     .key = "x",
     .report = "ended 0x00000000, modes as found"},
    {.name = "TheClosingReportAtTheClosingWait",
     .program = "\"hi\"}",
     .shown = kPressAnyKeyOnScreen,
     .eventFile = "close",
     .report = "ended 0x00000000, modes as found"},
};

INSTANTIATE_TEST_SUITE_P(WindowsConsole, WindowsWaysOut, ::testing::ValuesIn(kWaysOut), CaseName());

}  // namespace
}  // namespace pellith::pty
