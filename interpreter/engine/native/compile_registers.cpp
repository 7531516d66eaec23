// Which registers hold what: allocating them, the flags made into a value,
// and the memory cells kept in registers.

#include "interpreter/engine/native/compiler.h"

namespace pellith::interpreter::native {

// Decides which register may be taken or changed, by counting the stack slots in `s` that hold it;
// no separate list of free registers is kept. Code that changes a register gets a private one from
// own(), or first moves the stack's copies of a cell away with copyOnWrite.
bool Compiler::isMemoryCellRegister(uint8_t r) const {
    for (int j = 0; j < memoryCells.count; ++j)
        if (kMemoryCellRegisters[j] == r) return true;
    return false;
}

// Nothing is reserved: a second call before the first result is put into `s` gives the same
// register again, unless it is passed as `avoid`.
uint8_t Compiler::allocate(uint8_t avoid) const {
    for (uint8_t r : kValueRegisters)
        if (r != avoid && r != s.fetchedReg && !isMemoryCellRegister(r) && s.usesOf(r) == 0)
            return r;
    throw CannotCompile{};
}

void Compiler::load(uint8_t r, const Value& v) {
    if (v.isConstant())
        a.mov(dword(r), Imm(v.constant));
    else if (v.reg != r)
        a.mov(dword(r), dword(v.reg));
}

bool Compiler::owns(int k) const {
    const Value& v = s.S[k];
    return v.isRegister() && s.usesOf(v.reg) == 1 && !isMemoryCellRegister(v.reg);
}

uint8_t Compiler::own(int k) {
    if (owns(k)) return s.S[k].reg;
    const uint8_t r = allocate();
    load(r, s.S[k]);
    s.S[k] = Value::inRegister(r);
    return r;
}

void Compiler::settleFlags() {
    for (const Value v : s.S) {
        if (!v.isFlags()) continue;
        const uint8_t r = allocate();
        a.mov(dword(r), 0);  // the whole register, and the flags kept
        a.set(static_cast<CondCode>(v.cond), x86::gpb(r));
        // The 0 or 1 from setcc becomes 0 or 65535, with the upper half still zero. This changes
        // the flags, so it comes after they have been read.
        a.neg(word(r));
        s.replace(v, Value::truthIn(r));
        return;
    }
}

bool Compiler::flagsOnlyIn(int k) const {
    for (int i = 0; i < 6; ++i)
        if (i != k && s.S[i].isFlags()) return false;
    return true;
}

// To be called before the cell's new value is written, while the register still has the old one.
void Compiler::copyOnWrite(uint8_t cellRegister, uint8_t avoid) {
    if (s.usesOf(cellRegister) == 0) return;
    const uint8_t r = allocate(avoid);
    a.mov(dword(r), dword(cellRegister));
    s.replace(Value::inRegister(cellRegister), Value::inRegister(r));
}

void Compiler::storeDirtyCells(const StackState& state) {
    forEachCell(state.dirty, [&](int j) {
        a.mov(memoryCell(memoryCells.address[j]), word(kMemoryCellRegisters[j]));
    });
}

void Compiler::loadCells(uint8_t mask) {
    forEachCell(mask, [&](int j) {
        // Overwrites the register, so a dirty cell must have been stored first; zero-extension
        // lets the value serve as an address.
        a.movzx(dword(kMemoryCellRegisters[j]), memoryCell(memoryCells.address[j]));
    });
}

void Compiler::needCell(int j) {
    const uint8_t bit = static_cast<uint8_t>(1u << j);
    if ((s.loaded & bit) == 0) loadCells(bit);
    s.loaded |= bit;
}

uint8_t Compiler::aliasedCells(const StackState& state) const {
    uint8_t mask = 0;
    forEachCell(allCells(), [&](int j) {
        if (state.usesOf(kMemoryCellRegisters[j]) > 0) mask |= static_cast<uint8_t>(1u << j);
    });
    return mask;
}

}  // namespace pellith::interpreter::native
