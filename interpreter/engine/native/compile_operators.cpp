// The two-operand commands: folded, done by one operand alone, or compiled.

#include <bit>

#include "interpreter/engine/native/compiler.h"
#include "interpreter/engine/operators.h"

namespace pellith::interpreter::native {
namespace {

// How the native code computes each operator of the op table; an operator
// without a form here fails to build.
enum class OperatorForm : uint8_t { None, Arithmetic, Compare, Divide };
constexpr OperatorForm formOf(OpCode op) {
    switch (op) {
        case OpCode::Add:
        case OpCode::Subtract:
        case OpCode::Multiply:
        case OpCode::And:
        case OpCode::Or: return OperatorForm::Arithmetic;
        case OpCode::Less:
        case OpCode::Greater:
        case OpCode::Equal: return OperatorForm::Compare;
        case OpCode::Divide: return OperatorForm::Divide;
        default: return OperatorForm::None;
    }
}
#define PELLITH_HAS_NATIVE_FORM(name, ...)                    \
    static_assert(formOf(OpCode::name) != OperatorForm::None, \
                  "the operator " #name " has no native form in compile_operators.cpp");
PELLITH_OPERATORS(PELLITH_HAS_NATIVE_FORM)
#undef PELLITH_HAS_NATIVE_FORM

}  // namespace

// The result when one operand decides it with no code: x+0, x*1, x&0...
bool Compiler::identity(OpCode op, const Value& left, const Value& right, Value& result) {
    const auto known = [](const Value& v, uint16_t c) { return v.isConstant() && v.constant == c; };
    switch (op) {
        case OpCode::Add:
        case OpCode::Or:
            if (known(right, 0)) return result = left, true;
            if (known(left, 0)) return result = right, true;
            if (op == OpCode::Or && (known(left, 0xFFFF) || known(right, 0xFFFF)))
                return result = Value::of(0xFFFF), true;
            return false;
        case OpCode::Subtract:
            if (known(right, 0)) return result = left, true;
            return false;
        case OpCode::Multiply:
        case OpCode::And: {
            const uint16_t one = op == OpCode::Multiply ? 1 : 0xFFFF;
            if (known(right, one)) return result = left, true;
            if (known(left, one)) return result = right, true;
            if (known(left, 0) || known(right, 0)) return result = Value::of(0), true;
            return false;
        }
        case OpCode::Divide:
            if (known(right, 1)) return result = left, true;
            if (known(right, 0) || known(left, 0)) return result = Value::of(0), true;
            return false;
        default: return false;
    }
}

void Compiler::compileOperator(OpCode op) {
    const Value left = s.S[1], right = s.S[0];
    Value result;
    uint16_t folded = 0;
    if (left.isConstant() && right.isConstant() &&
        operateOn(op, left.constant, right.constant, folded)) {
        result = Value::of(folded);
    } else if (identity(op, left, right, result)) {
    } else if (compileAddressedAccess(op)) {
        return;
    } else if (compileFlagsWithTruth(op, result) || compileFlagsAndBit(op, result)) {
    } else if (((op == OpCode::Subtract && right.isFlags() && !left.isFlags()) ||
                (op == OpCode::Add && left.isFlags() != right.isFlags())) &&
               flagsOnlyIn(right.isFlags() ? 0 : 1)) {
        result = compileAddFlag(op);
    } else {
        settleFlags();
        if (formOf(op) == OperatorForm::Divide) {
            // The quotient is in eax; its register is taken once the
            // operands have gone.
            compileDivide();
            s.S[0] = Value::of(0);
            s.pop();
            const uint8_t r = resultTarget();
            a.mov(dword(r), x86::eax);
            s.S[0] = Value::inRegister(r);
            return;
        }
        if (formOf(op) == OperatorForm::Compare)
            result = compileCompare(op);
        else
            result = compileArithmetic(op);
    }
    s.S[0] = result;
    s.pop();
}

Value Compiler::compileCompare(OpCode op) {
    const Value left = s.S[1], right = s.S[0];
    if (op == OpCode::Equal) {
        const Value& r = left.isRegister() ? right : left;
        const uint8_t l = left.isRegister() ? left.reg : right.reg;
        if (r.isRegister()) {
            a.cmp(dword(l), dword(r.reg));
        } else if (r.constant == 0) {
            a.cmp(dword(l), 1);  // below 1: the outcome in the carry flag
            return Value::inFlags(static_cast<uint8_t>(CondCode::kB));
        } else {
            a.cmp(dword(l), Imm(r.constant));
        }
        return Value::inFlags(static_cast<uint8_t>(CondCode::kE));
    }
    // below < above, with the outcome in the carry flag where it can be (a
    // constant below is the register at or above it plus one), which
    // adc and sbb take as it is.
    const Value below = op == OpCode::Less ? left : right;
    const Value above = op == OpCode::Less ? right : left;
    // A kept cell compared with a constant: what a branch on it tells.
    const auto outcome = [&](CondCode cc, uint8_t r, uint32_t k) {
        return isMemoryCellRegister(r) && k != 0 && k <= 0xFFFF
                   ? Value::comparing(static_cast<uint8_t>(cc), r, static_cast<uint16_t>(k))
                   : Value::inFlags(static_cast<uint8_t>(cc));
    };
    if (below.isRegister() && above.isRegister()) {
        a.cmp(dword(below.reg), dword(above.reg));
        return Value::inFlags(static_cast<uint8_t>(CondCode::kB));
    }
    if (below.isRegister()) {
        a.cmp(dword(below.reg), Imm(above.constant));
        return outcome(CondCode::kB, below.reg, above.constant);
    }
    if (below.constant < 0xFFFF) {
        a.cmp(dword(above.reg), Imm(below.constant + 1));
        return outcome(CondCode::kAE, above.reg, below.constant + 1u);
    }
    a.cmp(dword(above.reg), Imm(below.constant));  // 65535 < x: never
    return Value::inFlags(static_cast<uint8_t>(CondCode::kA));
}

bool Compiler::compileFlagsWithTruth(OpCode op, Value& result) {
    if (op != OpCode::And && op != OpCode::Or) return false;
    const int flagSlot = s.S[1].isFlags() ? 1 : 0;
    const Value flags = s.S[flagSlot], truth = s.S[1 - flagSlot];
    if (!flags.isFlags() || !flagsOnlyIn(flagSlot) || !truth.isTruth()) return false;
    // The outcome as a byte against the truth's low byte, 0 or 255.
    a.set(static_cast<CondCode>(flags.cond), x86::al);
    if (op == OpCode::And)
        a.test(x86::al, x86::gpb(truth.reg));
    else
        a.or_(x86::al, x86::gpb(truth.reg));
    result = Value::inFlags(static_cast<uint8_t>(CondCode::kNE));
    return true;
}

bool Compiler::compileFlagsAndBit(OpCode op, Value& result) {
    if (op != OpCode::And) return false;
    const int flagSlot = s.S[1].isFlags() ? 1 : 0;
    const Value flags = s.S[flagSlot], mask = s.S[1 - flagSlot];
    if (!flags.isFlags() || !flagsOnlyIn(flagSlot) || !mask.isConstant() ||
        !std::has_single_bit(mask.constant))
        return false;
    // x + (c & 1) is x - truth(c), x - (c & 1) is x + truth(c): the outcome
    // added to or taken from x with no bit made ("X@#32767> #1& +").
    const std::optional<BasePart> next = partAhead(1);
    if (mask.constant == 1 && next &&
        (next->code == OpCode::Add || next->code == OpCode::Subtract)) {
        // The and's move, the outcome standing for the bit: then the
        // operands of the sum, whose move the caller makes.
        s.S[0] = flags;
        s.pop();
        result = compileAddFlag(next->code == OpCode::Add ? OpCode::Subtract : OpCode::Add);
        ++partsToSkip;
        return true;
    }
    const uint8_t r = resultTarget();
    a.mov(dword(r), 0);  // the whole register, and the flags kept
    a.set(static_cast<CondCode>(flags.cond), x86::gpb(r));
    if (mask.constant != 1) a.shl(dword(r), std::countr_zero(mask.constant));
    result = Value::inRegister(r);
    return true;
}

Value Compiler::compileArithmetic(OpCode op) {
    // And and or of two truths make one.
    const bool truth =
        (op == OpCode::And || op == OpCode::Or) && s.S[0].isTruth() && s.S[1].isTruth();
    Value other;
    // A 16-bit op keeps a register's upper half and so depends on what
    // it held before: the result goes into a register its operand was
    // moved into whole, never one the op writes first.
    const uint8_t r = resultRegister(1, op != OpCode::Subtract, other);
    const bool k = other.isConstant();
    const Imm c(other.constant);
    switch (op) {
        case OpCode::Add: k ? a.add(word(r), c) : a.add(word(r), word(other.reg)); break;
        case OpCode::Subtract: k ? a.sub(word(r), c) : a.sub(word(r), word(other.reg)); break;
        case OpCode::And: k ? a.and_(dword(r), c) : a.and_(dword(r), dword(other.reg)); break;
        case OpCode::Or: k ? a.or_(dword(r), c) : a.or_(dword(r), dword(other.reg)); break;
        case OpCode::Multiply:
            if (k && std::has_single_bit(other.constant))
                a.shl(word(r), std::countr_zero(other.constant));  // "#128*"
            else
                k ? a.imul(word(r), word(r), c) : a.imul(word(r), word(other.reg));
            break;
        default: throw CannotCompile{};  // an arithmetic form with no code: the interpreter runs it
    }
    return truth ? Value::truthIn(r) : Value::inRegister(r);
}

Value Compiler::compileAddFlag(OpCode op) {
    const int flagSlot = s.S[0].isFlags() ? 0 : 1;
    const CondCode cc = static_cast<CondCode>(s.S[flagSlot].cond);
    const bool addsFlag = op == OpCode::Subtract;
    Value unused;
    const uint8_t r = resultRegister(1 - flagSlot, false, unused);  // mov only: flags kept
    if (cc == CondCode::kB) {
        addsFlag ? a.adc(word(r), 0) : a.sbb(word(r), 0);
    } else if (cc == CondCode::kAE) {
        addsFlag ? a.sbb(word(r), -1) : a.adc(word(r), -1);
    } else {
        const uint8_t t = allocate(r);
        a.mov(dword(t), 0);  // the whole register, and the flags kept
        a.set(cc, x86::gpb(t));
        addsFlag ? a.add(word(r), word(t)) : a.sub(word(r), word(t));
    }
    return Value::inRegister(r);
}

void Compiler::compileDivide() {
    const Value left = s.S[1], right = s.S[0];
    if (right.isConstant()) {
        const uint32_t d = right.constant;  // 2 or more: identity() took 0 and 1
        const x86::Gp n = qword(left.reg);  // a constant left was folded
        if (std::has_single_bit(d)) {
            // (n + (d/2 - 1) + ((n / d) & 1)) / d: halves go to the even one
            const int k = std::countr_zero(d);
            a.mov(x86::eax, dword(left.reg));
            a.shr(x86::eax, k);
            a.and_(x86::eax, 1);
            a.lea(x86::eax, x86::ptr(n, x86::rax, 0, static_cast<int32_t>(d / 2 - 1)));
            a.shr(x86::eax, k);
        } else if (d % 2 == 1) {
            // No halves: (n + (d-1)/2) / d, the division by a multiply by
            // 2^40 / d rounded up, exact for every dividend below 2^17.
            a.lea(x86::eax, x86::ptr(n, static_cast<int32_t>(d / 2)));
            a.mov(x86::rdx, Imm(((uint64_t{1} << 40) + d - 1) / d));
            a.imul(x86::rax, x86::rdx);
            a.shr(x86::rax, 40);
        } else {
            const uint8_t t = allocate();
            a.mov(dword(t), Imm(d));
            a.mov(x86::eax, dword(left.reg));
            a.xor_(x86::edx, x86::edx);
            a.div(dword(t));
            emitRoundQuotient();
            a.cmp(x86::edx, Imm(d + 1));  // q += 2r + (q & 1) > d
            a.sbb(x86::eax, -1);
        }
    } else {
        const Label done = a.newLabel();
        a.xor_(x86::eax, x86::eax);
        a.test(dword(right.reg), dword(right.reg));
        a.jz(done);
        load(kRax, left);
        a.xor_(x86::edx, x86::edx);
        a.div(dword(right.reg));
        emitRoundQuotient();
        a.cmp(dword(right.reg), x86::edx);  // q += d < 2r + (q & 1)
        a.adc(x86::eax, 0);
        a.bind(done);
    }
}

void Compiler::emitRoundQuotient() {
    a.add(x86::edx, x86::edx);
    a.bt(x86::eax, 0);
    a.adc(x86::edx, 0);
}

}  // namespace pellith::interpreter::native
