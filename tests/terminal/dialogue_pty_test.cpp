// The whole program on a terminal, as a user sees it in an 80 x 25 xterm: the
// file-name dialogue, a program's output, the closing wait, and the
// terminal's modes after every way the process can end. The real binary runs
// in a pty; its screen is read through libvterm in a UTF-8 locale.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/vt/sequences.h"
#include "tests/support/case_name.h"
#include "tests/support/pty_harness.h"

namespace pellith::pty {
namespace {

const std::string kBanner = "ペリス(Pellith) Version1.2";
const std::string kEnterName = "ファイル名を入力してください";
const std::string kNotFound = "FILE NOT FOUND";

// Writes Hello, then the numbers 1 to 3 on lines of their own, the last one
// without a line end.
const std::string kHelloCount = "\"Hello\"#1A![a;A@.A@#1+A!A@#4<a]}";

// Writes "running" and a BEL (its tone sends the output and pauses), then
// far more lines than the pty and the program's buffer hold: while its
// output is not read the run cannot end.
const std::string kBusyLine(78, 'x');
const std::string kLongRun = "\"running\"#7\\[d\"" + kBusyLine + "\";C@#1+C!C@#12000<d]}";
constexpr std::size_t kMoreThanTheBuffersHold = 512 * 1024;

class DialoguePty : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/pellith-dialogue-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    void file(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    }
    // Starts the program in the fixture's folder and waits for the first prompt.
    void start() {
        PtyOptions options;
        options.rows = 25;
        options.columns = 80;
        options.directory = dir_;
        options.forwardHangup = forwardHangup_;
        ASSERT_TRUE(startInPty(p_, {PELLITH_BINARY}, options));
        ASSERT_TRUE(waitForRow(p_, 2, "?")) << screenText(p_.emulator);
        ASSERT_TRUE(waitForCursor(p_, {2, 2})) << screenText(p_.emulator);
    }
    // Types a line at the prompt on `row`, sees it right after the "?", and
    // presses Enter.
    void enter(int row, const std::string& line) {
        typeBytes(p_, line);
        ASSERT_TRUE(waitForRow(p_, row, "?" + line)) << screenText(p_.emulator);
        typeBytes(p_, "\r");
    }
    // Writes the program, starts, and gives its name at the first prompt.
    void run(const std::string& program) {
        file("prog.pel", program);
        start();
        enter(2, "prog.pel");
    }
    // Waits until the cursor is at `cursor` and the rows from `first` on read
    // `rows`.
    void expectScreen(int first, const std::vector<std::string>& rows, Cursor cursor) {
        EXPECT_TRUE(waitForCursor(p_, cursor))
            << cursorOf(p_.emulator).row << "," << cursorOf(p_.emulator).column << " on\n"
            << screenText(p_.emulator);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int row = first + static_cast<int>(i);
            EXPECT_TRUE(waitForRow(p_, row, rows[i])) << "row " << row << " of\n"
                                                      << screenText(p_.emulator);
        }
    }
    bool modesAsBefore() const { return termiosNow(p_) == p_.termiosAtStart && autowrapOn(p_); }
    void expectCleanEnd() { pty::expectCleanEnd(p_); }
    void expectKilledBy(int sig) { pty::expectKilledBy(p_, sig); }
    bool showsClosingPrompt() {
        return screenText(p_.emulator).find(kPressAnyKeyOnScreen) != std::string::npos;
    }

    std::string dir_;
    PtyProcess p_;
    bool forwardHangup_ = true;
};

// ---- the file-name dialogue ---------------------------------------------------

struct Answer {
    const char* name;
    std::string typed;
    std::vector<std::string> rows;  // from the row after the typed line, to the next "?"
};
void PrintTo(const Answer& c, std::ostream* os) {
    *os << c.name;
}

class DialogueAnswers : public DialoguePty, public ::testing::WithParamInterface<Answer> {};

TEST_P(DialogueAnswers, StandOnTheirRowsAndEscQuitsWithNothingMoreShown) {
    const Answer& a = GetParam();
    file("empty.pel", "");
    start();
    EXPECT_EQ(rowText(p_.emulator, 1), "");  // the first row stays empty
    enter(2, a.typed);
    const int prompt = 2 + static_cast<int>(a.rows.size());
    expectScreen(3, a.rows, {prompt, 2});

    typeBytes(p_, "#esc");
    ASSERT_TRUE(waitForRow(p_, prompt, "?#esc"));
    const std::string shown = screenText(p_.emulator);
    typeBytes(p_, "\r");
    expectCleanEnd();
    EXPECT_EQ(screenText(p_.emulator), shown);  // no closing prompt, no message
}

