// Fetches and stores. A constant address is a cell kept in a register or its
// place in memory. A computed one is a register plus a displacement, which the
// addressing mode adds ("N@#24+@" is one load), behind a guard that sends the
// rare address that may be a kept cell's, or that wraps around 65536, the
// slow way, so that the cells stay in their registers across the access. (A
// computed label plus a constant is such an access too, of a jump table.)

#include <algorithm>

#include "interpreter/engine/native/compiler.h"

namespace pellith::interpreter::native {
namespace {

// The cell `at` names, for the slow way, which wraps the address around: in
// eax unless the register itself is the address.
x86::Mem wrappedCellAt(x86::Assembler& a, ComputedAddress at) {
    if (at.displacement == 0) return memoryCellAt(at.reg);
    a.lea(x86::eax, x86::ptr(qword(at.reg), at.displacement));
    a.movzx(x86::eax, x86::ax);
    return memoryCellAt(kRax);
}

}  // namespace

Compiler::AddressRange Compiler::rangeOf(ComputedAddress at, uint8_t mask) const {
    const int32_t d = at.displacement;
    AddressRange r{};
    r.bottom = 0;
    r.top = 0xFFFF;
    for (int j = 0; j < memoryCells.count; ++j) {
        if (kMemoryCellRegisters[j] != at.reg) continue;
        if (s.below[j] != 0) r.top = s.below[j] - 1;
        r.bottom = std::min<int32_t>(s.atLeast[j], r.top);
    }
    r.first = std::max(r.bottom, -d);
    r.last = std::min(r.top, 0xFFFF - d);
    r.lo = INT32_MAX;
    r.hi = INT32_MIN;
    forEachCell(mask, [&](int j) {
        r.lo = std::min(r.lo, memoryCells.address[j] - d);
        r.hi = std::max(r.hi, memoryCells.address[j] - d);
    });
    r.lo = std::max(r.lo, r.first);
    r.hi = std::min(r.hi, r.last);
    return r;
}

bool Compiler::needsGuard(ComputedAddress at, uint8_t mask) const {
    const AddressRange r = rangeOf(at, mask);
    return r.first > r.bottom || r.last < r.top || r.lo <= r.hi;
}

void Compiler::emitAddressGuard(ComputedAddress at, uint8_t mask, Label slow) {
    const AddressRange range = rangeOf(at, mask);
    const x86::Gp r = dword(at.reg);
    // Slow unless the register is from `from` to `to`; slow when it is.
    const auto slowOutside = [&](int32_t from, int32_t to) {
        if (from == range.bottom && to == range.top) return;
        if (from == range.bottom) {
            a.cmp(r, Imm(to));
            a.ja(slow);
        } else if (to == range.top) {
            a.cmp(r, Imm(from));
            a.jb(slow);
        } else {
            a.lea(x86::eax, x86::ptr(qword(at.reg), -from));
            a.cmp(x86::eax, Imm(to - from));
            a.ja(slow);
        }
    };
    const auto slowInside = [&](int32_t from, int32_t to) {
        if (from == to) {
            a.cmp(r, Imm(from));
            a.je(slow);
        } else if (from == 0) {
            a.cmp(r, Imm(to));
            a.jbe(slow);
        } else {
            a.lea(x86::eax, x86::ptr(qword(at.reg), -from));
            a.cmp(x86::eax, Imm(to - from));
            a.jbe(slow);
        }
    };
    const auto [bottom, top, first, last, lo, hi] = range;
    if (first > last || (lo == first && hi == last)) return a.jmp(slow), void();
    if (lo > hi) return slowOutside(first, last);
    if (lo == first) return slowOutside(hi + 1, last);
    if (hi == last) return slowOutside(first, lo - 1);
    slowInside(lo, hi);
    slowOutside(first, last);
}

void Compiler::compileFetch() {
    settleFlags();
    const Value address = s.S[0];
    if (!address.isConstant()) return compileFetchAt({address.reg, 0});
    const int j = memoryCells.find(address.constant);
    if (j >= 0) {
        needCell(j);
        s.S[0] = Value::inRegister(kMemoryCellRegisters[j]);
    } else {
        const uint8_t r = resultTarget();
        a.movzx(dword(r), memoryCell(address.constant));
        s.S[0] = Value::inRegister(r);
    }
}

uint8_t Compiler::fetchRegister(uint8_t address) {
    if (const std::optional<uint8_t> cell = cellStoredNext()) return *cell;
    // Else the address's own register where nothing else needs it.
    return s.usesOf(address) == 0 && !isMemoryCellRegister(address) ? address : allocate();
}

void Compiler::compileFetchAt(ComputedAddress at) {
    if (s.fetchedReg != StackState::kNoFetched && s.fetchedBase == at.reg &&
        s.fetchedDisplacement == at.displacement) {
        s.S[0] = Value::inRegister(s.fetchedReg);
        return;
    }
    s.S[0] = Value::of(0);
    s.forgetFetched();
    const uint8_t r = fetchRegister(at.reg);
    if (needsGuard(at, s.dirty)) {
        // Memory is behind the dirty cells: the slow way stores them first.
        const StackState state = s;
        const Label back = a.newLabel();
        emitAddressGuard(at, s.dirty, outOfLine([=, this] {
                             storeDirtyCells(state);
                             a.movzx(dword(r), wrappedCellAt(a, at));
                             a.jmp(back);
                         }));
        a.movzx(dword(r), memoryCellAt(at.reg, at.displacement));
        a.bind(back);
    } else {
        a.movzx(dword(r), memoryCellAt(at.reg, at.displacement));
    }
    s.S[0] = Value::inRegister(r);
    if (isMemoryCellRegister(at.reg) && !isMemoryCellRegister(r)) {
        s.fetchedReg = r;
        s.fetchedBase = at.reg;
        s.fetchedDisplacement = at.displacement;
    }
}

void Compiler::storeValue(const x86::Mem& cell, const Value& v) {
    if (v.isConstant())
        a.mov(cell, Imm(v.constant));
    else
        a.mov(cell, word(v.reg));
}

Compiler::Bounds Compiler::boundsOfStored(int j, const Value& value) const {
    if (value.isConstant())
        return {static_cast<uint16_t>(value.constant < 0xFFFF ? value.constant + 1 : 0),
                value.constant};
    // "J@#1-J!": a step down that cannot wrap around keeps the bound above.
    // (Moving the bound below with it, or keeping a bound through a step
    // up, would make a new state at every round of many loops.)
    const auto part = [&](int back) { return partAt(program, partOp, partIndex - back); };
    if (partIndex >= 5 && part(1).code == OpCode::PushConst && part(5).code == OpCode::PushConst &&
        part(1).fields[0] == memoryCells.address[j] && part(5).fields[0] == part(1).fields[0] &&
        part(4).code == OpCode::Fetch && part(3).code == OpCode::PushConst) {
        const uint16_t step = part(3).fields[0];
        if (part(2).code == OpCode::Subtract && s.atLeast[j] >= step) return {s.below[j], 0};
        return {};
    }
    // A copy of another kept cell, which its register holds.
    for (int i = 0; i < memoryCells.count; ++i)
        if (i != j && value.isRegister() && value.reg == kMemoryCellRegisters[i] &&
            ((s.loaded >> i) & 1))
            return {s.below[i], s.atLeast[i]};
    return {};
}

void Compiler::compileStore() {
    settleFlags();
    const Value address = s.S[0];
    if (!address.isConstant()) return compileStoreAt({address.reg, 0});
    const Value value = s.S[1];
    const int j = memoryCells.find(address.constant);
    if (j < 0) {
        storeValue(memoryCell(address.constant), value);
    } else {
        const Bounds bounds = boundsOfStored(j, value);
        // Storing its own register: the op before changed it in place.
        if (!(value.isRegister() && value.reg == kMemoryCellRegisters[j])) {
            copyOnWrite(kMemoryCellRegisters[j]);
            load(kMemoryCellRegisters[j], s.S[1]);
        }
        s.loaded |= static_cast<uint8_t>(1u << j);
        s.dirty |= static_cast<uint8_t>(1u << j);
        s.below[j] = bounds.below;
        s.atLeast[j] = bounds.atLeast;
    }
    s.dropTwo();
}

void Compiler::compileStoreAt(ComputedAddress at) {
    s.forgetFetched();
    if (needsGuard(at, s.loaded)) {
        // The slow way loads the cells in registers again: no stack value
        // may stay in one. (The address's register is no stack value.)
        forEachCell(s.loaded, [&](int j) { copyOnWrite(kMemoryCellRegisters[j], at.reg); });
        const Value value = s.S[1];
        const StackState state = s;
        const Label back = a.newLabel();
        emitAddressGuard(at, s.loaded, outOfLine([=, this] {
                             storeDirtyCells(state);
                             storeValue(wrappedCellAt(a, at), value);
                             loadCells(state.loaded);
                             a.jmp(back);
                         }));
        storeValue(memoryCellAt(at.reg, at.displacement), value);
        a.bind(back);
        s.below = s.atLeast = {};  // the slow way may have stored into a kept cell
    } else {
        storeValue(memoryCellAt(at.reg, at.displacement), s.S[1]);
    }
    // Or the store reached a kept cell that was not loaded, which the guard
    // leaves out.
    forEachCell(allCells() & ~s.loaded, [&](int j) { s.below[j] = s.atLeast[j] = 0; });
    s.dropTwo();
}

bool Compiler::compileAddressedAccess(OpCode op) {
    const std::optional<BasePart> next = partAhead(1);
    if (!next) return false;
    // "#1 S@#97+ ]": a jump always taken to a computed label, the op's last
    // part, is an access too, of its jump table.
    const bool jump = next->code == OpCode::Jump && s.S[2].isConstant() && s.S[2].constant != 0 &&
                      partIndex + 2 == basePartsOf(program.codeAt(partOp)).count &&
                      mayMakeJumpTable();
    if (!jump && next->code != OpCode::Fetch && next->code != OpCode::Store) return false;
    const Value left = s.S[1], right = s.S[0];
    ComputedAddress at{};
    if (left.isRegister() && right.isConstant() && (op == OpCode::Add || op == OpCode::Subtract))
        at = {left.reg, op == OpCode::Add ? right.constant : -int32_t{right.constant}};
    else if (op == OpCode::Add && left.isConstant() && right.isRegister())
        at = {right.reg, left.constant};
    else
        return false;
    settleFlags();          // the guard changes the flags
    s.S[0] = Value::of(0);  // the sum's stack move; the access takes its place
    s.pop();
    if (jump) {
        compileComputedJump(partOp, at);
        reachable = false;  // and the op's last part is not compiled
        return true;
    }
    ++partsToSkip;
    if (next->code == OpCode::Fetch)
        compileFetchAt(at);
    else
        compileStoreAt(at);
    return true;
}

}  // namespace pellith::interpreter::native
