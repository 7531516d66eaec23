// The classes of a text's bytes as the run reads them, the commands in
// words, and the checker's jumps and fixes that the language server shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/analysis/check.h"
#include "interpreter/analysis/command_help.h"
#include "interpreter/analysis/text_classes.h"
#include "interpreter/reference/units.h"

namespace pellith::interpreter {
namespace {

// A class letter for each byte: c command, l letter, n number, L label,
// j jump, e end, s string, k comment, . nothing.
std::string classes(const std::string& text) {
    std::string out(text.size(), '.');
    for (const ClassSpan& s : classifyText(text)) {
        const char letter = "clnLjesk"[static_cast<int>(s.kind)];
        for (uint64_t k = 0; k < s.length; ++k) out[s.position - 1 + k] = letter;
    }
    return out;
}

TEST(TextClasses, EachByteAsTheRunReadsIt) {
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"commands", "#12 A@+. a] }", "nnn.lccc.lj.e"},
        {"a string over a line end", "\"a\r\n(\" #", "ssssss.n"},
        {"a string in a comment, with its ')'", "(a \")\" b) 1", "kkkssskkk.n"},
        {"comments do not nest", "(a (b) c)", "kkkkkk.l."},
        {"label bytes open nothing", "[\"[([)x", "LLLLLLl"},
        {"a label at the end of the text", "1[", "nL"},
        {"open string and comment", "(\"x", "kss"},
        {"two strings side by side in a comment", "(\"\"\"\")", "kssssk"},
    };
    for (const Case& c : cases) EXPECT_EQ(classes(c.text), c.expected) << c.what;
}

TEST(CommandHelp, EveryCommandByteIsDescribedAndNothingElse) {
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        EXPECT_EQ(describeCommand(byte).empty(), !isCommandByte(byte)) << b;
    }
    EXPECT_EQ(describeCommand('C'), "Pushes 2, the address of memory cell 2.");
}

TEST(CheckReading, JumpsAndFixesInTheTextsPlaces) {
    const std::string text = "[a #1a] A] #1 B] 7 2) x\r\n";
    const ProgramReading r = readProgram(text);
    ASSERT_EQ(r.jumps.size(), 3u);
    EXPECT_EQ(r.jumps[0].position, 7u);
    EXPECT_EQ(r.jumps[0].valueFrom, 6u);  // "#1a]": the label is the 'a', not the 1
    EXPECT_TRUE(r.jumps[0].constant);
    EXPECT_EQ(r.jumps[0].label, 'a');
    EXPECT_EQ(r.jumps[2].label, 1);  // 'B' pushes 1
    struct Expected {
        uint64_t position, length;
        std::string fix;  // title, position, length, replacement
    };
    std::vector<Expected> got;
    for (const Diagnostic& d : r.diagnostics) {
        std::string fix;
        for (const Fix& f : d.fixes)
            fix += f.title + "@" + std::to_string(f.position) + "+" + std::to_string(f.length) +
                   "=" + f.replacement;
        got.push_back({d.position, d.length, fix});
    }
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].position, 10u);  // A]: no label 0; 'a' was meant
    EXPECT_EQ(got[0].fix, "Write 'a'@9+1=a");
    EXPECT_EQ(got[1].fix, "Write 'b'@15+1=b");
    EXPECT_EQ(got[2].position, 18u);  // "7 2": two runs of digits, a warning each
    EXPECT_EQ(got[2].fix, "Insert '#' before '7'@18+0=#");
    EXPECT_EQ(got[3].position, 20u);
    EXPECT_EQ(got[4].position, 21u);
    EXPECT_EQ(got[4].fix, "Remove the ')'@21+1=");
}

}  // namespace
}  // namespace pellith::interpreter
