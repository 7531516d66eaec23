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
//
// The ops lie one after the other in a byte code, each as long as its row
// needs (`encoding` below): its code, its fields, its index, and where the
// run can end at it, the Pc and flags it leaves. An op is named by its offset
// in the code; jump targets, joins and label entries are such offsets.

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "interpreter/engine/op_table.h"

namespace pellith::interpreter {

// One operation, unpacked from the code; interpreter/engine/op_table.h says
// what each holds.
struct Op {
    OpCode code;
    std::array<uint16_t, kMaxFields> fields{};  // named by the op's row: layout::<op>::<name>
    uint32_t index = 0;                         // a target, a join or a string, as the row says
};

// The 1-based positions of the first and the last byte an op stands for. An op
// that stands for no byte (a Goto, the end of the text) has both at the
// position where it comes.
struct TextRange {
    uint64_t first;
    uint64_t last;
};

// An op's text range, by the op's offset.
struct OpPosition {
    uint32_t op;
    TextRange range;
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
    uint64_t Pc;
    bool StringMode;
    bool CommentMode;
};

constexpr uint32_t kNoLabel = UINT32_MAX;

// The layout of an op in the code: its code byte; its fields, two bytes each
// (little-endian, like every number here); its index, four bytes, when its
// row has one; and when the run can end at it, its ending: the Pc the run
// leaves, four bytes, and the flags, one (bit 0 StringMode, bit 1
// CommentMode). Offsets are from the op's first byte; nothing is aligned.
namespace encoding {

constexpr uint32_t kFieldsAt = 1;
constexpr uint32_t kIndexBytes = 4;
constexpr uint32_t kEndingBytes = 5;
enum Modes : uint8_t { kStringMode = 1, kCommentMode = 2 };

constexpr uint32_t indexAt(OpCode c) {
    return kFieldsAt + 2 * static_cast<uint32_t>(fieldCount(c));
}
constexpr uint32_t endingAt(OpCode c) {
    return indexAt(c) + (indexRole(c) != IndexRole::None ? kIndexBytes : 0);
}
constexpr uint32_t sizeOf(OpCode c) {
    return endingAt(c) + (canEnd(c) ? kEndingBytes : 0);
}
inline constexpr auto kSizes = [] {
    std::array<uint8_t, kOpCodeCount> sizes{};
    for (int c = 0; c < kOpCodeCount; ++c) sizes[c] = static_cast<uint8_t>(sizeOf(OpCode(c)));
    return sizes;
}();

inline uint16_t read16(const uint8_t* at) {
    uint16_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
inline uint32_t read32(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
// Field k of the fields that begin at `fields`.
inline uint16_t field(const uint8_t* fields, int k) {
    return read16(fields + 2 * k);
}

}  // namespace encoding

struct DecodedProgram {
    std::vector<uint8_t> code;  // the ops, one after the other
    uint32_t start = 0;         // the op that carries on from the start state
    std::array<uint32_t, 256>
        labelEntry;                     // per label byte: the op after its first "[", or kNoLabel
    std::vector<OpPosition> positions;  // in op order; only from decodeProgramWithPositions
    // The decoder's work: the bytes it looked at, each as often as it did.
    uint64_t bytesExamined = 0;

    uint32_t end() const { return static_cast<uint32_t>(code.size()); }
    OpCode codeAt(uint32_t op) const { return static_cast<OpCode>(code[op]); }
    // The op after op `op`.
    uint32_t next(uint32_t op) const { return op + encoding::kSizes[code[op]]; }
    Op opAt(uint32_t op) const;
};

// Calls visit(op) for every op of the program, in their order in the code.
template <typename Visit>
void forEachOp(const DecodedProgram& program, Visit&& visit) {
    for (uint32_t op = 0; op < program.end(); op = program.next(op)) visit(op);
}

// Per label byte: the 1-based position of the first "[" followed by it, or 0.
std::array<uint64_t, 256> findLabels(std::string_view text);

// The longest text the decoded program can index; a longer one is more than
// it can hold, as when memory runs out (std::bad_alloc).
constexpr uint64_t kMostDecodedText = UINT32_MAX - 2;

// Decodes the text for a run that starts at position `pc` (1-based) with the
// given flags.
DecodedProgram decodeProgram(std::string_view text, uint64_t pc, bool stringMode, bool commentMode);

// The same, with the text positions of every op, for the disassembler.
DecodedProgram decodeProgramWithPositions(std::string_view text, uint64_t pc, bool stringMode,
                                          bool commentMode);

// The Pc and flags left when the run stops at op `op` (one that can end it).
ExitState exitStateAt(const DecodedProgram& program, uint32_t op);

// The text range of op `op`, when the program was decoded with positions.
const TextRange* positionOf(const DecodedProgram& program, uint32_t op);

}  // namespace pellith::interpreter
