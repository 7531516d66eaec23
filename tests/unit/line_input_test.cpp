// The prompted line input and its editor on the screen model, with the keys
// scripted through the KeyQueue.
#include <gtest/gtest.h>

#include <string>

#include "console/input_mode.h"
#include "console/input_source.h"
#include "console/keys.h"
#include "console/line_input.h"
#include "console/output.h"
#include "tests/support/console_fixture.h"

namespace pellith::console {
namespace {

class EditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        harness::clearKeys();
        useInputMode(InputMode::QueuedKeys);
        screen(10, 4);
    }
    void TearDown() override { harness::clearKeys(); }

    void screen(int width, int height, int row = 1, int column = 1) {
        harness::attachScreen(width, height, row, column, nullptr);
    }
    static void type(std::string_view bytes) {
        for (char c : bytes) queueKey(byteKey(static_cast<uint8_t>(c)));
    }
    static void press(KeyName name, int times = 1, KeyModifier m = KeyModifier::None) {
        for (int i = 0; i < times; ++i) queueKey(namedKey(name, m));
    }
    // Ends the scripted keys with Enter and runs the editor on them.
    static std::string edit() {
        queueKey(byteKey(13));
        return editLine();
    }
    // A row of the screen without its trailing blanks.
    static std::string row(int r) {
        std::string s = harness::screenRow(r);
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
    static void expectCursor(int row, int column) {
        ScreenPosition p = cursorPosition();
        EXPECT_EQ(p.row, row);
        EXPECT_EQ(p.column, column);
    }
};

TEST_F(EditorTest, FileNamePromptThenTheNextOutputOnANewLine) {
    type("abc\r");
    readPromptedLine("?", AfterPrompt::Nothing, AfterLine::LineEnd);
    EXPECT_EQ(inputSource().kind, InputSource::Kind::Line);
    EXPECT_EQ(inputSource().line, "abc");
    EXPECT_EQ(row(1), "?abc");
    expectCursor(2, 1);
}

TEST_F(EditorTest, NumberPromptLeavesTheCursorAfterTheText) {
    type("12\r");
    readPromptedLine("", AfterPrompt::QuestionMark, AfterLine::Nothing);
    EXPECT_EQ(inputSource().line, "12");
    writeText("x");
    EXPECT_EQ(row(1), "? 12x");
}

TEST_F(EditorTest, EnterOnAnEmptyLineAndCtrlJ) {
    EXPECT_EQ(edit(), "");
    expectCursor(1, 1);
    type("ab\n");
    EXPECT_EQ(editLine(), "ab");
}

TEST_F(EditorTest, InsertInTheMiddleMovesTheTail) {
    type("ac");
    press(KeyName::Left);
    type("b");
    EXPECT_EQ(edit(), "abc");
    EXPECT_EQ(row(1), "abc");
    expectCursor(1, 4);  // Enter leaves the cursor after the last byte
}

TEST_F(EditorTest, EnterInTheMiddleReturnsTheWholeLine) {
    type("abcdef");
    press(KeyName::Left, 4);
    EXPECT_EQ(edit(), "abcdef");
    expectCursor(1, 7);
}

TEST_F(EditorTest, BackspaceAndDelete) {
    // Each case types "abcd", presses Left `lefts` times, then the key.
    enum class Press { Backspace, Delete };
    struct Case {
        const char* what;
        int lefts;
        Press press = Press::Backspace;
        const char* line;
        int column;  // of the cursor before Enter
        int tones = 0;
    };
    const Case cases[] = {
        {.what = "Backspace in the middle", .lefts = 2, .line = "acd", .column = 2},
        {.what = "Backspace at the end", .lefts = 0, .line = "abc", .column = 4},
        {.what = "Backspace at the start", .lefts = 4, .line = "abcd", .column = 1},
        {.what = "Delete in the middle",
         .lefts = 2,
         .press = Press::Delete,
         .line = "abd",
         .column = 3},
        {.what = "Delete at the start",
         .lefts = 4,
         .press = Press::Delete,
         .line = "bcd",
         .column = 1},
        {.what = "Delete at the end",
         .lefts = 0,
         .press = Press::Delete,
         .line = "abcd",
         .column = 5,
         .tones = 1},
    };
    for (const Case& c : cases) {
        // Once as it stands (the freed cell is blank again), once with a
        // marker typed where the cursor was left.
        for (bool marker : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (marker ? ", marked" : ""));
            screen(10, 4);
            int tonesBefore = harness::tones();
            type("abcd");
            press(KeyName::Left, c.lefts);
            if (c.press == Press::Backspace)
                type("\b");
            else
                press(KeyName::Delete);
            std::string expected = c.line;
            if (marker) {
                type("|");
                expected.insert(static_cast<std::size_t>(c.column - 1), "|");
            }
            EXPECT_EQ(edit(), expected);
            EXPECT_EQ(row(1), expected);
            EXPECT_EQ(harness::tones() - tonesBefore, c.tones);
        }
    }
}

