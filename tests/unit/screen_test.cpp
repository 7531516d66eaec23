// The screen model's write rules, and the display that draws it, checked
// without a terminal: the bytes sent to the terminal are fed to libvterm and
// its screen is compared with the model's cells.
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <random>
#include <string>
#include <vector>

#include "console/output.h"
#include "console/output_state.h"
#include "platform/cp932.h"
#include "platform/tty.h"
#include "platform/vt/sequences.h"
#include "tests/support/case_name.h"
#include "tests/support/console_fixture.h"
#include "tests/support/pty_harness.h"

namespace pellith::console {
namespace {

using pty::Cursor;

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

void appendUtf8(std::string& out, char32_t cp) {
    std::mbstate_t state{};
    char bytes[8];
    std::size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(cp), &state);
    out.append(bytes, n);
}

// What a row of cells should look like on a UTF-8 terminal, read from
// scratch: the rules of the display, written out plainly.
std::string expectedRowText(const std::string& cells, bool carry, bool& endsWithLead) {
    std::string text;
    const std::size_t width = cells.size();
    endsWithLead = false;
    std::size_t c = 0;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(cells[i]); };
    if (carry && platform::isCp932TrailByte(byte(0))) {
        appendUtf8(text, 0xFFFD);
        c = 1;
    }
    while (c < width) {
        const unsigned char b = byte(c);
        if (c + 1 < width && platform::isCp932LeadByte(b) &&
            platform::isCp932TrailByte(byte(c + 1))) {
            char32_t cp = platform::cp932PairCodePoint(b, byte(c + 1));
            if (cp == 0 || (cp >= 0xE000 && cp <= 0xF8FF)) {
                appendUtf8(text, 0xFFFD);
                appendUtf8(text, 0xFFFD);
            } else {
                appendUtf8(text, cp);
                if (::wcwidth(static_cast<wchar_t>(cp)) != 2) text += ' ';
            }
            c += 2;
            continue;
        }
        if (b < 0x20)
            appendUtf8(text, 0x2400 + b);
        else if (b == 0x7F)
            appendUtf8(text, 0x2421);
        else if (char32_t cp = platform::cp932ByteCodePoint(b))
            appendUtf8(text, cp);
        else
            appendUtf8(text, 0xFFFD);
        if (c + 1 == width) endsWithLead = platform::isCp932LeadByte(b);
        ++c;
    }
    return trimmed(text);
}

class ScreenTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { std::setlocale(LC_ALL, "C.UTF-8"); }

    void attach(int width, int height, int row, int column) {
        width_ = width;
        height_ = height;
        sent_.clear();
        harness::attachScreen(width, height, row, column, &sent_);
        pty::startEmulator(terminal_, height, width);
        std::string cup;
        platform::vt::appendCursorTo(cup, row, column);
        pty::feedEmulator(terminal_, cup);
    }

    std::string row(int r) { return trimmed(harness::screenRow(r)); }
    Cursor cursor() {
        ScreenPosition p = cursorPosition();
        return {p.row, p.column};
    }

    // Sends what is pending to the emulator.
    void sync() {
        flushOutput();
        pty::feedEmulator(terminal_, sent_);
        sent_.clear();
    }
    // Sends what the output buffer holds, as its timer does while a program
    // computes; the terminal's cursor must then be on the cursor's cell.
    void expectBufferEndsOnTheCursor() {
        platform::flushBufferedOutput();
        pty::feedEmulator(terminal_, sent_);
        sent_.clear();
        EXPECT_EQ(pty::cursorOf(terminal_), cursor()) << "after the buffer alone";
    }

    // The emulator shows what the model holds, and its cursor is the model's.
    void expectTerminalShowsModel() {
        sync();
        bool carry = false;
        for (int r = 1; r <= height_; ++r) {
            bool ends = false;
            EXPECT_EQ(pty::rowText(terminal_, r),
                      expectedRowText(harness::screenRow(r), carry, ends))
                << "row " << r << " of\n"
                << pty::screenText(terminal_);
            carry = ends;
        }
        EXPECT_EQ(pty::cursorOf(terminal_), cursor());
    }

    int width_ = 0;
    int height_ = 0;
    std::string sent_;
    pty::Emulator terminal_;
};

