#include "console/fields.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/input_source.h"

namespace pellith::console {
namespace {

std::string textFieldOf(const std::string& line) {
    useInputLine(line);
    return takeTextField();
}

uint16_t numberOf(const std::string& line) {
    useInputLine(line);
    return takeNumberField();
}

struct NumberCase {
    std::string line;
    uint16_t value;
};

TEST(NumberField, TypedLineValues) {
    const std::string digits67 = std::string(66, '0') + "1";
    const NumberCase cases[] = {
        {"42", 42},
        {"", 0},
        {"abc", 0},
        {"-1", 65535},
        {"70000", 4464},
        {"4294967296", 65535},
        {"+7", 7},
        {"0x10", 0},
        {"1.5", 2},
        {"2.5", 2},
        {"-1.0", 65535},
        {"1e3", 1000},
        {"1d3", 1000},
        {"1e10", 0},
        {"65535.5", 0},
        {".5", 0},
        {"&HFF", 255},
        {"&hffff", 65535},
        {"&H1E", 30},
        {"&O17", 15},
        {"&17", 15},
        {"&B101", 5},
        {"&", 0},
        {"12,34", 12},
        {"1 2", 1},
        {"\"1 2\"", 1},
        {"\"12\"34", 1234},
        // Rounding, the signed 32-bit range and the low 16 bits of the floating form.
        {"3.5", 4},
        {"-0.5", 0},
        {"-1.5", 65534},
        {"100000.0", 34464},
        {"2147483647.0", 65535},
        {"2147483649.0", 0},
        {"-2147483647.0", 1},
        {"-2147483649.0", 0},
        {"1e9999", 0},
        {"1.5e", 2},
        {".5e1", 5},
        {"0x1.8p1", 3},
        {"1D1", 10},
        // The integer form: 32-bit saturation, negation, prefixes and digits.
        {"4294967295", 65535},
        {"-4294967295", 1},
        {"-4294967296", 65535},  // too big to negate: saturated, as strtoul does
        {"99999999999999999999999", 65535},
        {"&H100000000", 65535},
        {"&H0x1F", 31},
        {"&hd", 13},
        {"&-1", 65535},
        {"&B2", 0},
        {"-&H1", 0},
        {"12abc", 12},
        {"\t 7", 7},
        {"\"  &H10\"", 16},
        {"\"\t9\"", 9},
        {"1\r2", 1},
        // A field is cut at 67 bytes: the 68th digit is not part of it.
        {digits67 + "5", 1},
    };
    for (const NumberCase& c : cases) EXPECT_EQ(numberOf(c.line), c.value) << "line: " << c.line;
}

struct TextCase {
    std::string line;
    std::string field;
};

TEST(TextField, TypedLineValues) {
    const TextCase cases[] = {
        {"prog.txt", "prog.txt"},
        {"   a b   ", "a b   "},
        {"a,b", "a"},
        {"\"a,b\"", "a,b"},
        {"\"  a\"", "  a"},
        {"\"ab\"cd", "ab"},
        {"ab\"cd", "ab\"cd"},
        {"\"ab", "ab"},
        {"\"\"", ""},
        {"", ""},
        {"#ver ", "#ver "},
        {"\ta\tb\t", "a\tb\t"},
        {"dD1.5e", "dD1.5e"},
        {"\x83\x79\x83\x8a\x83\x58.txt", "\x83\x79\x83\x8a\x83\x58.txt"},
        {"a\rb", "a"},
        {"a\nb", "a"},
        {std::string(5000, 'x'), std::string(4096, 'x')},
    };
    for (const TextCase& c : cases) EXPECT_EQ(textFieldOf(c.line), c.field) << "line: " << c.line;
}

TEST(TextField, TypedLineRestIsDroppedWithTheLine) {
    useInputLine("abc,def");
    EXPECT_EQ(takeTextField(), "abc");
    useInputLine("");
    EXPECT_EQ(takeTextField(), "");
}

// The source becomes a standard input stream holding `bytes`, read through a
// buffer of the parameter's size: the small ones refill between any two bytes.
class StreamFields : public ::testing::TestWithParam<std::size_t> {
  protected:
    void feed(const std::string& bytes) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ASSERT_LT(bytes.size(), 65536u);  // fits the pipe, so the write cannot block
        ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fds[1]);
        readFd_ = fds[0];
        setInputStreamFdForTesting(readFd_, GetParam());
        useInputStream();
    }
    void TearDown() override {
        if (readFd_ >= 0) ::close(readFd_);
    }
    int readFd_ = -1;
};

