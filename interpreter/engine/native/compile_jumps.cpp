// "]", its condition and its target, and the jumps to labels no "[" defines.

#include "interpreter/engine/native/compiler.h"

namespace pellith::interpreter::native {

// "]": S0 the label, S1 the condition.
void Compiler::compileJump(uint32_t op) {
    if (!s.S[1].isFlags()) settleFlags();
    const Value condition = s.S[1];
    if (condition.isConstant() && condition.constant == 0) return;
    if (condition.isConstant()) {
        compileTakenJump(op, std::nullopt);
        reachable = false;
        return;
    }
    const CondCode taken =
        condition.isFlags() ? static_cast<CondCode>(condition.cond) : CondCode::kNZ;
    if (condition.isRegister()) a.test(dword(condition.reg), dword(condition.reg));
    const StackState before = s;
    if (condition.isFlags()) s.replace(condition, Value::of(0xFFFF));
    compileTakenJump(op, taken);
    s = before;
    s.replace(condition, Value::of(0));
    reachable = true;
}

void Compiler::compileTakenJump(uint32_t op, std::optional<CondCode> condition) {
    const Value label = s.S[0];
    if (label.isConstant() && program.labelEntry[label.constant & 0xFF] == kNoLabel) {
        const StackState state = s;
        if (!condition) return emitExit(state, op, false);
        a.j(*condition, outOfLine([=, this] { emitExit(state, op, false); }));
        return;
    }
    const Label notTaken = a.newLabel();
    if (label.isConstant()) {
        const uint32_t target = program.labelEntry[label.constant & 0xFF];
        if (condition && !limited) {
            // The branch itself goes to the version for the state after
            // the jump, when there is one or may be one: no move.
            StackState after = s;
            after.dropTop();
            after.dirty = after.loaded;
            after.forgetTruths();
            if (const std::optional<Label> version = versionFor(target, after))
                return a.j(*condition, *version), void();
        }
        if (condition) a.j(x86::negateCond(*condition), notTaken);
        emitLimitCheck(op);
        s.dropTop();
        emitEdge(target);
    } else {
        if (condition) a.j(x86::negateCond(*condition), notTaken);
        // A computed label: its entry from the table, in its canonical
        // state.
        requireLabelTable();
        a.movzx(x86::eax, x86::gpb(label.reg));
        a.lea(x86::rdx, x86::ptr(labelTable));
        a.mov(x86::rdx, x86::qword_ptr(x86::rdx, x86::rax, 3));
        a.test(x86::rdx, x86::rdx);
        const StackState state = s;
        a.jz(outOfLine([=, this] { emitExit(state, op, false); }));
        emitLimitCheck(op);
        s.dropTop();
        emitMovesHome();
        a.jmp(x86::rdx);
    }
    a.bind(notTaken);
}

void Compiler::requireLabelTable() {
    if (labelTableUsed) return;
    labelTableUsed = true;
    for (uint32_t entry : program.labelEntry)
        if (entry != kNoLabel) canonicalLabel(entry);
}

}  // namespace pellith::interpreter::native