// ---- the write rules ---------------------------------------------------------

struct WriteCase {
    const char* name;
    int width, height;
    Cursor start = {1, 1};               // the cursor before the writes
    std::vector<std::string> writes;     // each one write
    std::vector<std::string> rows = {};  // expected rows from row 1, trailing blanks aside
    Cursor cursor;                       // the cursor after them
    bool wrapPending = false;
};
void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteRules : public ScreenTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteRules, LeaveTheScreenAndCursorAsTheRulesSay) {
    const WriteCase& c = GetParam();
    attach(c.width, c.height, c.start.row, c.start.column);
    for (const std::string& w : c.writes) writeText(w);
    for (std::size_t r = 0; r < c.rows.size(); ++r)
        EXPECT_EQ(row(static_cast<int>(r) + 1), c.rows[r]) << "row " << r + 1;
    EXPECT_EQ(cursor(), c.cursor);
    EXPECT_EQ(harness::wrapPending(), c.wrapPending);
    expectTerminalShowsModel();
}

const WriteCase kWriteCases[] = {
    {.name = "TabFromColumn1",
     .width = 20,
     .height = 3,
     .writes = {"\tX"},
     .rows = {"        X"},
     .cursor = {1, 10}},
    {.name = "TabFromColumn8",
     .width = 20,
     .height = 3,
     .writes = {"1234567\tX"},
     .rows = {"1234567 X"},
     .cursor = {1, 10}},
    {.name = "TabFromColumn9",
     .width = 20,
     .height = 3,
     .writes = {"12345678\tX"},
     .rows = {"12345678        X"},
     .cursor = {1, 18}},
    {.name = "TabBlanksGoOnInTheNextRow",
     .width = 10,
     .height = 3,
     .writes = {"123456789\tX"},
     .rows = {"123456789", "      X"},
     .cursor = {2, 8}},
    {.name = "TabFillingTheBottomRowDefersTheWrap",
     .width = 8,
     .height = 2,
     .start = {2, 1},
     .writes = {"1234567\t"},
     .rows = {"", "1234567"},
     .cursor = {2, 8},
     .wrapPending = true},
    {.name = "BackspaceMovesLeftAndErasesNothing",
     .width = 20,
     .height = 3,
     .writes = {"abcde\b\bX"},
     .rows = {"abcXe"},
     .cursor = {1, 5}},
    {.name = "BackspaceInColumn1DoesNothing",
     .width = 20,
     .height = 3,
     .start = {2, 1},
     .writes = {"\bX"},
     .rows = {"", "X"},
     .cursor = {2, 2}},
    {.name = "BackspaceNeverGoesToTheRowAbove",
     .width = 5,
     .height = 3,
     .writes = {"abcde", "\b\bX"},
     .rows = {"abcde", "X"},
     .cursor = {2, 2}},
    {.name = "LineFeedGoesToColumn1OfTheNextRow",
     .width = 20,
     .height = 5,
     .start = {3, 10},
     .writes = {"\n"},
     .cursor = {4, 1}},
    {.name = "CarriageReturnStaysOnTheRow",
     .width = 20,
     .height = 5,
     .start = {3, 10},
     .writes = {"\r"},
     .cursor = {3, 1}},
    {.name = "LineEndOnTheBottomRowScrolls",
     .width = 10,
     .height = 3,
     .writes = {"top\r\nmid\r\nbot", "\r\n"},
     .rows = {"mid", "bot", ""},
     .cursor = {3, 1}},
    {.name = "SeveralLineFeedsAtTheBottomScrollAtOnce",
     .width = 10,
     .height = 4,
     .start = {4, 1},
     .writes = {"x\n\n\nY"},
     .rows = {"x", "", "", "Y"},
     .cursor = {4, 2}},
    {.name = "FormFeedFillsOneCell",
     .width = 10,
     .height = 3,
     .writes = {"a\x0c"
                "b"},
     .rows = {"a\x0c"
              "b"},
     .cursor = {1, 4}},
    {.name = "WidthBytesOnRow2EndOnRow3",
     .width = 5,
     .height = 5,
     .start = {2, 1},
     .writes = {"abcde"},
     .rows = {"", "abcde", ""},
     .cursor = {3, 1}},
    {.name = "WidthBytesOnRow2ThenLineEndLeaveRow3Empty",
     .width = 5,
     .height = 5,
     .start = {2, 1},
     .writes = {"abcde", "\r\n"},
     .rows = {"", "abcde", "", ""},
     .cursor = {4, 1}},
    {.name = "WidthBytesOnTheBottomRowDeferTheWrap",
     .width = 5,
     .height = 3,
     .start = {3, 1},
     .writes = {"abcde"},
     .rows = {"", "", "abcde"},
     .cursor = {3, 5},
     .wrapPending = true},
    {.name = "ALoneCarriageReturnCarriesOutThePendingWrap",
     .width = 5,
     .height = 3,
     .start = {3, 1},
     .writes = {"abcde", "\r"},
     .rows = {"", "abcde", ""},
     .cursor = {3, 1}},
    {.name = "AFullBottomRowThenALineEndScrollsTwice",
     .width = 5,
     .height = 3,
     .start = {3, 1},
     .writes = {"abcde", "\r\n"},
     .rows = {"abcde", "", ""},
     .cursor = {3, 1}},
    {.name = "AWrapAtTheBottomScrollsWhenTheNextByteComes",
     .width = 5,
     .height = 3,
     .start = {3, 1},
     .writes = {"abcdef"},
     .rows = {"", "abcde", "f"},
     .cursor = {3, 2}},
    {.name = "AFullBottomRowAndALineFeedInOneWriteScrollTwice",
     .width = 5,
     .height = 3,
     .start = {3, 1},
     .writes = {"abcde\n"},
     .rows = {"abcde", "", ""},
     .cursor = {3, 1}},
    {.name = "DoubleByteCharacterAcrossTheRightEdge",
     .width = 5,
     .height = 3,
     .writes = {"abcd\x83\x4c"},
     .rows = {"abcd\x83", "\x4c"},
     .cursor = {2, 2}},
    {.name = "ANulByteFillsOneCell",
     .width = 10,
     .height = 3,
     .writes = {std::string("a\0b", 3)},
     .rows = {std::string("a\0b", 3)},
     .cursor = {1, 4}},
    {.name = "AOneByOneScreen",
     .width = 1,
     .height = 1,
     .writes = {"ab"},
     .rows = {"b"},
     .cursor = {1, 1},
     .wrapPending = true},
};