TEST_P(StreamFields, CommaSeparatedTextFieldsAnswerTwoRequests) {
    feed("abc,def\n");
    EXPECT_EQ(takeTextField(), "abc");
    useInputStream();
    EXPECT_EQ(takeTextField(), "def");
    EXPECT_EQ(takeTextField(), "");
}

TEST_P(StreamFields, BlankSeparatedNumbersAnswerTwoRequests) {
    feed("5 6\n7   ,8\n");
    EXPECT_EQ(takeNumberField(), 5);
    useInputStream();
    EXPECT_EQ(takeNumberField(), 6);
    // The blanks after a number and the comma behind them go together.
    EXPECT_EQ(takeNumberField(), 7);
    EXPECT_EQ(takeNumberField(), 8);
    EXPECT_EQ(takeNumberField(), 0);
}

TEST_P(StreamFields, EachLineEndEndsAField) {
    // CR LF, a lone LF and a lone CR; the byte after the lone CR begins the next field.
    feed("a\r\nb\nc\rd\r\n1\r2\n");
    EXPECT_EQ(takeTextField(), "a");
    EXPECT_EQ(takeTextField(), "b");
    EXPECT_EQ(takeTextField(), "c");
    EXPECT_EQ(takeTextField(), "d");
    EXPECT_EQ(takeNumberField(), 1);
    EXPECT_EQ(takeNumberField(), 2);
    EXPECT_EQ(takeTextField(), "");
}

TEST_P(StreamFields, AFullFieldLeavesTheRestForTheNextField) {
    const std::string digits67 = std::string(66, '0') + "1";
    feed(std::string(67, '9') + "89\n" + digits67 + "5\n" + std::string(5000, 'x') + ",y\n");
    Field full = takeField(FieldKind::Number, kNumberFieldMax);
    EXPECT_EQ(full.bytes, std::string(67, '9'));
    EXPECT_EQ(numberFieldValue(full.bytes, full.floating), 65535);
    EXPECT_EQ(takeNumberField(), 89);
    EXPECT_EQ(takeNumberField(), 1);
    EXPECT_EQ(takeNumberField(), 5);
    EXPECT_EQ(takeTextField(), std::string(4096, 'x'));
    EXPECT_EQ(takeTextField(), std::string(5000 - 4096, 'x'));
    EXPECT_EQ(takeTextField(), "y");
}

TEST_P(StreamFields, TheDelimiterSkipAfterAClosingQuote) {
    feed("\"a b\"cd\n\"ef\"  ,gh\n\"ij\"  \r\nkl\n");
    EXPECT_EQ(takeTextField(), "a b");
    EXPECT_EQ(takeTextField(), "cd");
    EXPECT_EQ(takeTextField(), "ef");
    EXPECT_EQ(takeTextField(), "gh");
    EXPECT_EQ(takeTextField(), "ij");
    EXPECT_EQ(takeTextField(), "kl");
}

TEST_P(StreamFields, ATextFieldIsCutBeforeItsFirstNul) {
    feed(std::string("ab\0cd\nef\n", 9));
    EXPECT_EQ(takeTextField(), "ab");
    EXPECT_EQ(takeTextField(), "ef");
}

TEST_P(StreamFields, TheEndOfTheStreamGivesAnEmptyFieldAndZero) {
    feed("");
    EXPECT_EQ(takeTextField(), "");
    EXPECT_EQ(takeNumberField(), 0);
    EXPECT_TRUE(inputStreamEnded());
}

TEST_P(StreamFields, ReadPositionCountsTakenBytesLessAPushBack) {
    feed("12 ,x");
    EXPECT_EQ(takeNumberField(), 12);
    EXPECT_EQ(inputReadPosition(), 4u);  // "12", the blank and the comma
    EXPECT_EQ(takeInputByte(), 'x');
    pushBackInputByte();
    EXPECT_EQ(inputReadPosition(), 4u);
}

