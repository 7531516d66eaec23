#pragma once
// The six stack cells as the compiler knows them while it translates a block:
// each holds a constant, a register, or the outcome of the last comparison
// still in the processor's flags. The stack moves of the machine state
// (interpreter/engine/machine.h, the same ones) move these descriptions and
// cost no code; values move between
// registers only where blocks meet. With them, which memory cells kept in
// registers are in their registers now (a call out leaves them in memory, to
// be loaded again where they are next used) and which may differ from memory.

#include <array>
#include <cstdint>

#include "interpreter/engine/machine.h"
#include "interpreter/engine/native/registers.h"
#include "interpreter/engine/op_table.h"

namespace pellith::interpreter::native {

struct Value {
    enum class Kind : uint8_t { Constant, Register, Flags };
    Kind kind = Kind::Constant;
    uint8_t reg = 0;        // Register: which, holding the value zero-extended
    uint8_t cond = 0;       // Flags: the condition code under which it is 65535, else 0
    uint16_t constant = 0;  // Constant
    // Register: known to be a truth value, 0 or 65535, while a block is
    // compiled. Block entries know no truths (forgetTruths), so that the
    // versions' states never hold one.
    bool truth = false;

    static Value of(uint16_t v) { return {Kind::Constant, 0, 0, v}; }
    static Value inRegister(uint8_t r) { return {Kind::Register, r, 0, 0}; }
    static Value truthIn(uint8_t r) { return {Kind::Register, r, 0, 0, true}; }
    static Value inFlags(uint8_t cc) { return {Kind::Flags, 0, cc, 0}; }
    // The outcome of comparing register r with the constant k (not 0):
    // under `cc`, B or AE, what a branch on it tells of r.
    static Value comparing(uint8_t cc, uint8_t r, uint16_t k) { return {Kind::Flags, r, cc, k}; }
    bool isConstant() const { return kind == Kind::Constant; }
    bool isRegister() const { return kind == Kind::Register; }
    bool isFlags() const { return kind == Kind::Flags; }
    bool isTruth() const { return isRegister() && truth; }
    // The same value, whatever is known of it.
    bool operator==(const Value& v) const {
        return kind == v.kind && reg == v.reg && cond == v.cond && constant == v.constant;
    }
};

struct StackState {
    std::array<Value, 6> S;  // S[0] the top
    // Bit j for the cell kept in kMemoryCellRegisters[j]: loaded, the register holds
    // the cell; dirty, memory may not (dirty cells are loaded).
    uint8_t loaded = 0, dirty = 0;
    // Per kept cell: its value is below this, where not 0. A branch on a
    // comparison with a constant tells it ("N@#1001< n]": N is below 1001 at
    // n), and it holds until the cell is stored into; the guards of computed
    // addresses made of the cell leave out what it rules out. Per kept cell
    // too, its value is at least this (a branch tells it as well, "J@#0>":
    // J is at least 1 past it), kept by a copy to another cell and, with the
    // bound above, by a step down or up that cannot wrap around ("J@#1-J!"
    // keeps J below 900 where J is at least 1).
    std::array<uint16_t, kMaxMemoryCellRegisters> below{}, atLeast{};
    // The register a computed fetch read the cell at a kept cell's register
    // plus a displacement into, while neither can have changed: no store, no
    // call out and no operator on it since ("J@#99+@V@> ^e] J@#99+@ ..." takes
    // the cell once). No register when fetchedReg is kNoFetched.
    static constexpr uint8_t kNoFetched = 0xFF;
    uint8_t fetchedReg = kNoFetched, fetchedBase = 0;
    int32_t fetchedDisplacement = 0;

    bool operator==(const StackState&) const = default;

    // The machine state's stack moves; push brings v in.
    void push(Value v) {
        interpreter::push(*this);
        S[0] = v;
    }
    void pop() { interpreter::pop(*this); }
    void dropTop() { interpreter::dropTop(*this); }
    void dropTwo() { interpreter::dropTwo(*this); }
    // The move a base op makes, with 0 for what it brings or computes.
    void move(StackMove m) {
        switch (m) {
            case StackMove::Push: push(Value::of(0)); break;
            case StackMove::Operate:
                S[0] = Value::of(0);
                pop();
                break;
            case StackMove::DropTop: dropTop(); break;
            case StackMove::DropTwo: dropTwo(); break;
            case StackMove::Top: S[0] = Value::of(0); break;
            case StackMove::Fill: S.fill(Value::of(0)); break;
            case StackMove::None:
            case StackMove::Jump: break;  // the idioms hold no jump
        }
    }

    int usesOf(uint8_t reg) const {
        int n = 0;
        for (const Value& v : S) n += v.isRegister() && v.reg == reg;
        return n;
    }
    // Every cell that holds `from` holds `to` instead: the same value, known
    // another way.
    void replace(const Value& from, const Value& to) {
        for (Value& v : S)
            if (v == from) v = to;
    }
    void forgetFetched() { fetchedReg = kNoFetched; }
    void forgetTruths() {
        for (Value& v : S) v.truth = false;
    }
};

// The state at a block's canonical entry: S[i] in kHomes[i], every cell of
// `cells` in its register.
inline StackState canonicalState(uint8_t cells) {
    StackState s;
    for (int i = 0; i < 6; ++i) s.S[i] = Value::inRegister(kHomes[i]);
    s.loaded = s.dirty = cells;
    return s;
}

}  // namespace pellith::interpreter::native