INSTANTIATE_TEST_SUITE_P(Screen, WriteRules, ::testing::ValuesIn(kWriteCases), CaseName());

TEST_F(ScreenTest, BelSoundsTheToneAndNeitherWritesNorMoves) {
    attach(10, 3, 2, 4);
    writeText("\a");
    EXPECT_EQ(harness::tones(), 1);
    EXPECT_EQ(cursor(), (Cursor{2, 4}));
    EXPECT_EQ(row(2), "");
    writeText("a\ab");
    EXPECT_EQ(harness::tones(), 2);
    EXPECT_EQ(row(2), "   ab");
    expectTerminalShowsModel();
}

TEST_F(ScreenTest, AnEmptyTextWritesNothingAndKeepsThePendingWrap) {
    attach(3, 2, 2, 1);
    writeText("abc");
    ASSERT_TRUE(harness::wrapPending());
    writeText("");
    writeEachByte("");
    EXPECT_TRUE(harness::wrapPending());
    EXPECT_EQ(row(1), "");
}

TEST_F(ScreenTest, MovingTheCursorCancelsAPendingWrapWithoutScrolling) {
    attach(5, 3, 3, 1);
    writeText("abcde");
    ASSERT_TRUE(harness::wrapPending());
    moveCursor(0, 0);
    EXPECT_FALSE(harness::wrapPending());
    EXPECT_EQ(cursor(), (Cursor{3, 5}));
    writeText("X");  // into the last cell of the bottom row
    EXPECT_EQ(row(3), "abcdX");
    EXPECT_EQ(row(2), "");
    EXPECT_TRUE(harness::wrapPending());
    expectTerminalShowsModel();
}

