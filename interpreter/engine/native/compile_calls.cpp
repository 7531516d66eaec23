// The ways out of the straight code: the run's exits, calls out and the
// signal check.

#include "interpreter/engine/native/compile.h"
#include "interpreter/engine/native/compiler.h"
#include "interpreter/engine/native/glue.h"
#include "platform/signals.h"

namespace pellith::interpreter::native {

// Emits the paths on which compiled code leaves its straight line: to the epilogue, into a called
// function, or to the signal service. Each works from a StackState saying which registers hold
// stack values and cells, and dirty cells go to memory first. Rarely taken branches are emitted
// out of line with a copy of the state.
void Compiler::emitExit(const StackState& state, uint32_t op, uint64_t how) {
    storeDirtyCells(state);
    for (const Value& v : state.S) {
        if (!v.isFlags()) continue;
        a.set(static_cast<CondCode>(v.cond), x86::al);
        a.movzx(x86::eax, x86::al);
        // Turns 1 into 0xFFFF and leaves 0 as it is, the forms a truth value has on the stack.
        a.neg(x86::ax);
        break;
    }
    for (int i = 0; i < 6; ++i) {
        const Value& v = state.S[i];
        if (v.isConstant())
            a.mov(stackCell(i), Imm(v.constant));
        else
            a.mov(stackCell(i), v.isFlags() ? x86::Gp(x86::ax) : word(v.reg));
    }
    // Only now may rax be overwritten, as the loop above may read ax. The 32-bit move clears the
    // upper half.
    if (how != 0)
        a.mov(x86::rax, Imm(how | op));
    else
        a.mov(x86::eax, Imm(op));
    a.jmp(epilogue);
}

void Compiler::emitCallOut(StackState& state, uint64_t function,
                           std::initializer_list<Argument> args, bool keepCells) {
    storeDirtyCells(state);
    std::array<uint8_t, 16> saved{};
    int count = 0;
    for (uint8_t r : kValueRegisters)
        if (isCallerSaved(r) && state.usesOf(r) > 0) saved[count++] = r;
    for (int k = 0; k < count; ++k)
        a.mov(x86::qword_ptr(x86::rsp, saveSlot(saved[k])), qword(saved[k]));
    const uint8_t argumentRegisters[] = {kRdi, kRsi};
    int n = 0;
    for (const Argument& arg : args) {
        const uint8_t to = argumentRegisters[n++];
        if (arg.value.isRegister())
            a.mov(dword(to), dword(arg.value.reg));
        else
            a.mov(qword(to), Imm(arg.constant));
    }
    a.call(x86::qword_ptr(slotOf(function)));
    for (int k = 0; k < count; ++k)
        a.mov(qword(saved[k]), x86::qword_ptr(x86::rsp, saveSlot(saved[k])));
    // Cells in this mask are not loaded again; without keepCells they alone stay loaded, and
    // nothing is dirty after the stores above.
    const uint8_t kept = aliasedCells(state);
    if (keepCells) {
        loadCells(state.loaded & ~kept);
    } else {
        state.loaded = kept;
        state.dirty = 0;
    }
}

void Compiler::emitSignalCheck() {
    const uint64_t flag = reinterpret_cast<uint64_t>(&platform::gSignalsPending);
    static_assert(sizeof platform::gSignalsPending == 4, "the flag is compared as a dword");
    if (signalFlagInReach) {
        a.cmp(x86::dword_ptr(flag), 0);  // relative to the instruction
    } else {
        // This form overwrites rax, so no live value may be there.
        a.mov(x86::rax, Imm(flag));
        a.cmp(x86::dword_ptr(x86::rax), 0);
    }
    const Label back = a.newLabel();
    const StackState state = s;
    a.jne(outOfLine([=, this] {
        storeDirtyCells(state);
        a.call(serviceSignals);
        a.jmp(back);
    }));
    a.bind(back);
}

void Compiler::emitServiceSignals() {
    // Seven pushes and the return address make 64 bytes, so the stack keeps its 16-byte alignment.
    // Neither rax nor rdx is preserved.
    static constexpr uint8_t kept[] = {kRcx, kRsi, kRdi, kR8, kR9, kR10, kR11};
    a.bind(serviceSignals);
    for (const uint8_t r : kept) a.push(qword(r));
    a.call(x86::qword_ptr(slotOf(addressOf(&glue::serviceSignals))));
    for (int k = std::size(kept) - 1; k >= 0; --k) a.pop(qword(kept[k]));
    a.ret();
}

void Compiler::emitLimitCheck(uint32_t op) {
    if (!limited) return;
    // With 1 left this gives 0 and the jump runs; with 0 it borrows and the run exits at op, so
    // callers drop the jump's operands only afterwards.
    a.sub(x86::qword_ptr(x86::rsp, kJumpsLeftSlot), 1);
    const StackState state = s;
    a.jb(outOfLine([=, this] { emitExit(state, op, kLimitReached); }));
}

}  // namespace pellith::interpreter::native
