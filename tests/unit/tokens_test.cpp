// The pieces of a program text as an editor colours them, read as the run
// reads them, and what the editor says of them under the mouse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/analysis/explain.h"
#include "interpreter/analysis/tokens.h"

namespace pellith::interpreter {
namespace {

// The switch has no default case, so compilers that check switches can warn when a TokenKind is
// added. The "?" after it is for a value outside the list.
const char* kindName(TokenKind kind) {
    switch (kind) {
        case TokenKind::String: return "string";
        case TokenKind::Comment: return "comment";
        case TokenKind::CommentString: return "comment-string";
        case TokenKind::Label: return "label";
        case TokenKind::LabelInText: return "label-in-text";
        case TokenKind::NumberStart: return "number";
        case TokenKind::Digit: return "digit";
        case TokenKind::Extends: return "extends";
        case TokenKind::Address: return "address";
        case TokenKind::Letter: return "letter";
        case TokenKind::LabelName: return "label-name";
        case TokenKind::Input: return "input";
        case TokenKind::Operator: return "operator";
        case TokenKind::Memory: return "memory";
        case TokenKind::Output: return "output";
        case TokenKind::Jump: return "jump";
        case TokenKind::Stop: return "stop";
        case TokenKind::Inert: return "inert";
    }
    return "?";
}

// Each token as "kind:bytes", in the order of the reading.
std::vector<std::string> pieces(const std::string& text) {
    std::vector<std::string> out;
    // The reading is a temporary, but tokens is a data member of it, so the loop's reference keeps
    // the whole reading alive.
    for (const Token& t : readTokens(text).tokens)
        out.push_back(std::string(kindName(t.kind)) + ":" +
                      text.substr(t.position - 1, t.last - t.position + 1));
    return out;
}

TEST(Tokens, ReadAsTheRunReadsThem) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> expected;
    };
    // The pieces are not a plain cut of the text. Blanks give none, and a string or the first
    // definition of a label inside a comment comes as a second piece after the comment around it,
    // covering some of the same bytes. In "(x "y)" z) w)" the ')' in the string does not end the
    // comment, the next one does, and the last has nothing to close and is inert.
    const Case cases[] = {
        {"numbers, letters and commands",
         "#12A!a\\;}",
         {"number:#12", "address:A", "memory:!", "letter:a", "output:\\", "output:;", "stop:}"}},
        {"digits at the start make a number: S0 is 0", "42.", {"digit:42", "output:."}},
        {"digits after a letter, a fetch or across a blank extend the value",
         "a1 A@23 #1 0",
         {"letter:a", "extends:1", "address:A", "memory:@", "extends:23", "number:#1",
          "extends:0"}},
        {"a string after a number ends it", "#1\"x\"2", {"number:#1", "string:\"x\"", "extends:2"}},
        {"a string and a comment run over line ends",
         "\"a\r\nb\"(c\r\nd)#",
         {"string:\"a\r\nb\"", "comment:(c\r\nd)", "number:#"}},
        {"a string inside a comment is a piece of its own, and the first ')' ends it",
         "(x \"y)\" z) w)",
         {"comment:(x \"y)\" z)", "comment-string:\"y)\"", "letter:w", "inert:)"}},
        {"a label byte is never a command, and a constant jump names its label",
         "[]#1x]x[x",
         {"label:[]", "number:#1", "label-name:x", "jump:]", "letter:x", "label:[x"}},
        {"the first definition of a label inside a comment is where jumps land",
         "(see [z)#1z][z",
         {"comment:(see [z)", "label-in-text:[z", "number:#1", "label-name:z", "jump:]",
          "label:[z"}},
        {"an open string runs to the end", "#1\"ab;", {"number:#1", "string:\"ab;"}},
        {"bytes that do nothing, a run at a time; digits after them extend the number",
         "#1,,2 x",
         {"number:#1", "inert:,,", "extends:2", "letter:x"}},
        {"digits after '}' start afresh: only a jump comes there", "} 12", {"stop:}", "digit:12"}},
    };
    for (const Case& c : cases) EXPECT_EQ(pieces(c.text), c.expected) << c.what;
}

TEST(Tokens, JumpsKnowTheirLabelAndWhereItIs) {
    // This reads as seven tokens: [a, #1, a, ], #1, b, ]. The two jumps are therefore numbers 3
    // and 6, counted from 0.
    const std::string text = "[a#1a]#1b]";
    const TokenReading r = readTokens(text);
    ASSERT_EQ(r.tokens.size(), 7u);
    EXPECT_TRUE(r.tokens[3].known);
    EXPECT_EQ(r.tokens[3].value, 'a');
    // The target is the position of the '[', not the place after the label where the run goes on.
    EXPECT_EQ(r.tokens[3].target, 1u);
    EXPECT_TRUE(r.tokens[6].known);
    // A known label and a target are separate answers: 'b' is certain here although nothing
    // defines it, and 0 cannot be a real position.
    EXPECT_EQ(r.tokens[6].target, 0u);  // no "[b"
    // A label from a computed value is not known.
    EXPECT_FALSE(readTokens("A@]").tokens[2].known);
}