TEST_F(ScreenTest, APositionOffTheScreenIsRefusedButStillCancelsTheWrap) {
    attach(5, 3, 3, 1);
    writeText("abcde");
    for (auto [r, c] : {std::pair{4, 1}, {1, 6}, {-1, 0}, {0, -2}}) {
        moveCursor(r, c);
        EXPECT_EQ(cursor(), (Cursor{3, 5})) << r << "," << c;
        EXPECT_FALSE(harness::wrapPending());
    }
    moveCursor(2, 0);
    EXPECT_EQ(cursor(), (Cursor{2, 5}));
    moveCursor(0, 1);
    EXPECT_EQ(cursor(), (Cursor{2, 1}));
}

TEST_F(ScreenTest, ClearingWhileAWrapIsPendingScrollsNothing) {
    attach(5, 3, 1, 1);
    writeText("top\r\n\r\nabcde");
    ASSERT_TRUE(harness::wrapPending());
    clearScreen();
    EXPECT_FALSE(harness::wrapPending());
    EXPECT_EQ(cursor(), (Cursor{1, 1}));
    writeText("new");
    EXPECT_EQ(row(1), "new");
    EXPECT_EQ(row(2), "");
    EXPECT_EQ(row(3), "");
    expectTerminalShowsModel();
    EXPECT_TRUE(terminal_.scrollback.empty());
}

TEST_F(ScreenTest, SettleWrapCarriesOutAPendingWrapOnly) {
    attach(5, 3, 3, 1);
    writeText("ab");
    settleWrap();
    EXPECT_EQ(cursor(), (Cursor{3, 3}));
    EXPECT_EQ(row(3), "ab");
    writeText("cde");
    settleWrap();
    EXPECT_FALSE(harness::wrapPending());
    EXPECT_EQ(cursor(), (Cursor{3, 1}));
    EXPECT_EQ(row(2), "abcde");
    EXPECT_EQ(row(3), "");
    expectTerminalShowsModel();
}

// One write of "ab\a" from the next-to-last cell defers the wrap after "b"
// (the BEL does not count); written byte by byte, the BEL is a write of its
// own, which first carries out the wrap.
TEST_F(ScreenTest, BelAtTheCornerDiffersBetweenOneWriteAndEachByte) {
    attach(5, 3, 3, 4);
    writeText("ab\a");
    EXPECT_TRUE(harness::wrapPending());
    EXPECT_EQ(cursor(), (Cursor{3, 5}));
    EXPECT_EQ(row(3), "   ab");
    EXPECT_EQ(harness::tones(), 1);
    expectTerminalShowsModel();

    attach(5, 3, 3, 4);
    writeEachByte("ab\a");
    EXPECT_FALSE(harness::wrapPending());
    EXPECT_EQ(cursor(), (Cursor{3, 1}));
    EXPECT_EQ(row(2), "   ab");
    EXPECT_EQ(row(3), "");
    EXPECT_EQ(harness::tones(), 1);
    expectTerminalShowsModel();
}

TEST_F(ScreenTest, NumbersAndOneByteTexts) {
    attach(20, 3, 1, 1);
    writeUnsigned(0);
    writeText(" ");
    writeUnsigned(65535);
    writeByte(256);
    writeByte(0x141);
    EXPECT_EQ(harness::screenRow(1).substr(0, 9), std::string("0 65535\0A", 9));
    EXPECT_EQ(cursor(), (Cursor{1, 10}));
    expectTerminalShowsModel();
}

// ---- drawing on the terminal -------------------------------------------------

TEST_F(ScreenTest, PlainTextCostsNoCursorPositioning) {
    attach(40, 5, 2, 3);
    writeEachByte("plain text, byte by byte");
    writeText(" and whole");
    flushOutput();
    EXPECT_EQ(sent_, "plain text, byte by byte and whole");
}