const Answer kAnswers[] = {
    {.name = "Banner", .typed = "#ver", .rows = {kBanner, "", "?"}},
    {.name = "EmptyName", .typed = "", .rows = {kEnterName, "", "", "?"}},
    {.name = "MissingFile", .typed = "missing.pel", .rows = {"", kNotFound, "", "", "?"}},
    {.name = "EmptyFile", .typed = "empty.pel", .rows = {"", kNotFound, "", "", "?"}},
    {.name = "MetaCommandInOtherCaseIsAName",
     .typed = "#VER",
     .rows = {"", kNotFound, "", "", "?"}},
};

INSTANTIATE_TEST_SUITE_P(Dialogue, DialogueAnswers, ::testing::ValuesIn(kAnswers), CaseName());

TEST_F(DialoguePty, AnswersFollowOneAnotherThenAProgramRuns) {
    file("prog.pel", kHelloCount);
    start();
    enter(2, "#ver");
    enter(5, "");
    enter(9, "nope.pel");
    enter(14, "prog.pel");
    expectScreen(1, {"",
                     "?#ver",
                     kBanner,
                     "",
                     "?",
                     kEnterName,
                     "",
                     "",
                     "?nope.pel",
                     "",
                     kNotFound,
                     "",
                     "",
                     "?prog.pel",
                     "Hello",
                     "1",
                     "2",
                     "3",
                     kPressAnyKeyOnScreen,
                     ""},
                 {20, 1});
    typeBytes(p_, "k");
    expectCleanEnd();
}

// ---- a program's run and the closing wait ---------------------------------------

TEST_F(DialoguePty, OneLineEndSeparatesTheOutputFromTheClosingPromptAndAKeyEndsIt) {
    run(kHelloCount);
    expectScreen(1, {"", "?prog.pel", "Hello", "1", "2", "3", kPressAnyKeyOnScreen, ""}, {8, 1});
    typeBytes(p_, "k");
    expectCleanEnd();
    EXPECT_EQ(rowText(p_.emulator, 7), kPressAnyKeyOnScreen);  // the screen stays as it was
}

TEST_F(DialoguePty, NumberInputShowsItsAnswerAndTheOutputGoesOnOnItsRow) {
    run("?\"x2=\"#2*.}");
    expectScreen(3, {"?"}, {3, 3});  // "? " and the cursor right after it
    typeBytes(p_, "21");
    ASSERT_TRUE(waitForRow(p_, 3, "? 21")) << screenText(p_.emulator);
    typeBytes(p_, "\r");
    expectScreen(3, {"? 21x2=42", kPressAnyKeyOnScreen, ""}, {5, 1});
    typeBytes(p_, "k");
    expectCleanEnd();
}

TEST_F(DialoguePty, AKeyTypedAheadOfTheRunsEndEndsTheClosingWait) {
    file("prog.pel", kHelloCount);
    start();
    typeBytes(p_, "prog.pel\rk");  // the key comes in the same breath as Enter
    expectCleanEnd();
    EXPECT_EQ(rowText(p_.emulator, 7), kPressAnyKeyOnScreen) << screenText(p_.emulator);
}

TEST_F(DialoguePty, AKeyTypedDuringALongRunEndsTheClosingWait) {
    run(kLongRun);
    ASSERT_TRUE(waitForRow(p_, 3, "running")) << screenText(p_.emulator);
    typeBytes(p_, "k");
    pump(p_, 0);
    ASSERT_FALSE(showsClosingPrompt()) << "the run ended before the key was typed";
    expectCleanEnd();
    expectScreen(22, {kBusyLine, "", kPressAnyKeyOnScreen, ""}, {25, 1});
    EXPECT_GT(p_.output.size(), kMoreThanTheBuffersHold);
}

TEST_F(DialoguePty, LongOutputScrollsTheEarlierRowsIntoTheScrollbackInOrder) {
    run("#1A![aA@.;A@#1+A!A@#101<a]}");  // 1 to 100, each on a line of its own
    ASSERT_TRUE(waitForRow(p_, 24, kPressAnyKeyOnScreen)) << screenText(p_.emulator);
    std::vector<std::string> rows;
    for (int n = 79; n <= 100; ++n) rows.push_back(std::to_string(n));
    rows.insert(rows.end(), {"", kPressAnyKeyOnScreen, ""});
    expectScreen(1, rows, {25, 1});
    std::vector<std::string> scrolledOff = {"", "?prog.pel"};
    for (int n = 1; n <= 78; ++n) scrolledOff.push_back(std::to_string(n));
    EXPECT_EQ(p_.emulator.scrollback, scrolledOff);
    typeBytes(p_, "k");
    expectCleanEnd();
}

