#pragma once
// The decoded form of a program text: what the byte rules do, laid out as a
// stream of operations that the run loop executes without looking at the text
// again.
//
// Execution only ever starts at position 1 or right after a label byte, with
// both flags off, and from any such start the byte rules go one fixed way
// until a "]" may jump. So the text is decoded once along each of those
// chains of (position, StringMode, CommentMode) states; a chain that reaches a
// state some chain already decoded joins it with a Goto. Every op boundary is
// an exact machine state: the stack cells hold just what the byte rules would
// leave there, so any op may be jumped to.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pellith::interpreter {

// The two-operand commands, in the order of each family of ops below.
#define PELLITH_OPERATORS(X) \
    X(Add)                   \
    X(Subtract)              \
    X(Multiply)              \
    X(Divide)                \
    X(Less)                  \
    X(Greater)               \
    X(Equal)                 \
    X(And)                   \
    X(Or)
constexpr int kOperatorCount = 9;

// The operations. `first`, `second`, `third` and `index` are the fields of
// Op; push, pop, dropTop and dropTwo are the stack moves of the machine state.
// An op that stands for several bytes does exactly what those bytes do, in
// their order. Each operator family holds the nine operators in the order of
// PELLITH_OPERATORS.
// clang-format off
#define PELLITH_OP_PLAIN(name) name,
#define PELLITH_OP_CONST(name) name##Const,
#define PELLITH_OP_FETCH_CONST(name) Fetch##name##Const,
#define PELLITH_OP_FETCH_CONST_STORE_AT(name) Fetch##name##ConstStoreAt,
#define PELLITH_OP_CONST_JUMP_TO(name) name##ConstJumpTo,
#define PELLITH_OP_FETCH_CONST_JUMP_TO(name) Fetch##name##ConstJumpTo,
enum class OpCode : uint8_t {
    PushConst,       // push; S0 <- first                    "#", a letter, with digits after them
    Extend,          // S0 <- S0 * first + second            digits after any other value
    Input,           // push; S0 <- the number typed         "?"
    // S0 <- S1 op S0; pop                                                         "+"
    PELLITH_OPERATORS(PELLITH_OP_PLAIN)
    // push; S0 <- first; then the operator                                        "#1+"
    PELLITH_OPERATORS(PELLITH_OP_CONST)
    // FetchAt first; then the operator with the constant second                   "A@#1+"
    PELLITH_OPERATORS(PELLITH_OP_FETCH_CONST)
    // the same, then StoreAt third                                                "A@#1+A!"
    PELLITH_OPERATORS(PELLITH_OP_FETCH_CONST_STORE_AT)
    // the operator with the constant first; then JumpTo second                    "#9<a]"
    PELLITH_OPERATORS(PELLITH_OP_CONST_JUMP_TO)
    // FetchAt first, the operator with the constant second; then JumpTo third     "A@#9<a]"
    PELLITH_OPERATORS(PELLITH_OP_FETCH_CONST_JUMP_TO)
    Invert,          // S0 <- S0 with all bits inverted      "^"
    Store,           // cell S0 <- S1; dropTwo               "!"
    StoreAt,         // push; S0 <- first; then Store        a constant address
    StoreAtFetchAt,  // StoreAt first, then FetchAt second   "A!A@"
    Fetch,           // S0 <- cell S0                        "@"
    FetchAt,         // push; S0 <- first; then Fetch        a constant address
    Newline,         // ";"
    WriteNumber,     // "."
    WriteChar,       // backslash: 12 clears the screen
    WriteString,     // the bytes of strings[index], each a write of its own
    Jump,            // "]": if S1 != 0, dropTop and go to the entry of label S0 mod 256
    JumpTo,          // push; S0 <- first; then "]" to op index, the entry of that label
    JumpToMissing,   // the same where no "[" defines the label: a taken jump ends the run
    Goto,            // go on at op index (a chain joining another)
    Stop,            // "}"
    EndOfText,       // the run has passed the last byte
};
#undef PELLITH_OP_PLAIN
#undef PELLITH_OP_CONST
#undef PELLITH_OP_FETCH_CONST
#undef PELLITH_OP_FETCH_CONST_STORE_AT
#undef PELLITH_OP_CONST_JUMP_TO
#undef PELLITH_OP_FETCH_CONST_JUMP_TO
// clang-format on
constexpr int kOpCodeCount = static_cast<int>(OpCode::EndOfText) + 1;

struct Op {
    OpCode code;
    uint16_t first = 0;   // constant, address, multiplier or label value
    uint16_t second = 0;  // the next of these in a fused op
    uint16_t third = 0;
    uint32_t index = 0;  // op index of a jump or a join, or string index
};

// Where a string's bytes lie in the text (0-based offset).
struct TextSpan {
    uint64_t offset;
    uint64_t length;
};

// What the machine state holds when the run ends at an op: Pc and the flags.
struct Ending {
    uint32_t op;
    uint64_t Pc;
    bool StringMode;
    bool CommentMode;
};

constexpr uint32_t kNoLabel = UINT32_MAX;

struct DecodedProgram {
    std::vector<Op> ops;
    uint32_t start = 0;  // the op that carries on from the start state
    std::array<uint32_t, 256>
        labelEntry;  // per label byte: the op after its first "[", or kNoLabel
    std::vector<TextSpan> strings;
    std::vector<Ending> endings;  // for every op that can end the run, in op order
};

// Per label byte: the 1-based position of the first "[" followed by it, or 0.
std::array<uint64_t, 256> findLabels(std::string_view text);

// Decodes the text for a run that starts at position `pc` (1-based) with the
// given flags.
DecodedProgram decodeProgram(std::string_view text, uint64_t pc, bool stringMode, bool commentMode);

// The Pc and flags left when the run ends at op `op` (one of the endings).
const Ending& endingAt(const DecodedProgram& program, uint32_t op);

}  // namespace pellith::interpreter