// The cursor goes to the next line by CR LF (output processing is off, so a
// LF keeps the column), back by CR or BS, down by LF; a move up, or down to
// elsewhere, takes CUP. The terminal's cursor ends where the model's is.
TEST_F(ScreenTest, MovesTheCursorByTheShortestSequence) {
    struct Case {
        const char* what;
        void (*act)();
        std::string sent;
    };
    const Case cases[] = {
        {"a line end", [] { writeText("ab"), writeNewline(), writeText("c"); }, "ab\r\nc"},
        {"CR", [] { writeText("ab"), flushOutput(), writeText("\rc"); }, "ab\rc"},
        {"BS", [] { writeText("ab"), flushOutput(), writeText("\bc"); }, "ab\bc"},
        {"down", [] { writeText("ab"), flushOutput(), moveCursor(2, 0), writeText("c"); }, "ab\nc"},
        {"up", [] { writeNewline(), flushOutput(), moveCursor(1, 0), writeText("c"); },
         "\n\x1b[1;1Hc"},
        {"two down", [] { moveCursor(3, 0), writeText("c"); }, "\x1b[3;1Hc"},
        {"off the bottom", [] { moveCursor(4, 0), flushOutput(), writeNewline(); }, "\x1b[4;1H\n"},
    };
    for (const Case& c : cases) {
        attach(10, 4, 1, 1);
        c.act();
        flushOutput();
        EXPECT_EQ(sent_, c.sent) << c.what;
        pty::feedEmulator(terminal_, sent_);
        sent_.clear();
        EXPECT_EQ(pty::cursorOf(terminal_), cursor()) << c.what;
    }
}

TEST_F(ScreenTest, ScrolledRowsReachTheTerminalsScrollbackInOrder) {
    attach(10, 3, 1, 1);
    for (int i = 1; i <= 6; ++i) {
        writeEachByte("line " + std::to_string(i));
        writeNewline();
    }
    expectTerminalShowsModel();
    EXPECT_EQ(terminal_.scrollback,
              (std::vector<std::string>{"line 1", "line 2", "line 3", "line 4"}));
}

TEST_F(ScreenTest, JapaneseTextIsDrawnAsItsCharacters) {
    attach(40, 3, 1, 1);
    // 何かキーを押してください, then half-width katakana ｱｲ
    writeText(
        "\x89\xbd\x82\xa9\x83\x4c\x81\x5b\x82\xf0\x89\x9f\x82\xb5\x82\xc4\x82\xad\x82\xbe"
        "\x82\xb3\x82\xa2\xb1\xb2");
    sync();
    EXPECT_EQ(pty::rowText(terminal_, 1), "何かキーを押してくださいｱｲ");
    EXPECT_EQ(pty::cursorOf(terminal_), (Cursor{1, 27}));
}

TEST_F(ScreenTest, ControlBytesAreGlyphsAndNoEscapeSequenceReachesTheTerminal) {
    attach(40, 3, 1, 1);
    writeEachByte("\x1b[2J\x1b[31mred\x01\x7f");
    writeText("\x1b]0;title\x07");
    sync();
    EXPECT_EQ(pty::rowText(terminal_, 1), "␛[2J␛[31mred␁␡␛]0;title");
    VTermScreenCell cell = pty::cellAt(terminal_, 1, 10);
    EXPECT_EQ(cell.chars[0], U'r');
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
    EXPECT_EQ(sent_.find('\x1b'), std::string::npos);
}

TEST_F(ScreenTest, LoneAndSplitBytesArePlaceholders) {
    attach(5, 3, 1, 1);
    writeText("\x82 \x80\xfd");  // a lead byte with no trail, bytes that are no character
    writeText("\r\n");
    writeText("abcd\x83\x4c");  // キ split over two rows
    sync();
    EXPECT_EQ(pty::rowText(terminal_, 1), "\uFFFD \uFFFD\uFFFD");
    EXPECT_EQ(pty::rowText(terminal_, 2), "abcd\uFFFD");
    EXPECT_EQ(pty::rowText(terminal_, 3), "\uFFFD");
    expectTerminalShowsModel();
}