TEST_F(DialoguePty, ShiftJisShowsAsJapaneseAndAnEscapeByteIsOnlyAGlyph) {
    // こんにちは, then ESC [2J and ESC [1;1H, each ESC written by its code.
    run("\"\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd\"#27\\\"[2J\"#27\\\"[1;1H\";}");
    expectScreen(1, {"", "?prog.pel", "こんにちは␛[2J␛[1;1H", "", kPressAnyKeyOnScreen, ""},
                 {6, 1});
    EXPECT_FALSE(autowrapOn(p_));
    typeBytes(p_, "k");
    expectCleanEnd();
}

// A program that only moves the cursor and then computes: the terminal's
// cursor shows where the next byte will go while the computation runs.
struct CursorMove {
    const char* name;
    std::string program;            // ends in an endless loop
    std::vector<std::string> rows;  // from row 1
    Cursor cursor;
};
void PrintTo(const CursorMove& c, std::ostream* os) {
    *os << c.name;
}

class CursorMoves : public DialoguePty, public ::testing::WithParamInterface<CursorMove> {};

TEST_P(CursorMoves, ShowTheCursorWhereItStandsDuringALongComputation) {
    const CursorMove& m = GetParam();
    run(m.program + "[a#1a]");
    expectScreen(1, m.rows, m.cursor);
    pump(p_, 0);
    ASSERT_FALSE(showsClosingPrompt()) << "the run is over";
    typeBytes(p_, "\x03");
    expectKilledBy(SIGINT);
}

const CursorMove kCursorMoves[] = {
    {.name = "LineEnd",
     .program = "\"ab\";",
     .rows = {"", "?prog.pel", "ab", ""},
     .cursor = {4, 1}},
    {.name = "CarriageReturn",
     .program = "\"ab\"#13\\",
     .rows = {"", "?prog.pel", "ab"},
     .cursor = {3, 1}},
    {.name = "Backspace",
     .program = "\"ab\"#8\\",
     .rows = {"", "?prog.pel", "ab"},
     .cursor = {3, 2}},
    {.name = "ClearScreen", .program = "\"ab\"#12\\", .rows = {"", "", ""}, .cursor = {1, 1}},
};

INSTANTIATE_TEST_SUITE_P(DialoguePty, CursorMoves, ::testing::ValuesIn(kCursorMoves), CaseName());

// ---- the keys' modes ------------------------------------------------------------

// Keypad-transmit mode and xterm's Alt mode are on while a line is edited,
// and off again once it has been entered: not while the file loads.
TEST_F(DialoguePty, TheKeysModesAreOffWhileTheFileLoads) {
    // 64 GB that take no room (all NUL: every line adds nothing), and minutes to read.
    file("big.pel", "");
    ASSERT_EQ(::truncate((dir_ + "/big.pel").c_str(), off_t{64} << 30), 0);
    start();
    ASSERT_TRUE(waitForOutput(p_, platform::vt::kAltSendsEscapeOn));
    EXPECT_EQ(upAndKeypad7(p_), "\x1bOA\x1bOw");
    enter(2, "big.pel");
    ASSERT_TRUE(waitForCursor(p_, {3, 1}));  // the line end after the name: it loads
    pump(p_, 100);
    ASSERT_FALSE(p_.exited) << "the loading is over";
    expectKeyModesRestored(p_);
    sendSignal(p_, SIGTERM);
    expectKilledBy(SIGTERM);
}

// ---- the ways out ----------------------------------------------------------------

// Signal: the signal is sent while the terminal stays (SIGHUP so: a shell
// passing on the closing of its window before the window goes).
// HangUpUnsignalled: the terminal goes, but the session leader keeps the
// hang-up to itself: the program only finds its terminal gone.
enum class Act { CtrlC, Signal, HangUp, HangUpUnsignalled };

struct WayOut {
    const char* name;
    std::string program = {};  // empty: stay at the file-name prompt
    int row;                   // acts once this row reads `shown`
    std::string shown;
    Act act;
    int signal = 0;  // for Act::Signal
};
void PrintTo(const WayOut& c, std::ostream* os) {
    *os << c.name;
}

class WaysOut : public DialoguePty, public ::testing::WithParamInterface<WayOut> {};

