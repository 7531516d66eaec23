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

#include "interpreter/engine/op_table.h"

namespace pellith::interpreter {

// One operation; interpreter/engine/op_table.h says what each holds.
struct Op {
    OpCode code;
    std::array<uint16_t, 3> fields{};  // named by the op's row: layout::<op>::<name>
    uint32_t index = 0;                // a target, a join or a string, as the row says
};

// Where a string's bytes lie in the text (0-based offset).
struct TextSpan {
    uint64_t offset;
    uint64_t length;
};

// The 1-based positions of the first and the last byte an op stands for. An op
// that stands for no byte (a Goto, the end of the text) has both at the
// position where it comes.
struct TextRange {
    uint64_t first;
    uint64_t last;
};

// Where a run of the decoded program left off: the op it stopped at, and
// whether a jump limit stopped it there. The interpreter and the native code
// both stop with one.
struct RunExit {
    uint32_t op;
    bool limitReached;
};

// What the machine state holds when the run stops at an op: Pc and the flags.
struct ExitState {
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
    std::vector<ExitState> exitStates;  // for every op that can end the run, in op order
    std::vector<TextRange> positions;   // per op; only from decodeProgramWithPositions
    // The decoder's work: the bytes it looked at, each as often as it did.
    uint64_t bytesExamined = 0;
};

// Per label byte: the 1-based position of the first "[" followed by it, or 0.
std::array<uint64_t, 256> findLabels(std::string_view text);

// Decodes the text for a run that starts at position `pc` (1-based) with the
// given flags.
DecodedProgram decodeProgram(std::string_view text, uint64_t pc, bool stringMode, bool commentMode);

// The same, with the text positions of every op, for the disassembler.
DecodedProgram decodeProgramWithPositions(std::string_view text, uint64_t pc, bool stringMode,
                                          bool commentMode);

// The Pc and flags left when the run stops at op `op` (one that can end it).
const ExitState& exitStateAt(const DecodedProgram& program, uint32_t op);

}  // namespace pellith::interpreter
