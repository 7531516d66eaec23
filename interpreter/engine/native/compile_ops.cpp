// An op's parts one after the other, the parts ahead of the one being
// compiled, and the base ops but the operators, the jumps and memory:
// constants, digits, input and output.

#include "interpreter/engine/native/compiler.h"
#include "interpreter/engine/native/glue.h"
#include "platform/signals.h"

namespace pellith::interpreter::native {

// Walks one op part by part, compiling against the symbolic stack `s`, so that a constant costs no
// code until something needs it in a register. Each part goes from compileOp to compilePart, which
// makes its code here or hands it to the operator, memory or jump code. Code that covers later
// parts too counts them in partsToSkip; compileOp works that count off, carrying what is left into
// the next op. The helpers that choose a result's register look ahead through partAhead for a
// store, so that a value can be made directly in its cell's register.
void Compiler::compileOp(uint32_t i) {
    partOp = i;
    const Parts& parts = basePartsOf(program.codeAt(i));
    // Where the native form of an idiom among the parts begins, and its idiom.
    int formAt = -1;
    const Idiom* idiom = nullptr;
    for (partIndex = 0; partIndex < parts.count && reachable; ++partIndex) {
        if (partsToSkip > 0) {  // compiled with the ones before, as an idiom
            --partsToSkip;
            continue;
        }
        if (++partsCompiled % kPartsBetweenSignalChecks == 0 && platform::signalsPending())
            platform::serviceSignals();
        // The operands of an idiom are compiled as ordinary parts first: with two of them and the
        // idiom found at part 3, the form is tried at part 5. If compileIdiomForm refuses, the
        // parts from there on are compiled one by one.
        if (parts.idiom[partIndex] >= 0) {
            idiom = &kIdioms[parts.idiom[partIndex]];
            formAt = partIndex + idiom->operands;
        }
        if (partIndex == formAt && compileIdiomForm(*idiom)) continue;
        compilePart(partAt(program, i, partIndex), i);
    }
}

std::optional<BasePart> Compiler::partAhead(int ahead) const {
    uint32_t i = partOp;
    int k = partIndex + ahead;
    // One ahead of part 1 in an op of two parts gives k = 2, which becomes part 0 of the next op.
    // Reaching blockEnd gives nothing, which also ends the search in storedNextInto.
    while (k >= basePartsOf(program.codeAt(i)).count) {
        k -= basePartsOf(program.codeAt(i)).count;
        i = program.next(i);
        if (i == blockEnd) return std::nullopt;
    }
    return partAt(program, i, k);
}

bool Compiler::storedNextInto(uint16_t address) const {
    // The parts are read in pairs, a constant and what uses it. For "#74+A!" the first pair is 74
    // and Add, so the search goes on; the second is A's address and Store, which decides it.
    // Another kind of pair, one with Divide for example, answers false.
    for (int ahead = 1 + partsToSkip;; ahead += 2) {
        const std::optional<BasePart> push = partAhead(ahead), then = partAhead(ahead + 1);
        if (!push || !then || push->code != OpCode::PushConst) return false;
        if (then->code == OpCode::Store) return push->fields[0] == address;
        // An operator with a constant changes the result in place in turn.
        if (then->code != OpCode::Add && then->code != OpCode::Subtract &&
            then->code != OpCode::Multiply && then->code != OpCode::And && then->code != OpCode::Or)
            return false;
    }
}

bool Compiler::updatesItsCell(int k) const {
    const Value& v = s.S[k];
    // With a second use, changing the register in place would change the other stack slot too.
    if (!v.isRegister() || s.usesOf(v.reg) != 1) return false;
    for (int j = 0; j < memoryCells.count; ++j)
        if (kMemoryCellRegisters[j] == v.reg) return storedNextInto(memoryCells.address[j]);
    return false;
}

uint8_t Compiler::resultRegister(int k, bool commutative, Value& other) {
    const int o = 1 - k;
    // For 5 - x with k = 1, the constant has no register to change and the operands may not trade
    // places, so 5 is loaded into a new register and x becomes `other`. For 5 + x the sum may be
    // made in x's own register, with 5 as `other`.
    if (updatesItsCell(k) || owns(k)) {
        other = s.S[o];
        return s.S[k].reg;
    }
    if (commutative && (updatesItsCell(o) || owns(o))) {
        other = s.S[k];
        return s.S[o].reg;
    }
    other = s.S[o];
    const uint8_t r = resultTarget();
    load(r, s.S[k]);
    return r;
}

std::optional<uint8_t> Compiler::cellStoredNext() const {
    // A cell register that a stack slot still holds is passed over: a result written there would
    // destroy that slot's value, perhaps an operand not yet read.
    for (int j = 0; j < memoryCells.count; ++j)
        if (s.usesOf(kMemoryCellRegisters[j]) == 0 && storedNextInto(memoryCells.address[j]))
            return kMemoryCellRegisters[j];
    return std::nullopt;
}

uint8_t Compiler::resultTarget() {
    const std::optional<uint8_t> cell = cellStoredNext();
    return cell ? *cell : allocate();
}

void Compiler::compilePart(const BasePart& part, uint32_t op) {
    // What keeps the register of a computed fetch as it was: constants,
    // fetches, comparisons, jumps, and the operators that do not take it
    // (a sum may be the address of the same fetch again).
    const auto takes = [&](int k) { return s.S[k].isRegister() && s.S[k].reg == s.fetchedReg; };
    // This comes before the part's own code, while S0 and S1 are still its operands. Multiply and
    // Divide reach the default and forget the fetched register whatever they take.
    switch (part.code) {
        case OpCode::PushConst:
        case OpCode::PushSix:
        case OpCode::Fetch:
        case OpCode::Greater:
        case OpCode::Less:
        case OpCode::Equal:
        case OpCode::Jump:
        case OpCode::JumpToMissing: break;
        case OpCode::Add:
        case OpCode::Subtract:
        case OpCode::And:
        case OpCode::Or:
            if (takes(0) || takes(1)) s.forgetFetched();
            break;
        case OpCode::Invert:
            if (takes(0)) s.forgetFetched();
            break;
        default: s.forgetFetched(); break;
    }
    switch (part.code) {
        case OpCode::PushConst: s.push(Value::of(part.fields[0])); return;
        case OpCode::PushSix:
            for (int k = 0; k < fieldCount(OpCode::PushSix); ++k) s.push(Value::of(part.fields[k]));
            return;
        case OpCode::Extend: return compileExtend(part.fields[0], part.fields[1]);
        case OpCode::Input: return compileInput();
        case OpCode::Invert: return compileInvert();
        case OpCode::Store: return compileStore();
        case OpCode::Fetch: return compileFetch();
        case OpCode::Newline:
            settleFlags();
            return emitCallOut(s, addressOf(&glue::writeNewline), {});
        case OpCode::Newlines:
            settleFlags();
            return emitCallOut(s, addressOf(&glue::writeNewlines), {Argument::of(part.fields[0])});
        case OpCode::WriteNumber: return compileWrite(addressOf(&glue::writeNumber));
        case OpCode::WriteChar: return compileWrite(addressOf(&glue::writeChar));
        case OpCode::WriteString: {
            settleFlags();
            // The address itself goes into the code as a constant, so the text must stay in place
            // for as long as the code may run.
            const uint64_t bytes = reinterpret_cast<uint64_t>(text.data() + part.index);
            return emitCallOut(s, addressOf(&glue::writeBytes),
                               {Argument::of(bytes), Argument::of(part.fields[0])});
        }
        case OpCode::Jump: return compileJump(op);
        case OpCode::JumpToMissing:  // a "]" whose label no "[" defines: it ends the run if taken
            s.push(Value::of(part.fields[0]));
            return compileJump(op);
        case OpCode::CheckSignals: settleFlags(); return emitSignalCheck();
        case OpCode::Goto:
            emitEdge(part.index, entryAt(part.index), true);
            reachable = false;
            return;
        case OpCode::Stop:
        case OpCode::EndOfText:
            settleFlags();
            emitExit(s, op, 0);
            reachable = false;
            return;
        default: return compileOperator(part.code);
    }
}

void Compiler::compileExtend(uint16_t multiplier, uint16_t addend) {
    Value& top = s.S[0];
    if (multiplier == 0) top = Value::of(0);
    if (top.isConstant()) {
        // With multiplier 10 and addend 7, a top of 4 becomes 47, and 6554 becomes 65547, kept as
        // 11. The product is taken in 32 unsigned bits because two uint16_t operands would be
        // multiplied as int, which 65535 * 65535 overflows.
        top = Value::of(static_cast<uint16_t>(uint32_t{top.constant} * multiplier + addend));
        return;
    }
    settleFlags();
    const uint8_t r = own(0);
    if (multiplier != 1) a.imul(word(r), word(r), Imm(multiplier));
    if (addend != 0) a.add(word(r), Imm(addend));
    s.S[0] = Value::inRegister(r);  // no longer a truth it may have been
}

void Compiler::compileInput() {
    settleFlags();
    emitCallOut(s, addressOf(&glue::inputNumber), {});
    s.push(Value::of(0));
    const uint8_t r = resultTarget();
    a.mov(dword(r), x86::eax);
    s.S[0] = Value::inRegister(r);
}

void Compiler::compileInvert() {
    Value& top = s.S[0];
    if (top.isConstant()) {
        top = Value::of(static_cast<uint16_t>(~top.constant));
    } else if (top.isFlags() && flagsOnlyIn(0)) {
        // Reversing the condition needs no code. It is done only where no other slot holds the
        // flags, because settleFlags turns a single outcome into a value and so relies on all the
        // slots in flags having the same condition.
        top.cond = static_cast<uint8_t>(x86::negateCond(static_cast<CondCode>(top.cond)));
    } else {
        settleFlags();
        // Read before own(), which may put a plain register value without the truth mark into the
        // slot.
        const bool truth = top.isTruth();  // the inverse of a truth is one
        a.not_(word(own(0)));
        s.S[0].truth = truth;
    }
}

void Compiler::compileWrite(uint64_t function) {
    settleFlags();
    // The value stays on the stack until the call is made, so its register still counts as used.
    emitCallOut(s, function, {Argument::from(s.S[0])});
    s.dropTop();
}

}  // namespace pellith::interpreter::native