TEST_F(EditorTest, LeftAtTheStartAndRightAtTheEndAreSilent) {
    int tonesBefore = harness::tones();
    type("ab");
    press(KeyName::Right);
    press(KeyName::Left, 3);
    type("<");
    EXPECT_EQ(edit(), "<ab");
    EXPECT_EQ(harness::tones(), tonesBefore);
}

TEST_F(EditorTest, TabStopsCountBytesNotColumns) {
    struct Case {
        const char* typed;
        std::size_t blanks;
    };
    for (const Case& c : {Case{"", 8}, Case{"abcde", 3}, Case{"abcdefgh", 8}}) {
        SCOPED_TRACE(c.typed);
        screen(40, 4);
        type(c.typed);
        type("\t|\r");
        // The prompt shifts the columns, not the stops.
        readPromptedLine("?", AfterPrompt::Nothing, AfterLine::Nothing);
        std::string expected = std::string(c.typed) + std::string(c.blanks, ' ') + "|";
        EXPECT_EQ(inputSource().line, expected);
        EXPECT_EQ(row(1), "?" + expected);
    }
}

TEST_F(EditorTest, EscBlanksTheLine) {
    type("abc");
    press(KeyName::Left);
    type("\x1b");
    type("x");
    EXPECT_EQ(edit(), "x");
    EXPECT_EQ(row(1), "x");
    expectCursor(1, 2);

    screen(10, 4, 2, 3);
    type("\x1b");  // on an empty line: nothing changes
    EXPECT_EQ(edit(), "");
    expectCursor(2, 3);
}

TEST_F(EditorTest, HomeAndEndAloneOrWithShift) {
    type("abc");
    press(KeyName::Home);
    type("<");
    press(KeyName::End);
    type(">");
    press(KeyName::Home, 1, KeyModifier::Shift);
    type("[");
    EXPECT_EQ(edit(), "[<abc>");
    EXPECT_EQ(row(1), "[<abc>");
}

TEST_F(EditorTest, KeysWithoutUseChangeNothing) {
    type("ab");
    press(KeyName::Home, 1, KeyModifier::Ctrl);
    press(KeyName::Left, 1, KeyModifier::Alt);
    press(KeyName::Delete, 1, KeyModifier::Ctrl);
    press(KeyName::Insert);
    press(KeyName::PageUp);
    press(KeyName::F1);
    queueKey(Key{KeyName::AltTyping, 'q', KeyModifier::Alt});
    queueKey(namedKey(KeyName::F4, KeyModifier::Alt));
    type("\x01\x07\x0b\x0c\x1a\x1c\x1f");
    type("c");
    int tonesBefore = harness::tones();
    EXPECT_EQ(edit(), "abc");
    EXPECT_EQ(row(1), "abc");
    EXPECT_EQ(harness::tones(), tonesBefore);
}

TEST_F(EditorTest, UpAndDownMoveOneRowWithinTheLine) {
    // 25 bytes on a 10-column screen: rows 1 to 3, the cursor after the last.
    type("0123456789abcdefghijklmno");
    press(KeyName::Up);
    type("A");  // at 15
    press(KeyName::Up, 3);
    type("B");  // at 6: the second and third Up would have left the line
    press(KeyName::Down);
    type("C");  // at 17
    press(KeyName::Down, 2);
    type("D");  // at 28: the second Down would have left the line
    EXPECT_EQ(edit(), "012345B6789abcdeACfghijklmnoD");
    EXPECT_EQ(row(1), "012345B678");
    EXPECT_EQ(row(2), "9abcdeACfg");
    EXPECT_EQ(row(3), "hijklmnoD");
    expectCursor(3, 10);
}

TEST_F(EditorTest, MovesFollowTheRows) {
    type("0123456789ab");
    press(KeyName::Left, 3);  // the third from row 2, column 1 to row 1, column 10
    type("|");
    EXPECT_EQ(edit(), "012345678|9ab");
    EXPECT_EQ(row(1), "012345678|");
    EXPECT_EQ(row(2), "9ab");
}

