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

TEST(CheckJumps, EachJumpInTheCodeWithItsConstantLabel) {
    // A label's constant across a blank and a comment; a computed label; a
    // jump inside a string (no jump: the run writes it); digits after a letter.
    const std::string text = "[a #1a] #1 b (x) ] A@] \"c]\" #1 a1]\r\n";
    std::vector<JumpSite> jumps;
    checkProgram(
        text, {}, [](const Diagnostic&) {}, [&](const JumpSite& j) { jumps.push_back(j); });
    struct Expected {
        uint64_t position, valueFrom;
        bool constant;
        uint8_t label;
    };
    const Expected expected[] = {
        {7, 6, true, 'a'},          // "#1a]": the label is the 'a', not the 1
        {18, 12, true, 'b'},        // "b (x) ]"
        {22, 0, false, 0},          // "A@]": whatever the cell holds
        {34, 32, true, 971 % 256},  // "a1]": the digit extends the 'a'
    };
    ASSERT_EQ(jumps.size(), std::size(expected));
    for (std::size_t k = 0; k < jumps.size(); ++k) {
        EXPECT_EQ(jumps[k].position, expected[k].position) << k;
        EXPECT_EQ(jumps[k].valueFrom, expected[k].valueFrom) << k;
        EXPECT_EQ(jumps[k].constant, expected[k].constant) << k;
        EXPECT_EQ(jumps[k].label, expected[k].label) << k;
    }
}

}  // namespace
}  // namespace pellith::interpreter