// Ctrl+C, the signals and a hang-up end the process by their signal, the
// terminal's going by SIGHUP, wherever they come; every way out that leaves a
// terminal leaves its modes as they were.
TEST_P(WaysOut, EndTheProcessAndRestoreTheTerminal) {
    const WayOut& w = GetParam();
    forwardHangup_ = w.act != Act::HangUpUnsignalled;
    if (w.program.empty())
        start();
    else
        run(w.program);
    ASSERT_TRUE(waitForRow(p_, w.row, w.shown)) << screenText(p_.emulator);
    pump(p_, 0);
    if (w.shown != kPressAnyKeyOnScreen) {
        ASSERT_FALSE(showsClosingPrompt()) << "the run is over";
    }
    EXPECT_FALSE(modesAsBefore()) << "raw input and autowrap off while it runs";
    switch (w.act) {
        case Act::CtrlC:
            typeBytes(p_, "\x03");
            expectKilledBy(SIGINT);
            break;
        case Act::Signal:
            sendSignal(p_, w.signal);
            expectKilledBy(w.signal);
            break;
        case Act::HangUp:  // the terminal goes, and its modes with it
        case Act::HangUpUnsignalled:
            hangUp(p_);
            ASSERT_TRUE(waitForExit(p_)) << "still running with its terminal gone";
            EXPECT_TRUE(WIFSIGNALED(p_.status) && WTERMSIG(p_.status) == SIGHUP)
                << "status " << p_.status;
            break;
    }
}

const std::string kForever = "\"looping\"[a#1a]";
// Loops for ever writing: one cell of the next row turns from - to + and back.
const std::string kForeverWriting = "\"looping\";[a\"-\"#13\\\"+\"#13\\#1a]";

const WayOut kWaysOut[] = {
    {.name = "CtrlCAtTheFileNamePrompt", .row = 2, .shown = "?", .act = Act::CtrlC},
    {.name = "CtrlCInAnEndlessLoop",
     .program = kForever,
     .row = 3,
     .shown = "looping",
     .act = Act::CtrlC},
    {.name = "SigtermInAnEndlessLoop",
     .program = kForever,
     .row = 3,
     .shown = "looping",
     .act = Act::Signal,
     .signal = SIGTERM},
    {.name = "SigtermAtTheClosingWait",
     .program = kHelloCount,
     .row = 7,
     .shown = kPressAnyKeyOnScreen,
     .act = Act::Signal,
     .signal = SIGTERM},
    {.name = "SigalrmAtTheFileNamePrompt",
     .row = 2,
     .shown = "?",
     .act = Act::Signal,
     .signal = SIGALRM},
    {.name = "SigalrmInAnEndlessLoop",
     .program = kForever,
     .row = 3,
     .shown = "looping",
     .act = Act::Signal,
     .signal = SIGALRM},
    {.name = "HangupSignalAtTheClosingWait",
     .program = kHelloCount,
     .row = 7,
     .shown = kPressAnyKeyOnScreen,
     .act = Act::Signal,
     .signal = SIGHUP},
    {.name = "HangupSignalInAnEndlessLoop",
     .program = kForever,
     .row = 3,
     .shown = "looping",
     .act = Act::Signal,
     .signal = SIGHUP},
    {.name = "HangUpAtTheClosingWait",
     .program = kHelloCount,
     .row = 7,
     .shown = kPressAnyKeyOnScreen,
     .act = Act::HangUp},
    {.name = "HangUpAtTheFileNamePrompt", .row = 2, .shown = "?", .act = Act::HangUp},
    {.name = "HangUpAtANumberInput", .program = "?.}", .row = 3, .shown = "?", .act = Act::HangUp},
    {.name = "HangUpDuringARun",
     .program = kLongRun,
     .row = 3,
     .shown = "running",
     .act = Act::HangUp},
    {.name = "HangUpInAnEndlessLoop",
     .program = kForever,
     .row = 3,
     .shown = "looping",
     .act = Act::HangUp},
    {.name = "HangUpUnsignalledAtTheFileNamePrompt",
     .row = 2,
     .shown = "?",
     .act = Act::HangUpUnsignalled},
    {.name = "HangUpUnsignalledInAnEndlessLoopOfOutput",
     .program = kForeverWriting,
     .row = 3,
     .shown = "looping",
     .act = Act::HangUpUnsignalled},
    {.name = "HangUpUnsignalledInASilentEndlessLoop",
     .program = kForever,
     .row = 3,
     .shown = "looping",
     .act = Act::HangUpUnsignalled},
};

INSTANTIATE_TEST_SUITE_P(DialoguePty, WaysOut, ::testing::ValuesIn(kWaysOut), CaseName());

}  // namespace
}  // namespace pellith::pty