TEST_F(EditorTest, AppendingPastTheBottomRowScrolls) {
    screen(10, 3, 3, 1);
    type("0123456789");
    EXPECT_EQ(edit(), "0123456789");
    EXPECT_EQ(row(2), "0123456789");
    EXPECT_EQ(row(3), "");
    expectCursor(3, 1);

    // Left from column 1 of the bottom row reaches the row above.
    screen(10, 3, 3, 1);
    type("0123456789k");
    press(KeyName::Left, 2);
    type("|");
    EXPECT_EQ(edit(), "012345678|9k");
    EXPECT_EQ(row(2), "012345678|");
    EXPECT_EQ(row(3), "9k");
    expectCursor(3, 3);

    // An insert that fills the bottom row does not scroll; End then steps past
    // the row with a line end.
    screen(10, 3, 2, 1);
    writeText("top");
    writeNewline();
    type("012345678");
    press(KeyName::Home);
    type("X");
    press(KeyName::End);
    type("!");
    EXPECT_EQ(edit(), "X012345678!");
    EXPECT_EQ(row(1), "top");  // one scroll in all
    EXPECT_EQ(row(2), "X012345678");
    EXPECT_EQ(row(3), "!");
    expectCursor(3, 2);
}

TEST_F(EditorTest, FirstByteAfterAPromptInTheLastCellTakesThatCell) {
    screen(10, 3, 3, 1);
    type("x\r");
    readPromptedLine("012345678?", AfterPrompt::Nothing, AfterLine::Nothing);
    EXPECT_EQ(inputSource().line, "x");
    EXPECT_EQ(row(2), "012345678x");
    EXPECT_EQ(row(3), "");
    expectCursor(3, 1);
}

TEST_F(EditorTest, InsertThatScrollsPutsTheCursorAfterTheNewBytes) {
    screen(10, 2, 2, 1);
    type("abcdefghi");
    press(KeyName::Home);
    type("XY");  // the second insert pushes "i" below the screen
    type("|");
    EXPECT_EQ(edit(), "XY|abcdefghi");
    EXPECT_EQ(row(1), "XY|abcdefg");
    EXPECT_EQ(row(2), "hi");
    expectCursor(2, 3);
}

TEST_F(EditorTest, LineWhoseStartHasScrolledOffTheTop) {
    screen(10, 3, 1, 1);
    std::string typed;
    for (int i = 0; i < 35; ++i) typed += static_cast<char>('A' + i % 26);
    type(typed);
    press(KeyName::Home);  // the cursor shows on row 1, column 1
    type("*");
    press(KeyName::Right, 2);
    type("+");
    std::string line = edit();
    EXPECT_EQ(line, "*AB+" + typed.substr(2));
    // Its first ten bytes are above the screen.
    EXPECT_EQ(row(1), line.substr(10, 10));
    EXPECT_EQ(row(2), line.substr(20, 10));
    EXPECT_EQ(row(3), line.substr(30));
    expectCursor(3, 8);
}

TEST_F(EditorTest, ThreeHundredByteLine) {
    screen(80, 25, 25, 1);
    std::string typed;
    for (int i = 0; i < 300; ++i) typed += static_cast<char>('!' + i % 90);
    type(typed);
    EXPECT_EQ(edit(), typed);
    EXPECT_EQ(row(22), typed.substr(0, 80));
    EXPECT_EQ(row(25), typed.substr(240));
    expectCursor(25, 61);
}

TEST_F(EditorTest, DoubleByteCharacterAndOneBackspace) {
    type("\x82\xa0");  // あ in code page 932
    EXPECT_EQ(edit(), "\x82\xa0");
    type("a\x82\xa0\b");
    EXPECT_EQ(edit(), "a\x82");
}

TEST(PromptedLineRedirected, WritesNothingAndReadsTheStream) {
    static std::string out;
    harness::attachStream(&out);
    useInputMode(InputMode::Stream);
    harness::clearKeys();
    queueKey(byteKey('z'));  // a queued key is not taken
    readPromptedLine("?", AfterPrompt::QuestionMark, AfterLine::LineEnd);
    flushOutput();
    EXPECT_EQ(out, "");
    EXPECT_EQ(inputSource().kind, InputSource::Kind::Stream);
    EXPECT_TRUE(keyAvailable());
    harness::clearKeys();
}

}  // namespace
}  // namespace pellith::console
