#pragma once
// The pieces of a program text as the run reads it from the top with no jump
// taken, each with the part it plays: what an editor colours, and what it
// says of a piece under the mouse (explain.h). The reading is the byte
// rules': strings and comments run over line ends, a label byte is never a
// command, a digit extends whatever value is on top.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pellith::interpreter {

enum class TokenKind : uint8_t {
    String,         // a string, its double quotes included: its bytes are written
    Comment,        // a comment, "(" to ")": passed over
    CommentString,  // a string inside a comment: written all the same
    Label,          // "[" and its label byte, passed in sequence
    LabelInText,    // the first "[" of a label inside a string or comment: jumps land there
    NumberStart,    // "#"
    Digit,          // a digit of a number "#" began (or one that starts the program's)
    Extends,        // a digit that extends another value: a letter's, a result, a number
                    // that a blank or a string ended
    Address,        // "A" to "Z": a memory address
    Letter,         // "a" to "z": a character code
    LabelName,      // the letter or number a jump takes as its label, known from the text
    Input,          // "?"
    Operator,       // the two-operand commands and "^"
    Memory,         // "!" and "@"
    Output,         // ";", "." and "\"
    Jump,           // "]"
    Stop,           // "}"
    Inert,          // a visible byte that does nothing here (a ")" outside a comment, ",")
};

struct Token {
    uint64_t position = 0;  // first byte, 1-based
    uint64_t last = 0;      // last byte
    TokenKind kind = TokenKind::Inert;
    bool open = false;    // a string or comment that the end of the text cut off
    bool known = false;   // Digit, Extends, LabelName, Jump: the value on top is known
    uint16_t value = 0;   // that value (for a jump: the label's)
    uint64_t target = 0;  // Jump with a known label, Label: the "[" jumps to it go to; 0: none
};

struct TokenReading {
    std::string_view text;
    std::array<uint64_t, 256> firstDefinition{};  // the "[" a jump to each label goes to
    std::vector<Token> tokens;                    // in the order of the text
};

TokenReading readTokens(std::string_view text);

// The index of the token that holds the 1-based position, or -1 when none
// does (a blank, a line end).
long tokenAt(const TokenReading& reading, uint64_t position);

}  // namespace pellith::interpreter
