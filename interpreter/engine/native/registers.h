#pragma once
// The registers of the generated code and what each is for, and the frame it
// keeps on the machine stack.
//
//   rbx          the MachineState: memory and stack cells at fixed offsets
//   rax, rdx     scratch within one op (division, addresses, calls)
//   homes        where the six stack cells are at a block's canonical entry:
//                five callee-saved registers and rsi
//   cell regs    memory cells with constant addresses held in registers
//   the others   (any cell register left over) hold stack values within a
//                block, like the homes
//
// Calls out save the caller-saved registers that hold stack values in the
// frame, and load the cell registers again afterwards.

#include <array>
#include <cstdint>

namespace pellith::interpreter::native {

// x86-64 general register numbers, as the instruction encoding has them.
enum Reg : uint8_t {
    kRax = 0,
    kRcx,
    kRdx,
    kRbx,
    kRsp,
    kRbp,
    kRsi,
    kRdi,
    kR8,
    kR9,
    kR10,
    kR11,
    kR12,
    kR13,
    kR14,
    kR15,
};

constexpr std::array<uint8_t, 6> kHomes = {kRbp, kR12, kR13, kR14, kR15, kRsi};
// Six cells at most: no op needs more than the six homes for stack values
// (each takes its new register once an old one has gone, or has a cell's).
constexpr int kMaxMemoryCellRegisters = 6;
constexpr std::array<uint8_t, kMaxMemoryCellRegisters> kMemoryCellRegisters = {kRcx, kRdi, kR8,
                                                                               kR9,  kR10, kR11};
// Every register that may hold a stack value, in the order they are taken:
// callee-saved first, which calls out need not save.
constexpr std::array<uint8_t, 12> kValueRegisters = {kRbp, kR12, kR13, kR14, kR15, kR11,
                                                     kRsi, kR10, kR9,  kR8,  kRdi, kRcx};

constexpr bool isCallerSaved(uint8_t r) {
    return r == kRax || r == kRcx || r == kRdx || r == kRsi || r == kRdi || (r >= kR8 && r <= kR11);
}

// The frame below the six saved registers: a save slot per caller-saved
// register a call out may have to keep, then the jumps left of a limited run
// and where the run that called the code keeps them. Its size keeps the
// stack 16-byte aligned at every call.
constexpr int saveSlot(uint8_t r) {
    return 8 * (r == kRcx ? 0 : r == kRdx ? 1 : r == kRsi ? 2 : r == kRdi ? 3 : 4 + (r - kR8));
}
constexpr int kJumpsLeftSlot = 64;
constexpr int kJumpsLeftPlaceSlot = 72;
constexpr int kFrameSize = 88;
static_assert((8 + 6 * 8 + kFrameSize) % 16 == 0, "calls out need an aligned stack");

}  // namespace pellith::interpreter::native
