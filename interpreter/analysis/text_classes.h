#pragma once
// What each stretch of a program text is, as the run reads it from the top
// with no jump taken: the classes an editor colours. Strings and comments run
// over line ends as the byte rules say; a string inside a comment is a
// string, since the run writes it out. The classes are the tokens' reading
// (tokens.h) coloured, so that every editor colours what the run reads.

#include <cstdint>
#include <string_view>
#include <vector>

namespace pellith::interpreter {

enum class TextClass : uint8_t {
    Command,  // a command that is none of the others
    Letter,   // "A" to "Z" (memory addresses), "a" to "z" (labels, character codes)
    Number,   // "#" and the digits
    Label,    // "[" and its label byte
    Jump,     // "]"
    End,      // "}"
    String,   // a string, its double quotes included
    Comment,  // a comment, its parentheses included, but for the strings in it
};

struct ClassSpan {
    uint64_t position = 0;  // 1-based
    uint64_t length = 0;
    TextClass kind = TextClass::Command;
};

// The stretches in text order; the bytes between them do nothing.
std::vector<ClassSpan> classifyText(std::string_view text);

}  // namespace pellith::interpreter
