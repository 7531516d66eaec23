// The line editor and the key wait on a real pseudo-terminal: what a terminal
// sends for the keys, Ctrl+C and the hang-up, watched through libvterm.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/support/pty_harness.h"

namespace pellith::pty {
namespace {

class EditorPty : public ::testing::Test {
  protected:
    // Starts the probe with its arguments and waits for its first output.
    void start(const std::vector<std::string>& args, std::string_view firstRow) {
        std::vector<std::string> argv = {PELLITH_EDITOR_PROBE};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_TRUE(startInPty(p_, argv));
        ASSERT_TRUE(waitForRow(p_, 1, firstRow)) << screenText(p_.emulator);
    }
    // Types bytes and waits until the row shows `shown`.
    void typeAndSee(std::string_view bytes, int row, std::string_view shown) {
        typeBytes(p_, bytes);
        ASSERT_TRUE(waitForRow(p_, row, shown))
            << testing::PrintToString(std::string(bytes)) << "\n"
            << screenText(p_.emulator);
    }
    // Ctrl+Z; while the program is stopped the shell writes `shellText`;
    // then the program goes on and takes keys in raw mode again.
    void suspendAndResume(std::string_view shellText) {
        typeBytes(p_, "\x1a");
        ASSERT_TRUE(waitForStopped(p_));
        pump(p_, 0);  // what it wrote before it stopped
        EXPECT_EQ(termiosNow(p_), p_.termiosAtStart);
        EXPECT_TRUE(autowrapOn(p_));
        feedEmulator(p_.emulator, shellText);
        sendSignal(p_, SIGCONT);
        // Typing goes on once raw mode is back (before, the terminal would echo).
        ASSERT_TRUE(waitForRawInput(p_));
    }
    void expectExitStatus(int status) {
        ASSERT_TRUE(waitForExit(p_)) << screenText(p_.emulator);
        EXPECT_TRUE(WIFEXITED(p_.status)) << p_.status;
        EXPECT_EQ(WEXITSTATUS(p_.status), status);
    }
    PtyProcess p_;
};

TEST_F(EditorPty, EditingKeysInBothForms) {
    start({"line", "1"}, "?");
    typeAndSee("abc", 1, "?abc");
    typeAndSee("\x1b[D\x1bOD", 1, "?abc");  // Left twice, CSI and SS3
    typeAndSee("X", 1, "?aXbc");
    typeAndSee("\x1b[H<", 1, "?<aXbc");
    typeAndSee("\x1bOF>", 1, "?<aXbc>");
    typeAndSee("\x1bOH\x1b[3~", 1, "?aXbc>");    // Home, Delete
    typeAndSee("\x1b[C\x1b[C\x7f", 1, "?abc>");  // Right twice, Backspace (the erase key)
    typeAndSee("\x1b[F!\x1b[1;5D\x1b[5~\x1b[15~\x1b[2~", 1, "?abc>!");  // ignored keys
    typeBytes(p_, "\r");
    ASSERT_TRUE(waitForRow(p_, 2, "[61 62 63 3e 21]")) << screenText(p_.emulator);
    expectExitStatus(0);
}

TEST_F(EditorPty, LoneEscBlanksTheLineAndEscWithACharacterIsAlt) {
    start({"line", "1"}, "?");
    typeAndSee("abc", 1, "?abc");
    typeAndSee("\x1b", 1, "?");
    EXPECT_EQ(cursorOf(p_.emulator), (Cursor{1, 2}));
    typeAndSee("de\x1bqf", 1, "?def");  // Alt+q types nothing
    typeBytes(p_, "\r");
    ASSERT_TRUE(waitForRow(p_, 2, "[64 65 66]")) << screenText(p_.emulator);
    expectExitStatus(0);
}

TEST_F(EditorPty, LongLineWithUpAndDown) {
    PtyOptions options;
    options.rows = 8;
    options.columns = 10;
    ASSERT_TRUE(startInPty(p_, {PELLITH_EDITOR_PROBE, "number"}, options));
    ASSERT_TRUE(waitForRow(p_, 1, "?")) << screenText(p_.emulator);
    typeAndSee("0123456789abcdefghijklmn", 3, "ijklmn");
    typeAndSee("\x1b[A\x1bOA\x1b[A*", 1, "? 0123*456");  // the third Up would leave the line
    EXPECT_EQ(cursorOf(p_.emulator), (Cursor{1, 8}));
    typeAndSee("\x1bOB+", 2, "789abcd+ef");
    typeAndSee("\x1b[B\x1bOB!", 3, "ghijklmn!");  // the second Down would leave the line
    typeBytes(p_, "\r");
    // The probe writes the line back right after it, as a program's next output.
    const std::string line = "0123*456789abcd+efghijklmn!";
    const std::string screen = "? " + line + "<" + line + ">";
    ASSERT_TRUE(waitForRow(p_, 6, screen.substr(50))) << screenText(p_.emulator);
    for (int r = 1; r <= 5; ++r)
        EXPECT_EQ(rowText(p_.emulator, r), screen.substr(static_cast<std::size_t>(r - 1) * 10, 10));
    expectExitStatus(0);
}

TEST_F(EditorPty, JapaneseArrivesAsCodePage932) {
    start({"line", "1"}, "?");
    typeAndSee("\xe6\x97\xa5\xe6\x9c\xac", 1, "?\xe6\x97\xa5\xe6\x9c\xac");  // 日本
    typeAndSee("\x7f", 1, "?\xe6\x97\xa5\xef\xbf\xbd");  // one byte gone: a lone lead byte is left
    typeBytes(p_, "\r");
    ASSERT_TRUE(waitForRow(p_, 2, "[93 fa 96]")) << screenText(p_.emulator);
    expectExitStatus(0);
}

TEST_F(EditorPty, InterruptEndsTheProcessWithTheModesRestored) {
    struct Case {
        std::vector<std::string> args;
        const char* firstRow;
        const char* typed;
        int signal;
    };
    const Case cases[] = {
        // Ctrl+C during a line, and during the key wait.
        {.args = {"line", "1"}, .firstRow = "?", .typed = "ab\x03", .signal = SIGINT},
        {.args = {"wait"}, .firstRow = "wait", .typed = "\x03", .signal = SIGINT},
        // Ctrl+\ stands in for Ctrl+Break.
        {.args = {"line", "1"}, .firstRow = "?", .typed = "ab\x1c", .signal = SIGQUIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        PtyProcess p;
        std::vector<std::string> argv = {PELLITH_EDITOR_PROBE};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ASSERT_TRUE(startInPty(p, argv));
        ASSERT_TRUE(waitForRow(p, 1, c.firstRow)) << screenText(p.emulator);
        std::string before = termiosNow(p);
        EXPECT_NE(before, p.termiosAtStart);  // raw mode is on
        typeBytes(p, c.typed);
        ASSERT_TRUE(waitForExit(p)) << screenText(p.emulator);
        EXPECT_TRUE(WIFSIGNALED(p.status)) << p.status;
        EXPECT_EQ(WTERMSIG(p.status), c.signal);
        EXPECT_EQ(termiosNow(p), p.termiosAtStart);
        EXPECT_TRUE(autowrapOn(p));
    }
}

// Ctrl+Z, the shell writes, then fg: raw mode comes back, and the prompt and
// the half-typed line are drawn again below the shell's text, with the
// cursor where it was in the line.
TEST_F(EditorPty, SuspendDuringALineThenGoOnTypingBelowTheShellsText) {
    start({"line", "1"}, "?");
    typeAndSee("abc\x1b[D\x1b[D", 1, "?abc");
    suspendAndResume("\r\n[1]+ Stopped\r\n$ fg\r\n");
    ASSERT_TRUE(waitForRow(p_, 4, "?abc")) << screenText(p_.emulator);
    EXPECT_TRUE(waitForCursor(p_, {4, 3})) << screenText(p_.emulator);
    typeAndSee("X", 4, "?aXbc");
    EXPECT_EQ(rowText(p_.emulator, 2), "[1]+ Stopped");
    EXPECT_EQ(rowText(p_.emulator, 3), "$ fg");

    // A shell that leaves its cursor within a row: the line goes below it.
    suspendAndResume("\r\n$ ");
    ASSERT_TRUE(waitForRow(p_, 6, "?aXbc")) << screenText(p_.emulator);
    typeAndSee("\x1b[HY", 6, "?YaXbc");
    EXPECT_EQ(rowText(p_.emulator, 5), "$");
    typeBytes(p_, "\r");
    ASSERT_TRUE(waitForRow(p_, 7, "[59 61 58 62 63]")) << screenText(p_.emulator);
    expectExitStatus(0);
}

// In a 40 x 10 window a line of 120 bytes; the window shrinks to 15 x 5,
// Home, a byte typed; it grows to 60 x 12, End, Left, a byte typed. After
// each resize the line stands at the new width from the prompt's first cell
// (row 1, column 1 once that has left the screen), and no old row is left.
TEST_F(EditorPty, AResizeDrawsTheLineAgainAtTheNewWidth) {
    PtyOptions options;
    options.rows = 10;
    options.columns = 40;
    ASSERT_TRUE(startInPty(p_, {PELLITH_EDITOR_PROBE, "line", "1"}, options));
    ASSERT_TRUE(waitForRow(p_, 1, "?")) << screenText(p_.emulator);
    std::string line;
    for (int i = 0; i < 120; ++i) line += static_cast<char>('a' + i % 26);
    // The screen's rows hold "?" and the line, `width` cells a row, from cell
    // `from` of that text on, and then nothing.
    auto expectRows = [&](std::size_t from, int width, int rows, Cursor cursor) {
        const std::string text = "?" + line;
        std::vector<std::string> want;
        for (std::size_t at = from; want.size() < static_cast<std::size_t>(rows); at += width)
            want.push_back(at < text.size() ? text.substr(at, width) : "");
        for (int r = 1; r <= rows; ++r)
            ASSERT_TRUE(waitForRow(p_, r, want[r - 1])) << "row " << r << " of\n"
                                                        << screenText(p_.emulator);
        ASSERT_TRUE(waitForCursor(p_, cursor))
            << cursorOf(p_.emulator).row << "," << cursorOf(p_.emulator).column << " on\n"
            << screenText(p_.emulator);
        for (int r = 1; r <= rows; ++r)  // all of them at once, now that it has settled
            EXPECT_EQ(rowText(p_.emulator, r), want[r - 1]) << "row " << r;
    };
    typeBytes(p_, line);
    ASSERT_NO_FATAL_FAILURE(expectRows(0, 40, 10, {4, 2}));

    resizePty(p_, 5, 15);  // 121 cells: the first four rows leave the top
    ASSERT_NO_FATAL_FAILURE(expectRows(60, 15, 5, {5, 2}));
    typeBytes(p_, "\x1b[H<");  // its cell is above the screen: the cursor waits on row 1
    line.insert(0, "<");
    ASSERT_NO_FATAL_FAILURE(expectRows(60, 15, 5, {1, 1}));

    resizePty(p_, 12, 60);
    ASSERT_NO_FATAL_FAILURE(expectRows(0, 60, 12, {1, 3}));
    typeBytes(p_, "\x1b[F\x1b[D>");
    line.insert(line.size() - 1, ">");
    ASSERT_NO_FATAL_FAILURE(expectRows(0, 60, 12, {3, 3}));
    typeBytes(p_, "\r");
    ASSERT_TRUE(waitForScreenContaining(p_, "[3c 61 62")) << screenText(p_.emulator);
    expectExitStatus(0);
}

// Terminals keep different rows in a resize; the line is drawn again on the
// row its prompt now stands on in this one, and nothing else moves. A key
// typed after the resize shows that the program has followed it.
TEST_F(EditorPty, AResizeFollowsTheRowsTheTerminalKept) {
    const std::string line(60, 'x');
    struct Case {
        const char* name;
        int rows;
        std::string before;  // the prompt stands on the row after it
        std::string typed;
        Cursor typedCursor;
        int newRows;
        std::vector<std::string> screen;  // after the resize and a "!"
        Cursor cursor;
    };
    const Case cases[] = {
        // As xterm does, rows come back from the scrollback at the top.
        {.name = "TallerWithRowsFromTheScrollback",
         .rows = 6,
         .before = "l1\r\nl2\r\nl3\r\nl4\r\nl5\r\nl6\r\nl7\r\nl8\r\n",
         .typed = "abc",
         .typedCursor = {6, 5},
         .newRows = 10,
         .screen = {"l1", "l2", "l3", "l4", "l5", "l6", "l7", "l8", "?abc!", ""},
         .cursor = {9, 6}},
        // The line's second row is below the cursor and stays; a row leaves
        // at the top.
        {.name = "ShorterKeepingTheRowsBelow",
         .rows = 10,
         .before = "$ one\r\n$ two\r\n$ three\r\n",
         .typed = line + "\x1b[H",
         .typedCursor = {4, 2},
         .newRows = 4,
         .screen = {"$ two", "$ three", "?!" + line.substr(0, 38), line.substr(38)},
         .cursor = {3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyProcess p;
        PtyOptions options;
        options.rows = c.rows;
        options.columns = 40;
        options.before = c.before;
        ASSERT_TRUE(startInPty(p, {PELLITH_EDITOR_PROBE, "line", "1"}, options));
        ASSERT_TRUE(waitForCursor(p, {c.typedCursor.row, 2})) << screenText(p.emulator);
        typeBytes(p, c.typed);
        ASSERT_TRUE(waitForOutput(p, c.typed.substr(0, 3)));
        ASSERT_TRUE(waitForCursor(p, c.typedCursor)) << screenText(p.emulator);
        resizePty(p, c.newRows, 40);
        typeBytes(p, "!");
        ASSERT_TRUE(waitForCursor(p, c.cursor)) << screenText(p.emulator);
        for (int r = 1; r <= c.newRows; ++r)
            ASSERT_TRUE(waitForRow(p, r, c.screen[static_cast<std::size_t>(r - 1)]))
                << "row " << r << " of\n"
                << screenText(p.emulator);
    }
}

// The prompt stood past the new right edge: the resize cut its row short, so
// the line goes on the next row (here below the bottom one: the screen
// scrolls).
TEST_F(EditorPty, APromptWhoseRowTheResizeCutsShortGoesToTheNextRow) {
    PtyOptions options;
    options.rows = 5;
    options.columns = 40;
    options.before = "\x1b[5;30H";
    ASSERT_TRUE(startInPty(p_, {PELLITH_EDITOR_PROBE, "number"}, options));
    ASSERT_TRUE(waitForCursor(p_, {5, 32})) << screenText(p_.emulator);
    typeAndSee("abc", 5, std::string(29, ' ') + "? abc");
    resizePty(p_, 5, 20);
    ASSERT_TRUE(waitForRow(p_, 5, "? abc")) << screenText(p_.emulator);
    EXPECT_TRUE(waitForCursor(p_, {5, 6}));
    EXPECT_EQ(rowText(p_.emulator, 4), "");
    typeAndSee("\x1b[Dd", 5, "? abdc");
    typeBytes(p_, "\r");
    ASSERT_TRUE(waitForRow(p_, 5, "? abdc<abdc>")) << screenText(p_.emulator);
    expectExitStatus(0);
}

// Nothing can be typed into a terminal that has gone: the key wait and the
// line end with the process, by SIGHUP, as a hang-up signal ends them while
// the terminal is still there (restored then).
TEST_F(EditorPty, HangUpEndsTheKeyWaitAndTheLineBySighup) {
    for (bool terminalGoes : {true, false}) {
        for (const char* mode : {"wait", "line"}) {
            SCOPED_TRACE(std::string(mode) + (terminalGoes ? ", the terminal goes" : ", a signal"));
            PtyProcess p;
            ASSERT_TRUE(startInPty(p, {PELLITH_EDITOR_PROBE, mode}));
            ASSERT_TRUE(waitForRow(p, 1, mode == std::string("wait") ? "wait" : "?"));
            if (terminalGoes) {
                hangUp(p);
                ASSERT_TRUE(waitForExit(p));
                EXPECT_TRUE(WIFSIGNALED(p.status) && WTERMSIG(p.status) == SIGHUP) << p.status;
            } else {
                sendSignal(p, SIGHUP);
                expectKilledBy(p, SIGHUP);
            }
        }
    }
}

TEST_F(EditorPty, KeyWaitEndsOnAnyKey) {
    struct Case {
        const char* typed;
        const char* shown;  // name, byte, modifier
    };
    const Case cases[] = {
        {"k", "key 0 107 0"},
        {"\x1b[1;5A", "key 1 0 2"},  // Ctrl+Up
        {"\x1b[24~", "key 22 0 0"},  // F12
        {"\x1b", "key 0 27 0"},      // a lone Esc
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        PtyProcess p;
        ASSERT_TRUE(startInPty(p, {PELLITH_EDITOR_PROBE, "wait"}));
        ASSERT_TRUE(waitForRow(p, 1, "wait"));
        typeBytes(p, c.typed);
        ASSERT_TRUE(waitForRow(p, 2, c.shown)) << screenText(p.emulator);
        ASSERT_TRUE(waitForExit(p));
        EXPECT_TRUE(WIFEXITED(p.status) && WEXITSTATUS(p.status) == 0) << p.status;
    }
}

TEST_F(EditorPty, KeysTypedAheadAreKept) {
    // Typed while the program is not reading: the key wait takes it at once.
    start({"wait", "300"}, "wait");
    typeBytes(p_, "k");
    ASSERT_TRUE(waitForRow(p_, 2, "key 0 107 0")) << screenText(p_.emulator);
    expectExitStatus(0);

    // Typed past the end of a line: the rest waits for the next prompt.
    PtyProcess p;
    ASSERT_TRUE(startInPty(p, {PELLITH_EDITOR_PROBE, "line", "2"}));
    ASSERT_TRUE(waitForRow(p, 1, "?"));
    typeBytes(p, "one\rtwo\r");
    ASSERT_TRUE(waitForRow(p, 4, "[74 77 6f]")) << screenText(p.emulator);
    EXPECT_EQ(rowText(p.emulator, 1), "?one");
    EXPECT_EQ(rowText(p.emulator, 2), "[6f 6e 65]");
    EXPECT_EQ(rowText(p.emulator, 3), "?two");
}

}  // namespace
}  // namespace pellith::pty
