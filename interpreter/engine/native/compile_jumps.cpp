// "]", its condition and its target, and the jumps to labels no "[" defines.

#include "interpreter/engine/native/compile.h"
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
    learnFrom(condition, true);
    compileTakenJump(op, taken);
    s = before;
    s.replace(condition, Value::of(0));
    learnFrom(condition, false);
    reachable = true;
}

void Compiler::learnFrom(const Value& condition, bool holds) {
    // A comparison of a kept cell's register r with k: under B, r < k;
    // under AE, r >= k.
    if (!condition.isFlags() || condition.constant == 0) return;
    const auto cc = static_cast<CondCode>(condition.cond);
    if (cc != CondCode::kB && cc != CondCode::kAE) return;
    const bool less = cc == (holds ? CondCode::kB : CondCode::kAE);
    const uint16_t k = condition.constant;
    for (int j = 0; j < memoryCells.count; ++j) {
        if (kMemoryCellRegisters[j] != condition.reg) continue;
        if (less && (s.below[j] == 0 || k < s.below[j])) s.below[j] = k;
        if (!less && k > s.atLeast[j]) s.atLeast[j] = k;
    }
}

void Compiler::compileTakenJump(uint32_t op, std::optional<CondCode> condition) {
    const Value label = s.S[0];
    if (label.isConstant() && program.labelEntry[label.constant & 0xFF] == kNoLabel) {
        const StackState state = s;
        if (!condition) return emitExit(state, op, 0);
        a.j(*condition, outOfLine([=, this] { emitExit(state, op, 0); }));
        return;
    }
    const Label notTaken = a.newLabel();
    if (label.isConstant()) {
        const uint32_t target = program.labelEntry[label.constant & 0xFF];
        BlockEntry* const e = entryAt(target);
        if (condition && !limited && e != nullptr) {
            // The branch itself goes to the version for the state after
            // the jump, when there is one or may be one: no move.
            StackState after = s;
            after.dropTop();
            after.dirty = after.loaded;
            after.forgetTruths();
            forgetDeadBounds(after, target);
            if (const std::optional<Label> version = versionFor(*e, after))
                return a.j(*condition, *version), void();
        }
        if (condition) a.j(x86::negateCond(*condition), notTaken);
        emitLimitCheck(op);
        s.dropTop();
        emitEdge(target, e, !condition);
    } else {
        if (condition) a.j(x86::negateCond(*condition), notTaken);
        compileComputedJump(op, {label.reg, 0});
    }
    a.bind(notTaken);
}

bool Compiler::mayMakeJumpTable() const {
    return jumpTables.size() < kMaxJumpTables;
}

void Compiler::compileComputedJump(uint32_t op, ComputedAddress label) {
    // The register's low byte: the label's less the displacement, which a
    // table of the jump's own is turned by.
    a.movzx(x86::eax, x86::gpb(label.reg));
    if (!mayMakeJumpTable()) {
        if (label.displacement != 0) {
            a.add(x86::eax, Imm(label.displacement));
            a.movzx(x86::eax, x86::al);
        }
        // Every label's entry from the one table, in its canonical state.
        requireLabelTable();
        a.lea(x86::rdx, x86::ptr(labelTable));
        a.mov(x86::rdx, x86::qword_ptr(x86::rdx, x86::rax, 3));
        a.test(x86::rdx, x86::rdx);
        const StackState state = s;
        a.jz(outOfLine([=, this] { emitExit(state, op, 0); }));
        emitLimitCheck(op);
        s.dropTop();
        emitMovesHome();
        a.jmp(x86::rdx);
        return;
    }
    // A table of this jump's own: each label's entry in a version for the
    // state after the jump, where the entry may have one more, so that the
    // jump moves nothing. The ways out before the jump (a missing label, the
    // limit) have the label on the stack, where a displacement makes it in
    // rdx.
    StackState before = s;
    if (label.displacement != 0) before.S[0] = Value::inRegister(kRdx);
    const auto exitBefore = [=, this](bool limitReached) {
        if (label.displacement != 0) {
            a.lea(x86::edx, x86::ptr(qword(label.reg), label.displacement));
            a.movzx(x86::edx, x86::dx);
        }
        emitExit(before, op, limitReached ? kLimitReached : 0);
    };
    const Label missing = outOfLine([=] { exitBefore(false); });
    const Label limitReached = limited ? outOfLine([=] { exitBefore(true); }) : Label{};
    s.dropTop();
    settleForEntry();
    const StackState after = s;
    JumpTable table{a.newLabel(), {}};
    for (int b = 0; b < 256; ++b) {
        const uint32_t entry = program.labelEntry[b];
        Label& slot = table.targets[(b - label.displacement) & 0xFF];
        if (entry == kNoLabel) {
            slot = missing;
            continue;
        }
        // A label whose entry the region does not hold: the run goes on in
        // the interpreter there.
        BlockEntry* const e = entryAt(entry);
        const auto countJump = [=, this] {
            if (!limited) return;
            a.sub(x86::qword_ptr(x86::rsp, kJumpsLeftSlot), 1);
            a.jb(limitReached);
        };
        if (e == nullptr) {
            slot = outOfLine([=, this] {
                countJump();
                emitExit(after, entry, kLeft);
            });
            continue;
        }
        // New versions for the tables' sake only while there is room: each
        // label gets one, whether the jump goes there or not.
        std::optional<Label> version;
        if (const Version* v = find(*e, after)) {
            version = v->label;
        } else if (tableVersionsLeft > 0 && mayAddVersion(*e)) {
            --tableVersionsLeft;
            version = addVersion(*e, after, true);
        }
        if (version && !limited) {
            slot = *version;
            continue;
        }
        const Label target = version ? *version : canonicalLabel(*e);
        slot = outOfLine([=, this] {
            countJump();
            if (!version) {
                s = after;
                emitMovesHome();
            }
            a.jmp(target);
        });
    }
    a.lea(x86::rdx, x86::ptr(table.label));
    a.jmp(x86::qword_ptr(x86::rdx, x86::rax, 3));
    jumpTables.push_back(table);
}

void Compiler::requireLabelTable() {
    if (labelTableUsed) return;
    labelTableUsed = true;
    for (uint32_t entry : program.labelEntry)
        if (entry != kNoLabel)
            if (BlockEntry* e = entryAt(entry)) canonicalLabel(*e);
}

}  // namespace pellith::interpreter::native