TEST_F(ScreenTest, AmbiguousWidthCharactersKeepTheirTwoCells) {
    attach(20, 3, 1, 1);
    writeText(
        "\x81\x9b"
        "X\x83\xbf"
        "Y");  // ○ X α Y
    sync();
    EXPECT_EQ(pty::rowText(terminal_, 1), "○ Xα Y");
    EXPECT_EQ(pty::cellAt(terminal_, 1, 3).chars[0], U'X');
    EXPECT_EQ(pty::cellAt(terminal_, 1, 6).chars[0], U'Y');
    expectTerminalShowsModel();
}

TEST_F(ScreenTest, ChangingOneCellRedrawsTheCellsWhosePairingChanged) {
    attach(20, 3, 1, 1);
    writeEachByte("\x83\x79\x83\x79");  // ペペ, the first drawn half by half
    sync();
    EXPECT_EQ(pty::rowText(terminal_, 1), "ペペ");
    moveCursor(1, 1);
    writeText("A");  // A y then ペ
    sync();
    EXPECT_EQ(pty::rowText(terminal_, 1), "Ayペ");
    moveCursor(1, 1);
    writeText("\x83");  // the pair again
    expectTerminalShowsModel();
    EXPECT_EQ(pty::rowText(terminal_, 1), "ペペ");
}

TEST_F(ScreenTest, OtherCodesetsShowQuestionMarksForWhatTheyCannotShow) {
    attach(20, 3, 1, 1);
    harness::useCodeset(platform::Codeset::Other);
    writeText("ok\x83\x79\x01\xb1");
    flushOutput();
    EXPECT_EQ(sent_, "ok????");

    attach(20, 3, 1, 1);
    harness::useCodeset(platform::Codeset::Cp932);
    writeText("ok\x83\x79\x01\xb1\x82\x20\xf0\x40");
    flushOutput();
    EXPECT_EQ(sent_, "ok\x83\x79?\xb1? ??");
}

// Whatever is written, the terminal ends up showing the model's cells, and
// after every operation its cursor stands on the cursor's cell.
TEST_F(ScreenTest, RandomWritesKeepTheTerminalInStepWithTheModel) {
    const std::string alphabet = std::string("ab \t\r\n\b\x1b\x7f", 10) + std::string(1, '\0') +
                                 "\x81\x82\x83\x89\x9b\xa2\x40\x4c\x79\xb1\xe0\xfc\x80\xa0";
    for (unsigned seed = 1; seed <= 100; ++seed) {
        std::mt19937 random(seed);
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        const int width = 1 + pick(9);
        const int height = 1 + pick(5);
        attach(width, height, 1 + pick(height), 1 + pick(width));
        for (int op = 0; op < 40; ++op) {
            std::string text;
            for (int n = 1 + pick(12); n > 0; --n)
                text += alphabet[static_cast<std::size_t>(pick(static_cast<int>(alphabet.size())))];
            switch (pick(8)) {
                case 0: moveCursor(pick(height + 2) - 1, pick(width + 2) - 1); break;
                case 1: settleWrap(); break;
                case 2:
                    if (pick(4) == 0) clearScreen();
                    break;
                case 3: writeEachByte(text); break;
                default: writeText(text); break;
            }
            SCOPED_TRACE("seed " + std::to_string(seed) + ", operation " + std::to_string(op));
            expectBufferEndsOnTheCursor();
            expectTerminalShowsModel();
            if (HasFailure()) return;
        }
    }
}

// ---- a resize ----------------------------------------------------------------

TEST_F(ScreenTest, AResizeKeepsTheCursorOnTheScreen) {
    attach(10, 5, 5, 3);
    writeText("bottom");
    harness::resizeTerminal(6, 3);  // the rows above the cursor's leave at the top
    EXPECT_EQ(screenWidth(), 6);
    EXPECT_EQ(screenHeight(), 3);
    EXPECT_EQ(row(3), "  bott");
    EXPECT_EQ(cursor(), (Cursor{3, 6}));
    EXPECT_FALSE(harness::wrapPending());
}

