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
    s.forgetFetched();
    settleFlags();
    const Value left = s.S[1], right = s.S[0];
    if (!left.isRegister() ||
        !(idiom.op == OpCode::XorCells ? right.isRegister() : right.isConstant()))
        return false;
    // The result in the left operand's register where nothing else needs
    // it, as an operator's would be; the cell's it is stored into after the
    // parts the form stands for, as there.
    partsToSkip = idiom.count - idiom.operands - 1;
    Value other;
    const uint8_t r = resultRegister(1, idiom.op == OpCode::XorCells, other);
    switch (idiom.op) {
        case OpCode::XorCells:  // a | b, a & b, ^, &: a xor b
            a.xor_(dword(r), dword(other.reg));
            break;
        case OpCode::ClearLowBits:  // x & mask, x - that: x with the mask's bits clear
            a.and_(dword(r), Imm(static_cast<uint16_t>(~other.constant)));
            break;
        case OpCode::ShiftRight:  // ... then / (mask + 1), a power of two
            a.shr(dword(r), std::countr_one(other.constant));
            break;
        default: throw CannotCompile{};  // not reached: hasNativeForm lists every idiom
    }
    // The stack moves of the parts the form stands for, typed by the op table.
    for (int k = idiom.operands; k < idiom.count; ++k) s.move(opInfo(idiom.parts[k].code).stack);
    s.S[0] = Value::inRegister(r);
    return true;
}

}  // namespace pellith::interpreter::native
