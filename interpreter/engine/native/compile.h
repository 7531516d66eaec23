#pragma once
// The native back end: a region of a decoded program translated into x86-64
// code.
//
// The code works on the MachineState in place: the six cells in registers,
// renamed at compile time so that the stack moves cost nothing within a
// block; the memory cells the region's loops use most in registers of their
// own; the rest of memory at its place. Every block entry (the region's
// entry, a label's entry, the op a chain joins, the op after a jump) is
// compiled once for each state of the cells it is reached in (up to a few),
// and once more in the canonical state that any other way in, and every
// computed jump, first moves the cells to. Where the run ends, the cells are
// stored back and the op it ended at is returned, as the run loop has it, so
// Pc and the flags come from the same ending records; where it reaches an op
// outside the region, the same, marked to go on in the interpreter there.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interpreter/engine/decode.h"
#include "interpreter/engine/machine.h"
#include "interpreter/engine/native/code_memory.h"
#include "interpreter/engine/region.h"

namespace pellith::interpreter::native {

// The code entered at `at`, one of its entry points, with the machine and the
// jumps left of a limited run (counted down, and left as they are when the
// code returns). The result: the op at which the run stopped, with bit 32
// when a jump held back by the limit ended it, bit 33 when the run goes on
// in the interpreter at that op.
using NativeEntry = uint64_t (*)(MachineState* m, uint64_t* jumpsLeft, const void* at);
constexpr uint64_t kLimitReached = uint64_t{1} << 32;
constexpr uint64_t kLeft = uint64_t{1} << 33;

struct NativeProgram {
    CodeMemory code;
    NativeEntry entry = nullptr;
    // The ops it may be entered at, in order, each with its code's address.
    std::vector<std::pair<uint32_t, const void*>> entryPoints;

    // The code's address for entering at `op`, or null.
    const void* entryPointAt(uint32_t op) const;
};

// The code of the region of the program for the text it was decoded from,
// which must outlive it. With `limited`, a jump about to be taken when no
// jump is left ends the run before it, and every taken jump counts one.
// Nothing when executable memory cannot be had.
std::optional<NativeProgram> translateRegion(const DecodedProgram& program, std::string_view text,
                                             const Region& region, bool limited);

// The code translateRegion makes of the region, as AsmJit's listing of its
// instructions and labels, each op's code after a comment that describeOp
// gives for it. Nothing when it cannot be compiled.
std::optional<std::string> listRegion(const DecodedProgram& program, std::string_view text,
                                      const Region& region,
                                      const std::function<std::string(uint32_t op)>& describeOp);

}  // namespace pellith::interpreter::native
