#pragma once
// The native back end: a decoded program translated into x86-64 code.
//
// The code works on the MachineState in place: the six cells in registers,
// renamed at compile time so that the stack moves cost nothing within a
// block; the memory cells the loops use most in registers of their own; the
// rest of memory at its place. Every block entry (the start, a label's entry,
// the op a chain joins) is compiled once for each state of the cells it is
// reached in (up to a few), and once more in the canonical state that any
// other way in, and every computed jump, first moves the cells to. Where the
// run ends, the cells are stored back and the op it ended at is returned, as
// the run loop has it, so Pc and the flags come from the same ending records.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "interpreter/engine/decode.h"
#include "interpreter/engine/machine.h"
#include "interpreter/engine/native/code_memory.h"

namespace pellith::interpreter::native {

// The result of a run: the op at which it ended, and bit 32 when a jump held
// back by the limit ended it.
using NativeEntry = uint64_t (*)(MachineState* m, uint64_t jumpsLeft);
constexpr uint64_t kLimitReached = uint64_t{1} << 32;

struct NativeProgram {
    CodeMemory code;
    NativeEntry entry = nullptr;
};

// The code of the program for the text it was decoded from, which must
// outlive it, entered at op `from` (the start or a label's entry) in the
// canonical state. With `limited`, a jump about to be taken when jumpsLeft is
// 0 ends the run before it, and every taken jump counts jumpsLeft down.
// Nothing when executable memory cannot be had.
std::optional<NativeProgram> compileProgram(const DecodedProgram& program, std::string_view text,
                                            bool limited, uint32_t from);

// The code compileProgram makes of the program from its start, as AsmJit's
// listing of its instructions and labels, each op's code after a comment
// that describeOp gives for it. Nothing when it cannot be compiled.
std::optional<std::string> listProgram(const DecodedProgram& program, std::string_view text,
                                       const std::function<std::string(uint32_t op)>& describeOp);

}  // namespace pellith::interpreter::native