TEST_F(ScreenTest, APendingWrapAfterAResizeGoesOnFromTheCellAfterTheFilledOne) {
    attach(5, 3, 3, 1);
    writeText("abcde");
    harness::resizeTerminal(8, 3);  // wider: the row is no longer full
    EXPECT_EQ(cursor(), (Cursor{3, 6}));
    EXPECT_FALSE(harness::wrapPending());

    attach(5, 3, 3, 1);
    writeText("abcde");
    harness::resizeTerminal(5, 4);  // taller: the next row is on the screen
    EXPECT_EQ(cursor(), (Cursor{4, 1}));
    EXPECT_FALSE(harness::wrapPending());

    attach(5, 3, 3, 1);
    writeText("abcde");
    harness::resizeTerminal(4, 3);  // narrower: still the last cell of the bottom row
    EXPECT_EQ(cursor(), (Cursor{3, 4}));
    EXPECT_TRUE(harness::wrapPending());
}

// The terminal reports where its cursor went, and the rows follow it: rows
// that come back from its scrollback are blank in the model (what they hold
// is not known), rows that left at the top are gone.
TEST_F(ScreenTest, AResizeMovesTheRowsAsTheTerminalsCursorMoved) {
    struct Case {
        const char* name;
        int width, height;
        int reportedRow = 0;  // none
        std::vector<std::string> rows;
        Cursor cursor;
    };
    const Case cases[] = {
        {.name = "NoReport", .width = 10, .height = 3, .rows = {"a", "b", "c"}, .cursor = {2, 1}},
        {.name = "RowsCameBack",
         .width = 10,
         .height = 6,
         .reportedRow = 4,
         .rows = {"", "", "a", "b", "c", "d"},
         .cursor = {4, 1}},
        {.name = "BottomRowsKept",
         .width = 10,
         .height = 3,
         .reportedRow = 1,
         .rows = {"b", "c", "d"},
         .cursor = {1, 1}},
        {.name = "ReportPastTheBottom",
         .width = 10,
         .height = 3,
         .reportedRow = 9,
         .rows = {"", "a", "b"},
         .cursor = {3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        attach(10, 4, 1, 1);
        writeText("a\r\nb\r\nc\r\nd");
        moveCursor(2, 1);
        markCursorCell();
        harness::resizeTerminal(c.width, c.height, c.reportedRow);
        for (int r = 1; r <= c.height; ++r) EXPECT_EQ(row(r), c.rows[r - 1]) << "row " << r;
        EXPECT_EQ(cursor(), c.cursor);
        EXPECT_EQ(markedCell().row, c.cursor.row);  // the mark went with its row
    }
}

// A terminal that re-wraps its rows lays each line out again at the new
// width, from the row it shows the cursor on. The model follows as the
// cursor's column tells, and learns it; where it cannot tell, as it guessed.
// The screen: "top", then a line "?abcdefghijkl" over two rows of 10
// marked at its "?", the cursor after the "l".
TEST_F(ScreenTest, AResizeFollowsATerminalThatReWrapsItsRows) {
    struct Case {
        const char* name;
        int width;
        CursorShown report;
        Rewrap guess;
        std::vector<std::string> rows;
        Cursor cursor;
        Cursor mark;
        Rewrap learned;
    };
    const Case cases[] = {
        // Cut, the cursor would stand in column 3; it stands in column 1.
        {.name = "ReWrappedAsTheColumnTells",
         .width = 3,
         .report = {3, 1},
         .guess = Rewrap::Cut,
         .rows = {"i", "jkl", "", ""},
         .cursor = {3, 1},
         .mark = {-2, 1},
         .learned = Rewrap::Split},
        {.name = "CutAsTheColumnTells",
         .width = 3,
         .report = {3, 3},
         .guess = Rewrap::Split,
         .rows = {"top", "?ab", "jkl", ""},
         .cursor = {3, 3},
         .mark = {2, 1},
         .learned = Rewrap::Cut},
        // Column 4 either way, and the rows did not move: the guess decides.
        {.name = "ReWrappedAsGuessed",
         .width = 6,
         .report = {3, 4},
         .guess = Rewrap::Split,
         .rows = {"?abcde", "fghi", "jkl", ""},
         .cursor = {3, 4},
         .mark = {1, 1},
         .learned = Rewrap::Split},
        {.name = "CutAsGuessed",
         .width = 6,
         .report = {3, 4},
         .guess = Rewrap::Cut,
         .rows = {"top", "?abcde", "jkl", ""},
         .cursor = {3, 4},
         .mark = {2, 1},
         .learned = Rewrap::Cut},
        // Only the width changed, yet the cursor's row moved: no cut does that.
        {.name = "RowsThatMovedTellARewrap",
         .width = 6,
         .report = {4, 4},
         .guess = Rewrap::Cut,
         .rows = {"top", "?abcde", "fghi", "jkl"},
         .cursor = {4, 4},
         .mark = {2, 1},
         .learned = Rewrap::Split},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        attach(10, 4, 1, 1);
        outputState().rewrap = c.guess;
        writeText("top\r\n");
        markCursorCell();
        writeText("?abcdefghijkl");
        harness::resizeTerminal(c.width, 4, c.report.row, c.report.column);
        for (int r = 1; r <= 4; ++r) EXPECT_EQ(row(r), c.rows[r - 1]) << "row " << r;
        EXPECT_EQ(cursor(), c.cursor);
        EXPECT_EQ(markedCell().row, c.mark.row);
        EXPECT_EQ(markedCell().column, c.mark.column);
        EXPECT_EQ(outputState().rewrap, c.learned);
    }
}

// The rows a narrowing split are one line again at a wider window, and the
// cursor's column in that line tells the terminal joined them.
TEST_F(ScreenTest, AWiderWindowJoinsTheRowsANarrowingSplit) {
    attach(10, 4, 1, 1);
    outputState().rewrap = Rewrap::Split;
    writeText("top\r\n");
    markCursorCell();
    writeText("?abcdefghijkl");
    moveCursor(2, 9);                     // on the "h"
    harness::resizeTerminal(6, 4, 2, 3);  // "?abcde" "fghi", "jkl": "top" left at the top
    ASSERT_EQ(row(1), "?abcde");
    ASSERT_EQ(row(2), "fghi");
    ASSERT_EQ(cursor(), (Cursor{2, 3}));
    outputState().rewrap = Rewrap::Cut;  // whatever was thought, the column tells
    harness::resizeTerminal(10, 4, 2, 9);
    EXPECT_EQ(row(2), "?abcdefghi");
    EXPECT_EQ(row(3), "jkl");
    EXPECT_EQ(cursor(), (Cursor{2, 9}));
    EXPECT_EQ(markedCell().row, 2);
    EXPECT_EQ(outputState().rewrap, Rewrap::Split);
}

// ---- redirected output -------------------------------------------------------

TEST(RedirectedOutput, BytesGoOutUnchangedAndScreenOperationsDoNothing) {
    std::string sent;
    harness::attachStream(&sent);
    writeText("a\a\b\t\n\r\x0c\x1b");
    writeNewline();
    writeUnsigned(0);
    writeUnsigned(65535);
    clearScreen();
    moveCursor(1, 1);
    settleWrap();
    writeByte(256);
    writeEachByte("xy\r\n");
    writeText("");
    EXPECT_EQ(cursorPosition().row, 0);
    EXPECT_EQ(cursorPosition().column, 0);
    beep();
    flushOutput();
    EXPECT_EQ(sent, std::string("a\a\b\t\n\r\x0c\x1b\r\n065535\0xy\r\n", 21));
    EXPECT_EQ(harness::tones(), 1);  // the beep; a BEL byte in a text sounds nothing
}

// The buffer copies short texts in pieces of a fixed size that overlap: every
// length, at every offset in the buffer, lands whole and in order.
TEST(RedirectedOutput, TextsOfEveryShortLengthGoOutWhole) {
    std::string sent, expected;
    harness::attachStream(&sent);
    const std::string bytes = "0123456789abcdefghij";
    for (std::size_t offset = 0; offset < 9; ++offset)
        for (std::size_t n = 1; n <= 12; ++n) {
            writeText(std::string_view(bytes).substr(offset, n));
            expected += bytes.substr(offset, n);
        }
    flushOutput();
    EXPECT_EQ(sent, expected);
}

}  // namespace
}  // namespace pellith::console
