// Console output on a real terminal (a pty read through libvterm) and on a
// redirected standard output, through the console writer test program; and
// the terminal's modes after every way the program can end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/vt/sequences.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_harness.h"

namespace pellith {
namespace {

using pty::Cursor;
using pty::expectCleanEnd;
using pty::expectKeyModesRestored;
using pty::expectKilledBy;
using pty::PtyOptions;
using pty::PtyProcess;

std::vector<std::string> writer(std::vector<std::string> ops) {
    ops.insert(ops.begin(), PELLITH_CONSOLE_WRITER);
    return ops;
}

enum class Keys { Read, NotRead };

// The program is running with its modes: raw input and autowrap off; while
// it reads keys, and only then, the keys in keypad-transmit mode and Alt sent
// as an ESC prefix.
void expectModesEntered(PtyProcess& p, Keys keys) {
    const bool read = keys == Keys::Read;
    ASSERT_TRUE(
        pty::waitForOutput(p, read ? platform::vt::kAltSendsEscapeOn : platform::vt::kAutowrapOff));
    EXPECT_NE(pty::termiosNow(p), p.termiosAtStart);
    EXPECT_FALSE(pty::autowrapOn(p));
    EXPECT_EQ(pty::upAndKeypad7(p), read ? "\x1bOA\x1bOw" : "\x1b[A7");
}

// ---- the same screens as the model -------------------------------------------

struct ScreenCase {
    const char* name;
    int rows, columns;
    std::string before = {};  // what the shell left on the screen
    std::vector<std::string> ops;
    std::vector<std::string> screen;  // expected rows from row 1
    Cursor cursor;
};
void PrintTo(const ScreenCase& c, std::ostream* os) {
    *os << c.name;
}

class Screens : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(Screens, ShowWhatTheWriteRulesSay) {
    const ScreenCase& c = GetParam();
    PtyProcess p;
    PtyOptions options;
    options.rows = c.rows;
    options.columns = c.columns;
    options.before = c.before;
    std::vector<std::string> ops = c.ops;
    ops.push_back("key");
    ASSERT_TRUE(pty::startInPty(p, writer(ops), options));
    for (std::size_t r = 0; r < c.screen.size(); ++r)
        EXPECT_TRUE(pty::waitForRow(p, static_cast<int>(r) + 1, c.screen[r]))
            << "row " << r + 1 << " of\n"
            << pty::screenText(p.emulator);
    EXPECT_TRUE(pty::waitForCursor(p, c.cursor))
        << pty::cursorOf(p.emulator).row << "," << pty::cursorOf(p.emulator).column;
    pty::typeBytes(p, "k");
    expectCleanEnd(p);
}

const ScreenCase kScreenCases[] = {
    {.name = "OutputStartsWhereTheShellLeftTheCursor",
     .rows = 4,
     .columns = 20,
     .before = "$ run\r\n",
     .ops = {"text:hello"},
     .screen = {"$ run", "hello", "", ""},
     .cursor = {2, 6}},
    {.name = "ABottomRowFilledToTheEdgeDefersTheWrap",
     .rows = 4,
     .columns = 10,
     .before = "\x1b[4;1H",
     .ops = {"text:abcdefghij"},
     .screen = {"", "", "", "abcdefghij"},
     .cursor = {4, 10}},
    {.name = "TheNextWriteScrollsFirstEvenALoneCR",
     .rows = 4,
     .columns = 10,
     .before = "\x1b[4;1H",
     .ops = {"text:abcdefghij", "text:\\r", "text:x"},
     .screen = {"", "", "abcdefghij", "x"},
     .cursor = {4, 2}},
    {.name = "TabsBackspacesAndLineEnds",
     .rows = 4,
     .columns = 20,
     .ops = {"text:a\\tb\\b\\bc", "newline", "each:12345678\\tZ", "text:\\n\\rend"},
     .screen = {"a      cb", "12345678        Z", "end", ""},
     .cursor = {3, 4}},
    {.name = "MoveCursorCancelsTheWrap",
     .rows = 3,
     .columns = 5,
     .before = "\x1b[3;1H",
     .ops = {"text:abcde", "move:0,0", "text:X"},
     .screen = {"", "", "abcdX"},
     .cursor = {3, 5}},
    {.name = "ClearScreenBlanksTheShellsRowsToo",
     .rows = 3,
     .columns = 10,
     .before = "junk\r\njunk\r\n",
     .ops = {"clear", "text:top"},
     .screen = {"top", "", ""},
     .cursor = {1, 4}},
    {.name = "DoubleByteCharacterAcrossTheEdge",
     .rows = 3,
     .columns = 5,
     .ops = {"text:abcd\\x83\\x79", "newline", "text:\\x83\\x79"},
     .screen = {"abcd\uFFFD", "\uFFFD", "ペ"},
     .cursor = {3, 3}},
    {.name = "TheCursorAsTheProgramSeesIt",
     .rows = 3,
     .columns = 20,
     .before = "\x1b[2;4H",
     .ops = {"where", "size"},
     .screen = {"", "   2,420x3", ""},
     .cursor = {2, 11}},
};

INSTANTIATE_TEST_SUITE_P(Terminal, Screens, ::testing::ValuesIn(kScreenCases), CaseName());

TEST(Terminal, RowsScrollIntoTheScrollbackAndTheShellsRowsStay) {
    PtyProcess p;
    PtyOptions options;
    options.rows = 3;
    options.columns = 10;
    options.before = "$ run\r\n";
    ASSERT_TRUE(pty::startInPty(p, writer({"text:1\\r\\n2\\r\\n3\\r\\n4", "key"}), options));
    ASSERT_TRUE(pty::waitForRow(p, 3, "4")) << pty::screenText(p.emulator);
    EXPECT_EQ(pty::rowText(p.emulator, 1), "2");
    EXPECT_EQ(pty::rowText(p.emulator, 2), "3");
    EXPECT_EQ(p.emulator.scrollback, (std::vector<std::string>{"$ run", "1"}));
    pty::typeBytes(p, "k");
    expectCleanEnd(p);
}

TEST(Terminal, JapaneseMessagesShowAsJapaneseText) {
    PtyProcess p;
    ASSERT_TRUE(pty::startInPty(
        p, writer({"text:\\x83\\x79\\x83\\x8a\\x83\\x58(Pellith) Version1.2", "newline",
                   "text:\\x83\\x74\\x83\\x40\\x83\\x43\\x83\\x8b\\x96\\xbc\\x82\\xf0\\x93\\xfc"
                   "\\x97\\xcd\\x82\\xb5\\x82\\xc4\\x82\\xad\\x82\\xbe\\x82\\xb3\\x82\\xa2",
                   "newline",
                   "each:\\x89\\xbd\\x82\\xa9\\x83\\x4c\\x81\\x5b\\x82\\xf0\\x89\\x9f\\x82\\xb5"
                   "\\x82\\xc4\\x82\\xad\\x82\\xbe\\x82\\xb3\\x82\\xa2",
                   "key"})));
    EXPECT_TRUE(pty::waitForRow(p, 1, "ペリス(Pellith) Version1.2")) << pty::screenText(p.emulator);
    EXPECT_TRUE(pty::waitForRow(p, 2, "ファイル名を入力してください"));
    EXPECT_TRUE(pty::waitForRow(p, 3, "何かキーを押してください"));
    EXPECT_TRUE(pty::waitForCursor(p, {3, 25}));
    pty::typeBytes(p, "k");
    expectCleanEnd(p);
}

TEST(Terminal, AProgramsEscapeByteIsAGlyphAndNothingActsOnIt) {
    PtyProcess p;
    PtyOptions options;
    options.before = "keep me\r\n";
    ASSERT_TRUE(pty::startInPty(
        p, writer({"each:\\e[2J\\e[1;1Hgone\\e[31m\\e[?7h\\e]0;t\\a", "text:\\e[5n!", "key"}),
        options));
    ASSERT_TRUE(pty::waitForScreenContaining(p, "!")) << pty::screenText(p.emulator);
    EXPECT_EQ(pty::rowText(p.emulator, 1), "keep me");
    EXPECT_EQ(pty::rowText(p.emulator, 2), "␛[2J␛[1;1Hgone␛[31m␛[?7h␛]0;t␛[5n!");
    VTermScreenCell cell = pty::cellAt(p.emulator, 2, 21);  // after "␛[31m"
    EXPECT_EQ(cell.chars[0], U'[');
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
    EXPECT_FALSE(pty::autowrapOn(p));  // the program's ESC[?7h did nothing
    EXPECT_EQ(p.emulator.bells, 1);    // its BEL is a tone, as the rules say
    pty::typeBytes(p, "k");
    expectCleanEnd(p);
}

TEST(Terminal, BeepAndBelSoundTheTerminalsBell) {
    PtyProcess p;
    ASSERT_TRUE(pty::startInPty(p, writer({"beep", "text:a\\ab", "key"})));
    ASSERT_TRUE(pty::waitForRow(p, 1, "ab"));
    EXPECT_EQ(p.emulator.bells, 2);
    pty::typeBytes(p, "k");
    expectCleanEnd(p);
}

// ---- the cursor report ----------------------------------------------------------

TEST(Terminal, ATerminalThatDoesNotAnswerGetsTheBottomRow) {
    PtyProcess p;
    PtyOptions options;
    options.rows = 5;
    options.answerQueries = false;
    options.before = "$ run\r\n";
    ASSERT_TRUE(pty::startInPty(p, writer({"text:hi", "key"}), options));
    ASSERT_TRUE(pty::waitForRow(p, 5, "hi")) << pty::screenText(p.emulator);
    EXPECT_EQ(pty::rowText(p.emulator, 1), "$ run");
    pty::typeBytes(p, "k");
    expectCleanEnd(p);
}

TEST(Terminal, KeysTypedBeforeTheCursorReportAreKept) {
    PtyProcess p;
    PtyOptions options;
    options.rows = 5;
    options.answerQueries = false;  // the harness answers itself, after a key
    options.before = "\x1b[2;4H";
    ASSERT_TRUE(pty::startInPty(p, writer({"text:>", "echo-key", "key"}), options));
    ASSERT_TRUE(pty::waitForOutput(p, platform::vt::kQueryCursor));
    pty::typeBytes(p, "q\x1b[2;4R");
    ASSERT_TRUE(pty::waitForRow(p, 2, "   >q")) << pty::screenText(p.emulator);
    pty::typeBytes(p, "k");
    expectCleanEnd(p);
}

// The answer of a terminal that is slow to answer (a loaded machine, a slow
// link) is waited for: its device attributes, which follow the report, end
// the wait, not a clock.
TEST(Terminal, ATerminalThatAnswersLateIsWaitedFor) {
    PtyProcess p;
    PtyOptions options;
    options.rows = 5;
    options.answerDelayMs = 500;
    options.before = "\x1b[2;4H";
    ASSERT_TRUE(pty::startInPty(p, writer({"text:>", "echo-key", "key"}), options));
    ASSERT_TRUE(pty::waitForRow(p, 2, "   >")) << pty::screenText(p.emulator);
    pty::typeBytes(p, "q");
    ASSERT_TRUE(pty::waitForRow(p, 2, "   >q")) << pty::screenText(p.emulator);
    pty::typeBytes(p, "k");
    expectCleanEnd(p);
}

TEST(DeviceAttributes, AreTakenOutOfTheKeysTypedAroundThem) {
    struct Case {
        std::string bytes;
        bool found;
        std::string keysLeft;
    };
    const Case cases[] = {
        {"\x1b[?1;2c", true, ""},
        {"a\x1b[?64;1;2;6;22cb", true, "ab"},
        {"\x1b[?6", false, "\x1b[?6"},      // not yet whole
        {"\x1b[1;2c", false, "\x1b[1;2c"},  // no '?': not a DA1 answer
    };
    for (const Case& c : cases) {
        std::string bytes = c.bytes;
        EXPECT_EQ(platform::vt::extractDeviceAttributes(bytes), c.found) << c.bytes;
        EXPECT_EQ(bytes, c.keysLeft);
    }
}

TEST(CursorReport, IsTakenOutOfTheKeysTypedAroundIt) {
    struct Case {
        std::string bytes;
        bool found = false;
        int row = 0, column = 0;
        std::string keysLeft = {};
    };
    const Case cases[] = {
        {.bytes = "\x1b[12;40R", .found = true, .row = 12, .column = 40},
        {.bytes = "ab\x1b[A\x1b[3;7Rcd",
         .found = true,
         .row = 3,
         .column = 7,
         .keysLeft = "ab\x1b[Acd"},
        {.bytes = "\x1b[1;2", .keysLeft = "\x1b[1;2"},
        {.bytes = "\x1b[;5R\x1b[5R", .keysLeft = "\x1b[;5R\x1b[5R"},
        {.bytes = "\x1b\x1b[2;2R", .found = true, .row = 2, .column = 2, .keysLeft = "\x1b"},
    };
    for (const Case& c : cases) {
        std::string bytes = c.bytes;
        std::optional<platform::vt::CursorReport> r = platform::vt::extractCursorReport(bytes);
        EXPECT_EQ(r.has_value(), c.found) << c.bytes;
        if (r) {
            EXPECT_EQ(std::pair(r->row, r->column), std::pair(c.row, c.column));
        }
        EXPECT_EQ(bytes, c.keysLeft);
    }
}

TEST(CutUnits, AreFinishedByTheBytesThatCompleteThem) {
    using platform::Codeset;
    struct Case {
        std::string sent, unsent;
        Codeset codeset;
        std::size_t rest;
    };
    const Case cases[] = {
        {.sent = "ab", .unsent = "cd", .codeset = Codeset::Utf8, .rest = 0},
        {.sent = "a\x1b", .unsent = "[2Jx", .codeset = Codeset::Utf8, .rest = 3},
        {.sent = "a\x1b[", .unsent = "12;40Hx", .codeset = Codeset::Utf8, .rest = 6},
        {.sent = "\x1b[?7", .unsent = "lx", .codeset = Codeset::Utf8, .rest = 1},
        {.sent = "\x1b[2J", .unsent = "x", .codeset = Codeset::Utf8, .rest = 0},
        {.sent = "\x1b", .unsent = "=x", .codeset = Codeset::Utf8, .rest = 1},
        {.sent = "x\xe3", .unsent = "\x83\x9ax", .codeset = Codeset::Utf8, .rest = 2},
        {.sent = "x\xe3\x83", .unsent = "\x9a\xe3", .codeset = Codeset::Utf8, .rest = 1},
        {.sent = "\xe3\x83\x9a", .unsent = "x", .codeset = Codeset::Utf8, .rest = 0},
        {.sent = "\x1b[2J\xe3", .unsent = "\x83\x9a", .codeset = Codeset::Utf8, .rest = 2},
        {.sent = "ab\x83", .unsent = "\x79z", .codeset = Codeset::Cp932, .rest = 1},
        {.sent = "\x83\x79", .unsent = "z", .codeset = Codeset::Cp932, .rest = 0},
        {.sent = "a\x83\x79\x83", .unsent = "\x79", .codeset = Codeset::Cp932, .rest = 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::vt::restOfCutUnit(c.sent, c.unsent, c.codeset), c.rest)
            << ::testing::PrintToString(c.sent) << " | " << ::testing::PrintToString(c.unsent);
    }
}

// ---- the modes at every way out ---------------------------------------------------

TEST(TerminalModes, AreRawWhileRunningAndRestoredByCtrlC) {
    PtyProcess p;
    ASSERT_TRUE(pty::startInPty(p, writer({"text:waiting", "idle"})));
    expectModesEntered(p, Keys::Read);
    ASSERT_TRUE(pty::waitForRow(p, 1, "waiting"));
    pty::typeBytes(p, "\x03");
    expectKilledBy(p, SIGINT);
}

TEST(TerminalModes, AreRestoredWhenCtrlCInterruptsAnEndlessLoop) {
    PtyProcess p;
    ASSERT_TRUE(pty::startInPty(p, writer({"text:looping", "spin"})));
    // Nothing waits for input, yet the text shows: the buffer goes out on time.
    ASSERT_TRUE(pty::waitForRow(p, 1, "looping"));
    pty::typeBytes(p, "\x03");
    expectKilledBy(p, SIGINT);
}

TEST(TerminalModes, AreRestoredByCtrlBackslash) {
    PtyProcess p;
    ASSERT_TRUE(pty::startInPty(p, writer({"text:x", "spin"})));
    expectModesEntered(p, Keys::NotRead);
    pty::typeBytes(p, "\x1c");
    expectKilledBy(p, SIGQUIT);
}

TEST(TerminalModes, AreRestoredBySigterm) {
    PtyProcess p;
    ASSERT_TRUE(pty::startInPty(p, writer({"text:x", "spin"})));
    expectModesEntered(p, Keys::NotRead);
    ASSERT_TRUE(pty::waitForRow(p, 1, "x"));
    pty::sendSignal(p, SIGTERM);
    expectKilledBy(p, SIGTERM);
}

TEST(TerminalModes, KeypadTransmitModeIsTheTerminalsOwn) {
    struct Case {
        const char* term;
        const char* keys;  // what Up and the keypad's 7 send while it runs
        bool altMode;      // xterm's Alt mode is set
    };
    const Case cases[] = {
        {.term = "TERM=xterm", .keys = "\x1bOA\x1bOw", .altMode = true},
        {.term = "TERM=xterm-256color", .keys = "\x1bOA\x1bOw", .altMode = true},
        // Its smkx sets the keypad only.
        {.term = "TERM=rxvt-unicode", .keys = "\x1b[A\x1bOw", .altMode = false},
        {.term = "TERM=st-256color", .keys = "\x1bOA\x1bOw", .altMode = false},
        // Its smkx sets the cursor keys only; the entry borrows xterm's
        // prefix, but kitty has no Alt mode and logs the sequences.
        {.term = "TERM=xterm-kitty", .keys = "\x1bOA7", .altMode = false},
        // No smkx: nothing is switched.
        {.term = "TERM=linux", .keys = "\x1b[A7", .altMode = false},
        // xterm's forms.
        {.term = "TERM=no-such-terminal", .keys = "\x1bOA\x1bOw", .altMode = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        PtyProcess p;
        PtyOptions options;
        options.environment = {"LC_ALL=C.UTF-8", c.term};
        // The x comes after the first key wait has switched the modes on.
        ASSERT_TRUE(pty::startInPty(p, writer({"key", "text:x", "key"}), options));
        ASSERT_TRUE(pty::waitForOutput(p, platform::vt::kAutowrapOff));  // raw: no echo
        pty::typeBytes(p, "k");
        ASSERT_TRUE(pty::waitForRow(p, 1, "x"));
        EXPECT_EQ(pty::upAndKeypad7(p), c.keys);
        EXPECT_EQ(p.output.find(platform::vt::kAltSendsEscapeOn) != std::string::npos, c.altMode);
        pty::typeBytes(p, "k");
        expectCleanEnd(p);
    }
}

// The waits and the loops a hang-up can meet: a key wait, and a loop that
// never reads or writes (only its signal checks see anything).
struct Busy {
    const char* op;
    Keys keys;
};
const Busy kBusy[] = {{"idle", Keys::Read}, {"spin", Keys::NotRead}};

// A hang-up signal while the terminal is still there (a shell passing on the
// closing of its window) ends the process by SIGHUP, with the terminal
// restored, whatever it is doing.
TEST(TerminalModes, AHangupSignalEndsTheProcessAndRestores) {
    for (const Busy& b : kBusy) {
        SCOPED_TRACE(b.op);
        PtyProcess p;
        ASSERT_TRUE(pty::startInPty(p, writer({"text:x", b.op})));
        expectModesEntered(p, b.keys);
        pty::sendSignal(p, SIGHUP);
        expectKilledBy(p, SIGHUP);
    }
}

TEST(TerminalModes, AreRestoredOnSuspendAndEnteredAgainOnContinue) {
    PtyProcess p;
    PtyOptions options;
    options.rows = 6;
    ASSERT_TRUE(pty::startInPty(p, writer({"text:before", "key", "text:after", "key"}), options));
    expectModesEntered(p, Keys::Read);
    ASSERT_TRUE(pty::waitForRow(p, 1, "before"));
    pty::typeBytes(p, "\x1a");  // Ctrl+Z
    ASSERT_TRUE(pty::waitForStopped(p));
    pty::pump(p, 50);
    EXPECT_EQ(pty::termiosNow(p), p.termiosAtStart);
    EXPECT_TRUE(pty::autowrapOn(p));
    expectKeyModesRestored(p);

    // The shell writes meanwhile; on continuing the program asks where the
    // cursor is and goes on from there.
    pty::feedEmulator(p.emulator, "\r\n[1]+ Stopped\r\n$ fg\r\n");
    const std::size_t before = p.output.size();
    pty::sendSignal(p, SIGCONT);
    ASSERT_TRUE(pty::waitForOutput(p, platform::vt::kQueryCursor, before));
    EXPECT_NE(p.output.find(platform::vt::kAutowrapOff, before), std::string::npos);
    EXPECT_NE(p.output.find(platform::vt::kAltSendsEscapeOn, before), std::string::npos);
    EXPECT_NE(pty::termiosNow(p), p.termiosAtStart);
    EXPECT_FALSE(pty::autowrapOn(p));
    EXPECT_EQ(pty::upAndKeypad7(p), "\x1bOA\x1bOw");
    pty::typeBytes(p, "k");
    ASSERT_TRUE(pty::waitForRow(p, 4, "after")) << pty::screenText(p.emulator);
    EXPECT_EQ(pty::rowText(p.emulator, 3), "$ fg");
    pty::typeBytes(p, "k");
    expectCleanEnd(p);
}

// The terminal goes away, with a hang-up signal passed on or without one
// (the session leader keeps it): either way the process ends by SIGHUP, the
// silent loop too, which only the timer's look at the terminal can end.
TEST(TerminalModes, ATerminalThatGoesEndsTheProcessBySighup) {
    for (bool forward : {true, false}) {
        for (const Busy& b : kBusy) {
            SCOPED_TRACE(std::string(b.op) + (forward ? ", hang-up passed on" : ", no hang-up"));
            PtyProcess p;
            PtyOptions options;
            options.forwardHangup = forward;
            ASSERT_TRUE(pty::startInPty(p, writer({"text:x", b.op}), options));
            expectModesEntered(p, b.keys);
            pty::hangUp(p);
            ASSERT_TRUE(pty::waitForExit(p));
            EXPECT_TRUE(WIFSIGNALED(p.status) && WTERMSIG(p.status) == SIGHUP)
                << "status " << p.status;
        }
    }
}

// SIGALRM among them: the flush timer has a signal of its own, and a
// real-time signal sent from outside with the timer's number is no tick.
TEST(TerminalModes, AreRestoredByEverySignalThatEndsTheProcess) {
    for (int sig : {SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGRTMIN,
                    SIGRTMAX}) {
        SCOPED_TRACE(strsignal(sig));
        PtyProcess p;
        ASSERT_TRUE(pty::startInPty(p, writer({"text:x", "spin"})));
        expectModesEntered(p, Keys::NotRead);
        pty::sendSignal(p, sig);
        expectKilledBy(p, sig);
    }
}

// A signal that came in and was not acted on yet still ends the process at
// its end, by that signal.
TEST(TerminalModes, ASignalPendingAtTheEndStillEndsTheProcess) {
    for (int sig : {SIGTERM, SIGUSR1}) {
        SCOPED_TRACE(strsignal(sig));
        PtyProcess p;
        ASSERT_TRUE(pty::startInPty(p, writer({"text:x", "signal:" + std::to_string(sig)})));
        expectKilledBy(p, sig);
    }
}

// A signal that ends the process while output streams (a write stopped part
// way, or bytes still in the buffer) leaves the cursor anywhere in a row:
// the restore ends that row, so that the shell's prompt starts in the first
// column of a row of its own.
TEST(TerminalModes, ASignalDuringOutputLeavesTheCursorOnAFreshRow) {
    struct Case {
        const char* name;
        bool ctrlC;  // else SIGTERM
    };
    for (const Case& c : {Case{"Ctrl+C", true}, Case{"SIGTERM", false}}) {
        SCOPED_TRACE(c.name);
        PtyProcess p;
        ASSERT_TRUE(pty::startInPty(p, writer({"flood:abcdefg"})));
        ASSERT_TRUE(pty::waitForOutput(p, "abcdefgabcdefg"));
        if (c.ctrlC)
            pty::typeBytes(p, "\x03");
        else
            pty::sendSignal(p, SIGTERM);
        expectKilledBy(p, c.ctrlC ? SIGINT : SIGTERM);
        const Cursor at = pty::cursorOf(p.emulator);
        EXPECT_EQ(at.column, 1) << pty::screenText(p.emulator);
        EXPECT_EQ(pty::rowText(p.emulator, at.row), "") << pty::screenText(p.emulator);
        EXPECT_NE(pty::rowText(p.emulator, at.row - 1), "") << "the cut row stays";
    }
}

// A fault, an exception nothing catches and memory that runs out end the
// process without leaving the terminal raw.
TEST(TerminalModes, AreRestoredWhenTheProgramCannotGoOn) {
    struct Case {
        const char* op;
        int signal;  // 0: ends with status 1 and says why
    };
    for (const Case& c : std::vector<Case>{
             {"abort", SIGABRT}, {"throw", SIGABRT}, {"signal:11", SIGSEGV}, {"exhaust", 0}}) {
        SCOPED_TRACE(c.op);
#ifdef PELLITH_SANITIZED
        if (c.signal == 0) continue;  // the sanitizer's allocator ends the process itself
#endif
        PtyProcess p;
        ASSERT_TRUE(pty::startInPty(p, writer({"text:x", c.op})));
        if (c.signal != 0) {
            expectKilledBy(p, c.signal);
            continue;
        }
        ASSERT_TRUE(pty::waitForExit(p));
        EXPECT_TRUE(WIFEXITED(p.status) && WEXITSTATUS(p.status) == 1) << "status " << p.status;
        EXPECT_EQ(pty::termiosNow(p), p.termiosAtStart);
        EXPECT_TRUE(pty::autowrapOn(p));
        EXPECT_EQ(pty::rowText(p.emulator, 2), "pellith: out of memory")
            << pty::screenText(p.emulator);
    }
}

// A terminal that has stopped reading (its queue full, the program's write
// waiting) when the process is ended: the restore waits for it, and no escape
// sequence or character is left cut, neither by the interrupt (which must not
// flush the queue) nor by the write that stopped part way.
struct StuckCase {
    const char* name;
    bool ctrlC;          // Ctrl+C typed, else SIGTERM sent
    std::string prefix;  // shifts where in a character the queue ends
};
void PrintTo(const StuckCase& c, std::ostream* os) {
    *os << c.name;
}

class StuckTerminal : public ::testing::TestWithParam<StuckCase> {};

TEST_P(StuckTerminal, GetsAWholeRestore) {
    const StuckCase& c = GetParam();
    PtyProcess p;
    // ペ (three bytes in UTF-8) and a control byte (shown as a three-byte picture).
    std::string flood = c.prefix;
    for (int i = 0; i < 20; ++i) flood += "\\x83\\x79";
    flood += "\\x01";
    ASSERT_TRUE(pty::startInPty(p, writer({"flood:" + flood})));
    expectModesEntered(p, Keys::NotRead);
    ASSERT_TRUE(pty::waitForOutput(p, "ペ"));
    ASSERT_TRUE(pty::waitForBlockedWrite(p));
    const long writing = pty::sleepingIn(p);
    pty::holdOutput(p, true);
    if (c.ctrlC)
        pty::typeBytes(p, "\x03");
    else
        pty::sendSignal(p, SIGTERM);
    // The process takes the signal (a Ctrl+C once the line discipline's
    // worker has read it: late, on a loaded machine) and waits in its
    // restore. From then on the terminal takes its time: longer than a dying
    // process used to wait.
    ASSERT_GE(writing, 0);
    ASSERT_TRUE(pty::waitForSleepElsewhere(p, writing));
    ::usleep(300 * 1000);
    pty::holdOutput(p, false);
    expectKilledBy(p, c.ctrlC ? SIGINT : SIGTERM);
    std::string where;
    EXPECT_TRUE(pty::sequencesWhole(p.output, &where)) << where;
}

const StuckCase kStuckCases[] = {
    {.name = "SigtermAtOffset0", .ctrlC = false, .prefix = ""},
    {.name = "SigtermAtOffset1", .ctrlC = false, .prefix = "a"},
    {.name = "SigtermAtOffset2", .ctrlC = false, .prefix = "ab"},
    {.name = "CtrlCAtOffset0", .ctrlC = true, .prefix = ""},
    {.name = "CtrlCAtOffset1", .ctrlC = true, .prefix = "a"},
    {.name = "CtrlCAtOffset2", .ctrlC = true, .prefix = "ab"},
};

INSTANTIATE_TEST_SUITE_P(TerminalModes, StuckTerminal, ::testing::ValuesIn(kStuckCases),
                         CaseName());

TEST(SequencesWhole, TellsACutSequenceOrCharacter) {
    EXPECT_TRUE(pty::sequencesWhole("ab\x1b[12;4H\xe3\x83\x9a\x1b[?7h\x1b=x"));
    for (const char* cut :
         {"\x1b[2", "\x1b[2\x18\x1b[?7h", "\xe3\x83", "\xe3\x83\x18", "\x9a", "\x1b"})
        EXPECT_FALSE(pty::sequencesWhole(cut)) << cut;
}

// ---- the harness's emulator ----------------------------------------------------

// What the flood above wrote before a signal ended it and its modes were
// restored, from a run whose replay (6 MB in one feed) overflowed libvterm's
// stack; the fixture keeps one cycle of the pattern's rows.
TEST(Emulator, TakesMegabytesInOneFeed) {
    std::ifstream file(std::string(PELLITH_SOURCE_DIR) + "/tests/fixtures/flood_then_restore.vt",
                       std::ios::binary);
    const std::string capture{std::istreambuf_iterator<char>(file), {}};
    ASSERT_FALSE(capture.empty());
    pty::Emulator whole;
    pty::Emulator copies;
    pty::startEmulator(whole, 24, 80);
    pty::startEmulator(copies, 24, 80);
    std::string flood;
    while (flood.size() < (std::size_t{4} << 20)) {
        flood += capture;
        pty::feedEmulator(copies, capture);
    }
    pty::feedEmulator(whole, flood);
    EXPECT_NE(pty::rowText(whole, 24).find("ペ"), std::string::npos);
    EXPECT_EQ(pty::screenText(whole), pty::screenText(copies));
    EXPECT_EQ(pty::cursorOf(whole), pty::cursorOf(copies));
}

// A read of the pty may end inside a character, wherever it stands.
TEST(Emulator, ShowsACharacterCutBetweenFeeds) {
    struct Cut {
        std::vector<std::string> pieces;
        std::string row;
    };
    const Cut cuts[] = {
        {{"a\xe3\x83", "\x9a"}, "aペ"},
        {{"a\xe3", "\x83\x9a"}, "aペ"},
        {{"a", "\xe3", "\x83", "\x9a"}, "aペ"},
        {{"\x1b[1;1Ha\xe3\x83", "\x9a"}, "aペ"},
        {{"ペa\xe3", "\x83\x9a"}, "ペaペ"},
        {{"a\xf0\x9f", "\x98", "\x80z"}, "a\xf0\x9f\x98\x80z"},
    };
    for (const Cut& cut : cuts) {
        pty::Emulator e;
        pty::startEmulator(e, 2, 10);
        for (const std::string& piece : cut.pieces) pty::feedEmulator(e, piece);
        EXPECT_EQ(pty::rowText(e, 1), cut.row) << ::testing::PrintToString(cut.pieces);
    }
}

// ---- a resize ------------------------------------------------------------------

TEST(Terminal, AWindowBeyondAnyScreenIsTakenAsAThousandByAThousand) {
    PtyProcess p;
    PtyOptions options;
    options.reportedRows = 30000;
    options.reportedColumns = 30000;
    ASSERT_TRUE(pty::startInPty(p, writer({"size", "key"}), options));
    ASSERT_TRUE(pty::waitForRow(p, 1, "1000x1000")) << pty::screenText(p.emulator);
    EXPECT_LT(pty::peakMemoryKb(p), 64 * 1024) << "kB";
    pty::typeBytes(p, "k");
    expectCleanEnd(p);
}

TEST(Terminal, AResizeIsFollowed) {
    PtyProcess p;
    PtyOptions options;
    options.rows = 5;
    options.columns = 20;
    ASSERT_TRUE(pty::startInPty(p,
                                writer({"size", "key", "newline", "size", "newline",
                                        "text:" + std::string(30, 'w'), "key"}),
                                options));
    ASSERT_TRUE(pty::waitForRow(p, 1, "20x5"));
    pty::resizePty(p, 5, 30);
    pty::typeBytes(p, "k");
    ASSERT_TRUE(pty::waitForRow(p, 2, "30x5")) << pty::screenText(p.emulator);
    EXPECT_TRUE(pty::waitForRow(p, 3, std::string(30, 'w')));
    EXPECT_TRUE(pty::waitForCursor(p, {4, 1}));
    pty::typeBytes(p, "k");
    expectCleanEnd(p);
}

// ---- redirected output ---------------------------------------------------------

struct RunResult {
    std::string output;
    int status = -1;
};

// Runs the writer with standard output into a pipe (read up to `limit`
// bytes, then closed) and standard input from /dev/null.
RunResult runRedirected(const std::vector<std::string>& ops,
                        std::size_t limit = std::string::npos) {
    RunResult run;
    int out[2];
    if (::pipe(out) != 0) return run;
    const pid_t tester = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        harness::dieWithParent(tester);
        ::setsid();  // no controlling terminal
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        std::freopen("/dev/null", "r", stdin);
        std::vector<std::string> argv = writer(ops);
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        char env[] = "LC_ALL=C.UTF-8";
        char* envp[] = {env, nullptr};
        ::execve(args[0], args.data(), envp);
        ::_exit(127);
    }
    ::close(out[1]);
    char bytes[4096];
    ssize_t n;
    while (run.output.size() < limit && (n = ::read(out[0], bytes, sizeof bytes)) > 0)
        run.output.append(bytes, static_cast<std::size_t>(n));
    ::close(out[0]);
    ::waitpid(pid, &run.status, 0);
    return run;
}

TEST(RedirectedOutput, GetsTheBytesUnchangedAndNothingForTheScreenOperations) {
    RunResult run = runRedirected({"text:a\\a\\b\\t\\n\\r\\e[1m", "newline", "number:0",
                                   "number:65535", "clear", "move:1,1", "settle", "where", "size",
                                   "each:\\x00\\x83\\x79", "beep"});
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
    EXPECT_EQ(run.output, std::string("a\a\b\t\n\r\x1b[1m\r\n0655350,080x25\0\x83\x79", 29));
}

TEST(RedirectedOutput, AClosedPipeDropsTheRestAndTheExitStatusStays0) {
    RunResult run = runRedirected({"text:" + std::string(100000, 'x'), "newline", "text:end"}, 1);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << "status " << run.status;
}

}  // namespace
}  // namespace pellith