TEST(Tokens, TheTokenAtAPosition) {
    // The comment is bytes 1 to 9 and the string in it 4 to 6, so bytes 4 to 6 belong to two
    // tokens.
    const std::string text = "(a \"b\" c) d";
    const TokenReading r = readTokens(text);
    const auto kindAt = [&](uint64_t p) {
        const long i = tokenAt(r, p);
        return i < 0 ? std::string("none") : kindName(r.tokens[i].kind);
    };
    EXPECT_EQ(kindAt(1), "comment");
    // The inner token wins where both cover the byte.
    EXPECT_EQ(kindAt(5), "comment-string");
    // The last token to begin before byte 8 is the string, but it has ended by then, so a lookup
    // by start alone would give the wrong token.
    EXPECT_EQ(kindAt(8), "comment");  // after the string, still the comment
    EXPECT_EQ(kindAt(10), "none");    // a blank
    EXPECT_EQ(kindAt(11), "letter");
}

TEST(Explain, SaysWhatEachPieceDoes) {
    struct Case {
        std::string text;
        uint64_t position;
        std::string expected;
    };
    // The position is a byte counted from 1 and need not be the token's first: byte 2 of "#42"
    // explains the whole number. A result is named where the reading knows the value: in "a7" the
    // letter is 97, so 97 × 10 + 7 = 977, while after "A@" the value depends on the cell and no
    // number is given.
    const Case cases[] = {
        // A command's own words come first, then what the reading knows here.
        {"#42", 2,
         "'#42' pushes the number 42. '#': Pushes 0, starting a new number: the digits after it "
         "build it in S0."},
        {"A@1", 3,
         "'1': S0 becomes S0 × 10 + 1 (modulo 65536). It pushes nothing: it extends whatever value "
         "is on top. Here it goes on with the value on top instead of pushing a new number: '#' "
         "starts one."},
        {"a7", 2,
         "'7': S0 becomes S0 × 10 + 7 (modulo 65536). It pushes nothing: it extends whatever value "
         "is on top. Here it goes on with the value on top, making 977, instead of pushing a new "
         "number: '#' starts one."},
        {"12.", 1,
         "'12': S0 becomes S0 × 10 + 1 (modulo 65536). It pushes nothing: it extends whatever "
         "value is on top. So does each digit after it. Here S0 becomes 12."},
        {"C", 1,
         "'C': Pushes 2, the address of memory cell 2. 'C@' fetches the cell, 'C!' stores into "
         "it."},
        {"+", 1, "'+': S1 + S0 (modulo 65536) replaces S1 and S0 (the stack moves up one)."},
        {"#1z]", 4,
         "']': Jumps when S1 is not 0: to the first '[' of the program followed by the byte S0 "
         "modulo 256, dropping S0. When S1 is 0 nothing happens and the stack stays. Here the "
         "label is 'z', which no '[z' defines: when the jump is taken, the program ends here."},
        {"[x\r\n#1x]", 8,
         "']': Jumps when S1 is not 0: to the first '[' of the program followed by the byte S0 "
         "modulo 256, dropping S0. When S1 is 0 nothing happens and the stack stays. Here the "
         "label is 'x': the jump goes to the '[x' at line 1, column 1."},
        {"[x[x", 3,
         "Label 'x' (120): running through it does nothing, and a jump to it goes on right after "
         "it. But this is not the first '[x' of the program: jumps to 'x' go to the one at line 1, "
         "column 1."},
        {"\"ab", 2,
         "A string: its bytes are written as they stand, line ends included, and nothing in it is "
         "a command. It is never closed: it runs to the end of the program."},
    };
    for (const Case& c : cases) {
        const TokenReading r = readTokens(c.text);
        const long i = tokenAt(r, c.position);
        // Checked before the cast below, which would turn -1 into a huge index.
        ASSERT_GE(i, 0) << c.text;
        // The line index turns the byte position of a jump's label into the line and column named
        // in the explanation.
        EXPECT_EQ(explainToken(r, indexLines(c.text), static_cast<std::size_t>(i)), c.expected)
            << c.text;
    }
}

}  // namespace
}  // namespace pellith::interpreter
