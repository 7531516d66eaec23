// Pellith's idioms, the op table's I rows (a xor, a cell less its low bits,
// a right shift), each compiled to one or two instructions in place of the
// parts after its operands. An idiom without a native form here fails to
// build.

#include <bit>

#include "interpreter/engine/native/compiler.h"

namespace pellith::interpreter::native {
namespace {

constexpr bool hasNativeForm(OpCode idiom) {
    switch (idiom) {
        case OpCode::XorCells:
        case OpCode::ClearLowBits:
        case OpCode::ShiftRight: return true;
        default: return false;
    }
}

constexpr bool everyIdiomHasANativeForm() {
    for (const Idiom& idiom : kIdioms)
        if (!hasNativeForm(idiom.op)) return false;
    return true;
}
static_assert(everyIdiomHasANativeForm(),
              "an idiom of the op table has no native form in compileIdiomForm");

}  // namespace

bool Compiler::compileIdiomForm(const Idiom& idiom) {
    settleFlags();
    const Value left = s.S[1], right = s.S[0];
    if (!left.isRegister()) return false;
    const uint8_t r = allocate();
    switch (idiom.op) {
        case OpCode::XorCells:  // a | b, a & b, ^, &: a xor b
            if (!right.isRegister()) return false;
            a.mov(dword(r), dword(left.reg));
            a.xor_(dword(r), dword(right.reg));
            break;
        case OpCode::ClearLowBits:  // x & mask, x - that: x with the mask's bits clear
            if (!right.isConstant()) return false;
            a.mov(dword(r), dword(left.reg));
            a.and_(dword(r), Imm(static_cast<uint16_t>(~right.constant)));
            break;
        case OpCode::ShiftRight:  // ... then / (mask + 1), a power of two
            if (!right.isConstant()) return false;
            a.mov(dword(r), dword(left.reg));
            a.shr(dword(r), std::countr_one(right.constant));
            break;
        default: return false;
    }
    // The stack moves of the parts the form stands for, typed by the op table.
    for (int k = idiom.operands; k < idiom.count; ++k) s.move(opInfo(idiom.parts[k].code).stack);
    s.S[0] = Value::inRegister(r);
    partsToSkip = idiom.count - idiom.operands - 1;
    return true;
}

}  // namespace pellith::interpreter::native