// takeNumberField takes a line of decimal digits straight from the bytes at
// hand: each answer, that shape and its near misses, gives the value and the
// read position that the field and its conversion give.
TEST_P(StreamFields, ANumberTakenWholeIsTheFieldsValue) {
    const std::string answers[] = {
        "7\n",
        "0\n",
        "0007\n",
        "65535\n",
        "65536\n",
        "4294967295\n",
        "4294967296\n",
        "99999999999999999999\n",
        std::string(65, '9') + "\n",
        std::string(66, '1') + "\n",
        std::string(67, '2') + "3\n",
        "12\r\n",
        "12\r",
        "12 \n",
        "12,3\n",
        "-5\n",
        "+5\n",
        "1e3\n",
        "&HFF\n",
        " 42\n",
        "\t42\n",
        "4\"2\n",
        "\n",
        "9",
    };
    std::string all;
    for (const std::string& a : answers) all += a;
    std::vector<std::pair<uint16_t, uint64_t>> taken, byField;
    feed(all);
    for (std::size_t i = 0; i < std::size(answers); ++i)
        taken.push_back({takeNumberField(), inputReadPosition()});
    feed(all);
    for (std::size_t i = 0; i < std::size(answers); ++i) {
        const Field field = takeField(FieldKind::Number, kNumberFieldMax);
        byField.push_back({numberFieldValue(field.bytes, field.floating), inputReadPosition()});
    }
    EXPECT_EQ(taken, byField);
    EXPECT_EQ(taken[4].first, 0);      // 65536
    EXPECT_EQ(taken[6].first, 65535);  // past 32 bits
    EXPECT_EQ(taken[2].second, 9u);    // "7\n0\n0007\n", each line end taken
}

INSTANTIATE_TEST_SUITE_P(BufferSizes, StreamFields,
                         ::testing::Values(1, 2, 7, kInputStreamBufferSize),
                         [](const ::testing::TestParamInfo<std::size_t>& p) {
                             return "Buffer" + std::to_string(p.param);
                         });

// Builds a locale whose decimal point is a comma in `dir` with localedef,
// from an ASCII character map and a numeric category of our own, so that no
// installed locale is needed. False when localedef is not available.
bool buildDecimalCommaLocale(const std::filesystem::path& dir) {
    {
        std::ofstream map(dir / "ascii.map");
        map << "<code_set_name> ASCII-TEST\n<escape_char> /\nCHARMAP\n";
        char line[32];
        for (int i = 0; i < 128; ++i) {
            std::snprintf(line, sizeof line, "<U%04X> /x%02x\n", i, i);
            map << line;
        }
        map << "END CHARMAP\n";
        std::ofstream src(dir / "comma.src");
        src << "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"\"\ngrouping -1\n"
               "END LC_NUMERIC\n";
    }
    std::string command = "localedef -c -i '" + (dir / "comma.src").string() + "' -f '" +
                          (dir / "ascii.map").string() + "' '" + (dir / "xx_XX").string() +
                          "' >/dev/null 2>&1";
    std::system(command.c_str());
    return std::filesystem::exists(dir / "xx_XX" / "LC_NUMERIC");
}

TEST(NumberField, DecimalPointIsAPointWhateverTheLocale) {
    char dirTemplate[] = "/tmp/pellith-locale-XXXXXX";
    ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
    std::filesystem::path dir = dirTemplate;
    if (!buildDecimalCommaLocale(dir)) {
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "localedef cannot build a decimal-comma locale here";
    }
    ::setenv("LOCPATH", dir.c_str(), 1);
    ASSERT_NE(::setlocale(LC_NUMERIC, "xx_XX"), nullptr);
    // The locale is in force: the C library's own strtod now stops at the ".".
    EXPECT_EQ(::strtod("2.5", nullptr), 2.0);
    EXPECT_EQ(::strtod("2,5", nullptr), 2.5);

    EXPECT_EQ(numberOf("1.5"), 2);
    EXPECT_EQ(numberOf("3.5e1"), 35);
    EXPECT_EQ(numberOf("0x1.8p1"), 3);
    EXPECT_EQ(numberOf("\"2,5\"e1"), 2);  // the comma is no decimal point

    ::setlocale(LC_NUMERIC, "C");
    ::unsetenv("LOCPATH");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pellith::console
