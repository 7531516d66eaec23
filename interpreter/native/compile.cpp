#include "interpreter/native/compile.h"

#include <asmjit/x86.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <functional>
#include <new>
#include <optional>
#include <vector>

#include "interpreter/native/cells.h"
#include "interpreter/native/glue.h"
#include "interpreter/native/parts.h"
#include "interpreter/native/registers.h"
#include "interpreter/native/stack_state.h"
#include "interpreter/operators.h"
#include "platform/tty.h"

namespace pellith::interpreter::native {
namespace {

namespace x86 = asmjit::x86;
using asmjit::Imm;
using asmjit::Label;
using CondCode = x86::CondCode;

// Per block entry, at most this many states besides the canonical one.
constexpr std::size_t kMaxVersions = 16;
// Compiling acts on a signal that has arrived every so many parts.
constexpr uint64_t kPartsBetweenSignalChecks = 1 << 16;

static_assert(offsetof(OperandStack, S5) == 5 * sizeof(uint16_t), "the cells one after the other");

x86::Gp dword(uint8_t r) {
    return x86::gpd(r);
}
x86::Gp word(uint8_t r) {
    return x86::gpw(r);
}
x86::Gp qword(uint8_t r) {
    return x86::gpq(r);
}
x86::Mem stackCell(int i) {
    return x86::word_ptr(x86::rbx, static_cast<int32_t>(offsetof(MachineState, stack) + 2 * i));
}
x86::Mem memoryCell(uint16_t address) {
    return x86::word_ptr(x86::rbx,
                         static_cast<int32_t>(offsetof(MachineState, memory) + 2 * address));
}
// The cell whose address a register holds (zero-extended, so always one of
// the 65,536).
x86::Mem memoryCellAt(uint8_t r) {
    return x86::word_ptr(x86::rbx, qword(r), 1,
                         static_cast<int32_t>(offsetof(MachineState, memory)));
}

template <typename Function>
uint64_t addressOf(Function* f) {
    return reinterpret_cast<uint64_t>(f);
}

// AsmJit reports errors here; any makes the whole compile fail.
struct RecordError : asmjit::ErrorHandler {
    bool failed = false;
    void handleError(asmjit::Error, const char*, asmjit::BaseEmitter*) override { failed = true; }
};

// A state the compiler does not expect (more registers wanted than it has):
// the program is left to the interpreter.
struct CannotCompile {};

struct Version {
    StackState entry;
    Label label;
};

struct BlockEntry {
    std::vector<Version> versions;
    bool hasCanonical = false;
    bool labelEntry = false;  // a label's entry: taken jumps come here
};

struct Work {
    uint32_t op;
    StackState state;
    Label label;
};

// A value handed to a call out: a stack value, or a constant of 64 bits.
struct Argument {
    Value value;
    uint64_t constant = 0;

    static Argument from(const Value& v) { return {v, v.constant}; }
    static Argument of(uint64_t c) { return {Value::of(0), c}; }
};

struct Compiler {
    const DecodedProgram& program;
    std::string_view text;
    bool limited;
    CellChoice cells;
    uint32_t entryOp;  // where the code is entered
    RecordError errors{};
    asmjit::CodeHolder code{};
    x86::Assembler a{};

    StackState s{};                   // where the code being emitted stands
    bool reachable = false;           // false once an op does not go on to the next
    std::vector<uint32_t> entryOf{};  // per op: 1 + its index in entries, or 0
    std::vector<BlockEntry> entries{};
    std::vector<Work> work{};
    Label entryPoint{}, epilogue{}, labelTable{}, serviceSignals{};
    // The functions called out to, each read from its slot before the code:
    // one call instruction.
    std::vector<std::pair<uint64_t, Label>> functions{};
    std::vector<std::function<void()>> outOfLineCode{};
    bool labelTableUsed = false;
    uint64_t partsCompiled = 0, partsBudget = 0;
    uint32_t partOp = 0;  // the op of the part being compiled, and its place in it
    int partIndex = 0;
    int partsToSkip = 0;  // the parts after it that its code did too

    // ---- registers ----------------------------------------------------------

    bool isCellRegister(uint8_t r) const {
        for (int j = 0; j < cells.count; ++j)
            if (kCellRegisters[j] == r) return true;
        return false;
    }

    // A register that holds no stack value and no cell, and is not `avoid`.
    uint8_t allocate(uint8_t avoid = kRax) const {
        for (uint8_t r : kValueRegisters)
            if (r != avoid && !isCellRegister(r) && s.usesOf(r) == 0) return r;
        throw CannotCompile{};
    }

    // r <- v, for a constant or a register.
    void load(uint8_t r, const Value& v) {
        if (v.isConstant())
            a.mov(dword(r), Imm(v.constant));
        else if (v.reg != r)
            a.mov(dword(r), dword(v.reg));
    }

    bool owns(int k) const {
        const Value& v = s.S[k];
        return v.isRegister() && s.usesOf(v.reg) == 1 && !isCellRegister(v.reg);
    }

    // Cell k's value in a register that nothing else holds, to change in place.
    uint8_t own(int k) {
        if (owns(k)) return s.S[k].reg;
        const uint8_t r = allocate();
        load(r, s.S[k]);
        s.S[k] = Value::inRegister(r);
        return r;
    }

    // The outcome of the last comparison into a register, for the cells that
    // hold it, before anything changes the flags.
    void settleFlags() {
        for (const Value v : s.S) {
            if (!v.isFlags()) continue;
            const uint8_t r = allocate();
            a.mov(dword(r), 0);  // the whole register, and the flags kept
            a.set(static_cast<CondCode>(v.cond), x86::gpb(r));
            a.neg(word(r));
            s.replace(v, Value::inRegister(r));
            return;
        }
    }

    // Only slot k holds the flags' outcome: an op may use it up, or turn it
    // into another, without making the truth value for the others.
    bool flagsOnlyIn(int k) const {
        for (int i = 0; i < 6; ++i)
            if (i != k && s.S[i].isFlags()) return false;
        return true;
    }

    // A cell register about to change: the stack cells that hold its value
    // keep it in a register of their own.
    void copyOnWrite(uint8_t cellRegister) {
        if (s.usesOf(cellRegister) == 0) return;
        const uint8_t r = allocate();
        a.mov(dword(r), dword(cellRegister));
        s.replace(Value::inRegister(cellRegister), Value::inRegister(r));
    }

    uint8_t allCells() const { return static_cast<uint8_t>((1u << cells.count) - 1); }
    StackState canonical() const { return canonicalState(allCells()); }

    // The cells of `mask` that are kept in registers, by bit.
    template <typename Each>
    void forEachCell(uint8_t mask, Each each) const {
        for (int j = 0; j < cells.count; ++j)
            if ((mask >> j) & 1) each(j);
    }

    // Memory gets the cells whose registers it may differ from.
    void storeDirtyCells(const StackState& state) {
        forEachCell(state.dirty,
                    [&](int j) { a.mov(memoryCell(cells.address[j]), word(kCellRegisters[j])); });
    }
    void loadCells(uint8_t mask) {
        forEachCell(
            mask, [&](int j) { a.movzx(dword(kCellRegisters[j]), memoryCell(cells.address[j])); });
    }
    // Cell j in its register, loaded from memory if a call out left it there.
    void needCell(int j) {
        const uint8_t bit = static_cast<uint8_t>(1u << j);
        if ((s.loaded & bit) == 0) loadCells(bit);
        s.loaded |= bit;
    }
    // The cells whose registers a stack cell holds: calls out keep those.
    uint8_t aliasedCells(const StackState& state) const {
        uint8_t mask = 0;
        forEachCell(allCells(), [&](int j) {
            if (state.usesOf(kCellRegisters[j]) > 0) mask |= static_cast<uint8_t>(1u << j);
        });
        return mask;
    }

    // ---- code out of line -----------------------------------------------------

    // The label of body(), emitted after all the straight code, away from
    // it. The body keeps what it needs by value.
    template <typename Body>
    Label outOfLine(Body body) {
        const Label label = a.newLabel();
        outOfLineCode.push_back([this, label, body] {
            a.bind(label);
            body();
        });
        return label;
    }

    // Stores the cells of `state` into the machine and ends the run at `op`.
    void emitExit(const StackState& state, uint32_t op, bool limitReached) {
        storeDirtyCells(state);
        for (const Value& v : state.S) {
            if (!v.isFlags()) continue;
            a.set(static_cast<CondCode>(v.cond), x86::al);
            a.movzx(x86::eax, x86::al);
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
        if (limitReached)
            a.mov(x86::rax, Imm(kLimitReached | op));
        else
            a.mov(x86::eax, Imm(op));
        a.jmp(epilogue);
    }

    // Calls `function` with the arguments in rdi and rsi, from `state`: the
    // dirty cells go to memory first; the stack values in caller-saved
    // registers (cell registers among them) are saved around the call. With
    // keepCells, every cell loaded before is loaded again after, and `state`
    // is as it was; else the cells not saved stay in memory until needed.
    void emitCallOut(StackState& state, uint64_t function, std::initializer_list<Argument> args,
                     bool keepCells = false) {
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
        const uint8_t kept = aliasedCells(state);
        if (keepCells) {
            loadCells(state.loaded & ~kept);
        } else {
            state.loaded = kept;
            state.dirty = 0;
        }
    }

    Label slotOf(uint64_t function) const {
        for (const auto& [address, label] : functions)
            if (address == function) return label;
        throw CannotCompile{};  // not reached: every function has its slot
    }

    // Every taken jump, and every CheckSignals, acts on a signal that has
    // arrived: one load and a branch on the straight path.
    //
    // The way out of line stores the dirty cells and calls the one routine
    // that keeps every caller-saved register around the service, so that it
    // costs each jump a few instructions only.
    void emitSignalCheck() {
        a.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&platform::gSignalsPending)));
        a.cmp(x86::dword_ptr(x86::rax), 0);
        const Label back = a.newLabel();
        const StackState state = s;
        a.jne(outOfLine([=, this] {
            storeDirtyCells(state);
            a.call(serviceSignals);
            a.jmp(back);
        }));
        a.bind(back);
    }

    // Called with the stack aligned as at any call out: seven pushes and the
    // return address keep it so.
    void emitServiceSignals() {
        static constexpr uint8_t kept[] = {kRcx, kRsi, kRdi, kR8, kR9, kR10, kR11};
        a.bind(serviceSignals);
        for (const uint8_t r : kept) a.push(qword(r));
        a.call(x86::qword_ptr(slotOf(addressOf(&glue::serviceSignals))));
        for (int k = std::size(kept) - 1; k >= 0; --k) a.pop(qword(kept[k]));
        a.ret();
    }

    // A limited run ends before a jump when no jump is left.
    void emitLimitCheck(uint32_t op) {
        if (!limited) return;
        a.sub(x86::qword_ptr(x86::rsp, kJumpsLeftSlot), 1);
        const StackState state = s;
        a.jb(outOfLine([=, this] { emitExit(state, op, true); }));
    }

    // Jumps to cold code when the address in r may be that of a cell of
    // `mask`.
    void emitCellGuard(uint8_t r, uint8_t mask, Label slow) {
        uint16_t lo = 0xFFFF, hi = 0;
        forEachCell(mask, [&](int j) {
            lo = std::min(lo, cells.address[j]);
            hi = std::max(hi, cells.address[j]);
        });
        if (lo == hi) {
            a.cmp(dword(r), Imm(lo));
            a.je(slow);
        } else {
            a.lea(x86::eax, x86::ptr(qword(r), -static_cast<int32_t>(lo)));
            a.cmp(x86::eax, Imm(hi - lo));
            a.jbe(slow);
        }
    }

    // ---- blocks -------------------------------------------------------------

    BlockEntry& entryAt(uint32_t op) { return entries[entryOf[op] - 1]; }

    const Version* find(const BlockEntry& e, const StackState& state) const {
        for (const Version& v : e.versions)
            if (v.entry == state) return &v;
        return nullptr;
    }

    bool mayAddVersion(const BlockEntry& e) const {
        return e.versions.size() < kMaxVersions + (e.hasCanonical ? 1 : 0) &&
               partsCompiled < partsBudget;
    }

    Label addVersion(uint32_t op, const StackState& state, bool compileLater) {
        BlockEntry& e = entryAt(op);
        const Label label = a.newLabel();
        e.versions.push_back({state, label});
        if (state == canonical()) e.hasCanonical = true;
        if (compileLater) work.push_back({op, state, label});
        return label;
    }

    Label canonicalLabel(uint32_t op) {
        const StackState state = canonical();
        if (const Version* v = find(entryAt(op), state)) return v->label;
        return addVersion(op, state, true);
    }

    // The parallel move of the cells of s into their homes, and every cell
    // into its register.
    void emitMovesHome() {
        struct Move {
            uint8_t to, from;
        };
        std::array<Move, 6> moves{};
        int n = 0;
        for (int i = 0; i < 6; ++i)
            if (s.S[i].isRegister() && s.S[i].reg != kHomes[i])
                moves[n++] = {kHomes[i], s.S[i].reg};
        while (n > 0) {
            int ready = -1;
            for (int k = 0; k < n && ready < 0; ++k) {
                bool needed = false;
                for (int j = 0; j < n; ++j) needed |= moves[j].from == moves[k].to;
                if (!needed) ready = k;
            }
            if (ready < 0) {  // a cycle: one home waits in rax
                const uint8_t held = moves[0].to;
                a.mov(x86::eax, dword(held));
                for (int j = 0; j < n; ++j)
                    if (moves[j].from == held) moves[j].from = kRax;
                continue;
            }
            a.mov(dword(moves[ready].to), dword(moves[ready].from));
            moves[ready] = moves[--n];
        }
        for (int i = 0; i < 6; ++i)
            if (s.S[i].isConstant()) a.mov(dword(kHomes[i]), Imm(s.S[i].constant));
        loadCells(allCells() & ~s.loaded);
        s = canonical();
    }

    // What a block entry is compiled for: no flags, and every loaded cell
    // taken as dirty, which needs no code.
    void settleForEntry() {
        settleFlags();
        s.dirty = s.loaded;
    }

    // Goes on at the block entry `op` from s: to the version compiled for
    // this state, a new one, or the canonical one.
    void emitEdge(uint32_t op) {
        settleForEntry();
        const BlockEntry& e = entryAt(op);
        if (const Version* v = find(e, s)) {
            a.jmp(v->label);
        } else if (mayAddVersion(e)) {
            a.jmp(addVersion(op, s, true));
        } else {
            emitMovesHome();
            a.jmp(canonicalLabel(op));
        }
    }

    // Runs on from the op before into the block entry `op`: true when a new
    // version begins right here, false when the code went elsewhere.
    bool runInto(uint32_t op) {
        settleForEntry();
        const BlockEntry& e = entryAt(op);
        if (!find(e, s) && mayAddVersion(e)) {
            beginVersion(addVersion(op, s, false), op);
            return true;
        }
        emitEdge(op);
        return false;
    }

    // Every version of a label's entry begins by looking at the signal flag:
    // every taken jump comes to one, so that a jump's own code is a branch to
    // it. (Coming to it without a jump, the look is one more than the run
    // loop makes, which changes nothing the program can see.)
    void beginVersion(Label label, uint32_t op) {
        a.bind(label);
        if (entryAt(op).labelEntry) emitSignalCheck();
    }

    void compileBlock(const Work& w) {
        s = w.state;
        beginVersion(w.label, w.op);
        reachable = true;
        for (uint32_t i = w.op;; ++i) {
            if (i != w.op && entryOf[i] != 0 && !runInto(i)) return;
            compileOp(i);
            if (!reachable) return;
        }
    }

    // ---- ops ------------------------------------------------------------------

    void compileOp(uint32_t i) {
        partOp = i;
        for (partIndex = 0; partIndex < partsOf(program.ops[i].code).count && reachable;
             ++partIndex) {
            if (partsToSkip > 0) {  // compiled with the ones before, as an idiom
                --partsToSkip;
                continue;
            }
            if (++partsCompiled % kPartsBetweenSignalChecks == 0 && platform::signalsPending())
                platform::serviceSignals();
            compilePart(partOf(program.ops[i], partIndex), i);
        }
    }

    // The part `ahead` places after the one being compiled, if the block goes
    // on to it.
    std::optional<BasePart> partAhead(int ahead) const {
        uint32_t i = partOp;
        int k = partIndex + ahead;
        while (k >= partsOf(program.ops[i].code).count) {
            k -= partsOf(program.ops[i].code).count;
            if (++i == program.ops.size() || entryOf[i] != 0) return std::nullopt;
        }
        return partOf(program.ops[i], k);
    }

    // The next two parts store the result into the cell at `address` ("A!").
    bool storedNextInto(uint16_t address) const {
        const std::optional<BasePart> push = partAhead(1), store = partAhead(2);
        return push && store && push->code == OpCode::PushConst && push->fields[0] == address &&
               store->code == OpCode::Store;
    }

    // Slot k holds a cell's register that nothing else holds and the result
    // of this op goes back into that cell: the op may change the register in
    // place ("A@#1+A!" is one add).
    bool updatesItsCell(int k) const {
        const Value& v = s.S[k];
        if (!v.isRegister() || s.usesOf(v.reg) != 1) return false;
        for (int j = 0; j < cells.count; ++j)
            if (kCellRegisters[j] == v.reg) return storedNextInto(cells.address[j]);
        return false;
    }

    // The register an op's result goes into, in place of the operand in slot
    // `k` where it may, and `other` the operand it works with.
    uint8_t resultRegister(int k, bool commutative, Value& other) {
        const int o = 1 - k;
        if (updatesItsCell(k) || owns(k)) {
            other = s.S[o];
            return s.S[k].reg;
        }
        if (commutative && (updatesItsCell(o) || owns(o))) {
            other = s.S[k];
            return s.S[o].reg;
        }
        other = s.S[o];
        const uint8_t r = allocate();
        load(r, s.S[k]);
        return r;
    }

    void compilePart(const BasePart& part, uint32_t op) {
        switch (part.code) {
            case OpCode::PushConst: s.push(Value::of(part.fields[0])); return;
            case OpCode::Extend: return compileExtend(part.fields[0], part.fields[1]);
            case OpCode::Input: return compileInput();
            case OpCode::Invert: return compileInvert();
            case OpCode::Store: return compileStore();
            case OpCode::Fetch: return compileFetch();
            case OpCode::Newline:
                settleFlags();
                return emitCallOut(s, addressOf(&glue::writeNewline), {});
            case OpCode::WriteNumber: return compileWrite(addressOf(&glue::writeNumber));
            case OpCode::WriteChar: return compileWrite(addressOf(&glue::writeChar));
            case OpCode::WriteString: {
                settleFlags();
                const TextSpan& span = program.strings[part.index];
                const uint64_t bytes = reinterpret_cast<uint64_t>(text.data() + span.offset);
                return emitCallOut(s, addressOf(&glue::writeBytes),
                                   {Argument::of(bytes), Argument::of(span.length)});
            }
            case OpCode::Jump: return compileJump(op);
            case OpCode::JumpToMissing: return compileJumpToMissing(part.fields[0], op);
            case OpCode::CheckSignals: settleFlags(); return emitSignalCheck();
            case OpCode::Goto:
                emitEdge(part.index);
                reachable = false;
                return;
            case OpCode::Stop:
            case OpCode::EndOfText:
                settleFlags();
                emitExit(s, op, false);
                reachable = false;
                return;
            default: return compileOperator(part.code);
        }
    }

    void compileExtend(uint16_t multiplier, uint16_t addend) {
        Value& top = s.S[0];
        if (multiplier == 0) top = Value::of(0);
        if (top.isConstant()) {
            top = Value::of(static_cast<uint16_t>(uint32_t{top.constant} * multiplier + addend));
            return;
        }
        settleFlags();
        const uint8_t r = own(0);
        if (multiplier != 1) a.imul(word(r), word(r), Imm(multiplier));
        if (addend != 0) a.add(word(r), Imm(addend));
    }

    void compileInput() {
        settleFlags();
        emitCallOut(s, addressOf(&glue::inputNumber), {});
        s.push(Value::of(0));
        const uint8_t r = allocate();
        a.mov(dword(r), x86::eax);
        s.S[0] = Value::inRegister(r);
    }

    void compileInvert() {
        Value& top = s.S[0];
        if (top.isConstant()) {
            top = Value::of(static_cast<uint16_t>(~top.constant));
        } else if (top.isFlags() && flagsOnlyIn(0)) {
            top.cond = static_cast<uint8_t>(x86::negateCond(static_cast<CondCode>(top.cond)));
        } else {
            settleFlags();
            a.not_(word(own(0)));
        }
    }

    void compileWrite(uint64_t function) {
        settleFlags();
        emitCallOut(s, function, {Argument::from(s.S[0])});
        s.dropTop();
    }

    void compileFetch() {
        settleFlags();
        const Value address = s.S[0];
        if (address.isConstant()) {
            const int j = cells.find(address.constant);
            if (j >= 0) {
                needCell(j);
                s.S[0] = Value::inRegister(kCellRegisters[j]);
            } else {
                const uint8_t r = allocate();
                a.movzx(dword(r), memoryCell(address.constant));
                s.S[0] = Value::inRegister(r);
            }
            return;
        }
        const uint8_t from = address.reg;
        const uint8_t r = owns(0) ? from : allocate();
        if (s.dirty != 0) {
            // Memory is behind the dirty cells: the slow way stores them first.
            const StackState state = s;
            const Label back = a.newLabel();
            emitCellGuard(from, s.dirty, outOfLine([=, this] {
                              storeDirtyCells(state);
                              a.movzx(dword(r), memoryCellAt(from));
                              a.jmp(back);
                          }));
            a.movzx(dword(r), memoryCellAt(from));
            a.bind(back);
        } else {
            a.movzx(dword(r), memoryCellAt(from));
        }
        s.S[0] = Value::inRegister(r);
    }

    void storeValue(const x86::Mem& cell, const Value& v) {
        if (v.isConstant())
            a.mov(cell, Imm(v.constant));
        else
            a.mov(cell, word(v.reg));
    }

    void compileStore() {
        settleFlags();
        const Value address = s.S[0];
        if (address.isConstant()) {
            const Value value = s.S[1];
            const int j = cells.find(address.constant);
            if (j < 0) {
                storeValue(memoryCell(address.constant), value);
            } else {
                // Storing its own register: the op before changed it in place.
                if (!(value.isRegister() && value.reg == kCellRegisters[j])) {
                    copyOnWrite(kCellRegisters[j]);
                    load(kCellRegisters[j], s.S[1]);
                }
                s.loaded |= static_cast<uint8_t>(1u << j);
                s.dirty |= static_cast<uint8_t>(1u << j);
            }
            s.dropTwo();
            return;
        }
        if (s.loaded != 0) {
            // The slow way loads the cells in registers again: no stack value
            // may stay in one.
            forEachCell(s.loaded, [&](int j) { copyOnWrite(kCellRegisters[j]); });
            const Value value = s.S[1];
            const uint8_t at = s.S[0].reg;
            const StackState state = s;
            const Label back = a.newLabel();
            emitCellGuard(at, s.loaded, outOfLine([=, this] {
                              storeDirtyCells(state);
                              storeValue(memoryCellAt(at), value);
                              loadCells(state.loaded);
                              a.jmp(back);
                          }));
            storeValue(memoryCellAt(at), value);
            a.bind(back);
        } else {
            storeValue(memoryCellAt(address.reg), s.S[1]);
        }
        s.dropTwo();
    }

    // ---- operators ------------------------------------------------------------

    // The result when one operand decides it with no code: x+0, x*1, x&0...
    static bool identity(OpCode op, const Value& left, const Value& right, Value& result) {
        const auto known = [](const Value& v, uint16_t c) {
            return v.isConstant() && v.constant == c;
        };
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

    void compileOperator(OpCode op) {
        const Value left = s.S[1], right = s.S[0];
        Value result;
        uint16_t folded = 0;
        if (left.isConstant() && right.isConstant() &&
            operateOn(op, left.constant, right.constant, folded)) {
            result = Value::of(folded);
        } else if (identity(op, left, right, result)) {
        } else if (((op == OpCode::Subtract && right.isFlags() && !left.isFlags()) ||
                    (op == OpCode::Add && left.isFlags() != right.isFlags())) &&
                   flagsOnlyIn(right.isFlags() ? 0 : 1)) {
            result = compileAddFlag(op);
        } else {
            settleFlags();
            if (compileIdiom(op)) return;
            if (op == OpCode::Divide) {
                // The quotient is in eax; its register is taken once the
                // operands have gone.
                compileDivide();
                s.S[0] = Value::of(0);
                s.pop();
                const uint8_t r = allocate();
                a.mov(dword(r), x86::eax);
                s.S[0] = Value::inRegister(r);
                return;
            }
            if (op == OpCode::Less || op == OpCode::Greater || op == OpCode::Equal)
                result = compileCompare(op);
            else
                result = compileArithmetic(op);
        }
        s.S[0] = result;
        s.pop();
    }

    // ---- idioms: what Pellith, which has neither, writes for xor and shifts ----

    // The parts after this one are, one by one, `codes` (a PushConst of the
    // given constant where one is given).
    bool partsAheadAre(std::initializer_list<std::pair<OpCode, int32_t>> codes) const {
        int ahead = 1;
        for (const auto& [want, constant] : codes) {
            const std::optional<BasePart> part = partAhead(ahead++);
            if (!part || part->code != want || (constant >= 0 && part->fields[0] != constant))
                return false;
        }
        return true;
    }

    // The register of the cell at `address`, when v holds it.
    bool isCellAt(const Value& v, int32_t address) const {
        const int j = address >= 0 ? cells.find(static_cast<uint16_t>(address)) : -1;
        return j >= 0 && v.isRegister() && v.reg == kCellRegisters[j];
    }

    // Carries out the stack moves of this part and the ones after it, one a
    // character of `moves` (+ a push, - an operator's pop, = a change of the
    // top only), and leaves `result` on top: the parts are compiled.
    void replaceParts(std::string_view moves, const Value& result) {
        for (const char m : moves) {
            if (m == '+') s.push(Value::of(0));
            if (m == '-') {
                s.S[0] = Value::of(0);
                s.pop();
            }
        }
        s.S[0] = result;
        partsToSkip = static_cast<int>(moves.size()) - 1;
    }

    // "A@B@|A@B@&^&", a or b and not a and b, is a xor b; "X@X@#511&-#512/",
    // x less its low nine bits by 512, is a shift right by nine.
    bool compileIdiom(OpCode op) {
        const Value left = s.S[1], right = s.S[0];
        if (op == OpCode::Or && left.isRegister() && right.isRegister()) {
            const std::optional<BasePart> a1 = partAhead(1), b1 = partAhead(3);
            if (!a1 || !b1 || a1->code != OpCode::PushConst || b1->code != OpCode::PushConst)
                return false;
            const int32_t x = a1->fields[0], y = b1->fields[0];
            const bool same = (isCellAt(left, x) && isCellAt(right, y)) ||
                              (isCellAt(left, y) && isCellAt(right, x));
            if (!same || !partsAheadAre({{OpCode::PushConst, x},
                                         {OpCode::Fetch, -1},
                                         {OpCode::PushConst, y},
                                         {OpCode::Fetch, -1},
                                         {OpCode::And, -1},
                                         {OpCode::Invert, -1},
                                         {OpCode::And, -1}}))
                return false;
            const uint8_t r = allocate();
            a.mov(dword(r), dword(left.reg));
            a.xor_(dword(r), dword(right.reg));
            replaceParts("-+=+=-=-", Value::inRegister(r));  // | A @ B @ & ^ &
            return true;
        }
        if (op == OpCode::And && left.isRegister() && right.isConstant() && s.S[2] == left &&
            partsAheadAre({{OpCode::Subtract, -1}})) {
            const uint16_t mask = right.constant;
            const uint8_t r = allocate();
            a.mov(dword(r), dword(left.reg));
            const int k = std::countr_one(mask);
            if (mask == (1u << k) - 1 && k > 0 && k < 16 &&
                partsAheadAre({{OpCode::Subtract, -1},
                               {OpCode::PushConst, int32_t{1} << k},
                               {OpCode::Divide, -1}})) {
                a.shr(dword(r), k);
                replaceParts("--+-", Value::inRegister(r));  // & - #512 /
            } else {
                a.and_(dword(r), Imm(static_cast<uint16_t>(~mask)));
                replaceParts("--", Value::inRegister(r));  // & -
            }
            return true;
        }
        return false;
    }

    Value compileCompare(OpCode op) {
        const Value left = s.S[1], right = s.S[0];
        const bool swapped = !left.isRegister();
        const Value& r = swapped ? left : right;
        const uint8_t l = swapped ? right.reg : left.reg;
        if (r.isRegister())
            a.cmp(dword(l), dword(r.reg));
        else if (r.constant == 0)
            a.test(dword(l), dword(l));  // CF 0, ZF as cmp sets it
        else
            a.cmp(dword(l), Imm(r.constant));
        CondCode cc = op == OpCode::Equal  ? CondCode::kE
                      : op == OpCode::Less ? CondCode::kB
                                           : CondCode::kA;
        if (swapped && op != OpCode::Equal) cc = op == OpCode::Less ? CondCode::kA : CondCode::kB;
        return Value::inFlags(static_cast<uint8_t>(cc));
    }

    Value compileArithmetic(OpCode op) {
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
            default:
                if (k && std::has_single_bit(other.constant))
                    a.shl(word(r), std::countr_zero(other.constant));  // "#128*"
                else
                    k ? a.imul(word(r), word(r), c) : a.imul(word(r), word(other.reg));
                break;
        }
        return Value::inRegister(r);
    }

    // x - truth(c) is x plus c's flag, x + truth(c) is x minus it: the
    // comparison in the flags is added or taken away with no truth value
    // made ("L@ X@#9< - L!" counts).
    Value compileAddFlag(OpCode op) {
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

    // The rounded quotient of S1 by S0 into eax.
    void compileDivide() {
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

    // After div: edx <- 2r + (q & 1), the remainder's weight against d.
    void emitRoundQuotient() {
        a.add(x86::edx, x86::edx);
        a.bt(x86::eax, 0);
        a.adc(x86::edx, 0);
    }

    // ---- jumps ------------------------------------------------------------------

    // "]": S0 the label, S1 the condition.
    void compileJump(uint32_t op) {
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

    // The jump taken, from s; with a condition, only when it holds (and the
    // code after goes on where it does not).
    void compileTakenJump(uint32_t op, std::optional<CondCode> condition) {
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
                const BlockEntry& e = entryAt(target);
                if (const Version* v = find(e, after)) return a.j(*condition, v->label), void();
                if (mayAddVersion(e))
                    return a.j(*condition, addVersion(target, after, true)), void();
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

    void compileJumpToMissing(uint16_t label, uint32_t op) {
        s.push(Value::of(label));
        if (!s.S[1].isFlags()) settleFlags();
        const Value condition = s.S[1];
        if (condition.isConstant()) {
            if (condition.constant != 0) {
                emitExit(s, op, false);
                reachable = false;
            }
            return;
        }
        StackState taken = s;
        if (condition.isFlags()) {
            taken.replace(condition, Value::of(0xFFFF));
            a.j(static_cast<CondCode>(condition.cond),
                outOfLine([=, this] { emitExit(taken, op, false); }));
        } else {
            a.test(dword(condition.reg), dword(condition.reg));
            a.jnz(outOfLine([=, this] { emitExit(taken, op, false); }));
        }
        s.replace(condition, Value::of(0));
    }

    // Every label's canonical entry, for the computed jumps' table.
    void requireLabelTable() {
        if (labelTableUsed) return;
        labelTableUsed = true;
        for (uint32_t entry : program.labelEntry)
            if (entry != kNoLabel) canonicalLabel(entry);
    }

    // ---- the whole ------------------------------------------------------------

    void markEntries() {
        entryOf.assign(program.ops.size(), 0);
        const auto mark = [&](uint32_t op) {
            if (entryOf[op] == 0) {
                entries.emplace_back();
                entryOf[op] = static_cast<uint32_t>(entries.size());
            }
        };
        mark(program.start);
        for (uint32_t entry : program.labelEntry) {
            if (entry == kNoLabel) continue;
            mark(entry);
            entryAt(entry).labelEntry = true;
        }
        // The op after a jump is an entry too: the versions of a block that
        // go on past a jump not taken meet there again when their states
        // have become the same.
        uint64_t parts = 0;
        for (uint32_t i = 0; i < program.ops.size(); ++i) {
            parts += partsOf(program.ops[i].code).count;
            forEachPart(program.ops[i], [&](const BasePart& part) {
                if (part.code == OpCode::Goto) mark(part.index);
                if (part.code == OpCode::Jump) mark(i + 1);
            });
        }
        partsBudget = 2 * parts + (1 << 16);
    }

    void emitPrologue() {
        for (const auto& r : {x86::rbx, x86::rbp, x86::r12, x86::r13, x86::r14, x86::r15})
            a.push(r);
        a.sub(x86::rsp, kFrameSize);
        a.mov(x86::rbx, x86::rdi);
        a.mov(x86::qword_ptr(x86::rsp, kJumpsLeftSlot), x86::rsi);
        for (int i = 0; i < 6; ++i) a.movzx(dword(kHomes[i]), stackCell(i));
        loadCells(allCells());
    }

    void emitEpilogue() {
        a.bind(epilogue);
        a.add(x86::rsp, kFrameSize);
        for (const auto& r : {x86::r15, x86::r14, x86::r13, x86::r12, x86::rbp, x86::rbx}) a.pop(r);
        a.ret();
    }

    void emitLabelTable() {
        a.align(asmjit::AlignMode::kData, 8);
        a.bind(labelTable);
        for (uint32_t entry : program.labelEntry) {
            if (entry == kNoLabel)
                a.embedUInt64(0);
            else
                a.embedLabel(canonicalLabel(entry));
        }
    }

    // The addresses of every function called out to, each read by its calls.
    void emitFunctionSlots() {
        for (const uint64_t function :
             {addressOf(&glue::writeNumber), addressOf(&glue::writeChar),
              addressOf(&glue::writeNewline), addressOf(&glue::writeBytes),
              addressOf(&glue::inputNumber), addressOf(&glue::serviceSignals)}) {
            functions.push_back({function, a.newLabel()});
            a.bind(functions.back().second);
            a.embedUInt64(function);
        }
    }

    // The straight code's ways out of line, after the block they belong to.
    void emitOutOfLineCode() {
        for (const auto& body : outOfLineCode) body();
        outOfLineCode.clear();
    }

    bool compile() {
        code.init(asmjit::Environment::host());
        code.setErrorHandler(&errors);
        code.attach(&a);
        entryPoint = a.newLabel();
        epilogue = a.newLabel();
        serviceSignals = a.newLabel();
        labelTable = a.newLabel();
        markEntries();
        // What every block refers to comes first, so that no reference to it
        // waits for its label to be bound.
        emitFunctionSlots();
        emitEpilogue();
        emitServiceSignals();
        a.bind(entryPoint);
        emitPrologue();
        work.push_back({entryOp, canonical(), addVersion(entryOp, canonical(), false)});
        while (!work.empty()) {
            const Work next = work.back();
            work.pop_back();
            compileBlock(next);
            emitOutOfLineCode();
        }
        if (labelTableUsed) emitLabelTable();
        return !errors.failed;
    }
};

}  // namespace

std::optional<NativeProgram> compileProgram(const DecodedProgram& program, std::string_view text,
                                            bool limited, uint32_t from) {
    Compiler compiler{program, text, limited, chooseCells(program, kMaxCellRegisters), from};
    // Memory that runs out while compiling leaves the program to the
    // interpreter, which needs less.
    try {
        if (!compiler.compile()) return std::nullopt;
    } catch (const CannotCompile&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    std::optional<CodeMemory> memory = placeCode(compiler.code);
    if (!memory) return std::nullopt;
    NativeProgram native{std::move(*memory), nullptr};
    native.entry =
        reinterpret_cast<NativeEntry>(static_cast<char*>(native.code.base) +
                                      compiler.code.labelOffsetFromBase(compiler.entryPoint));
    return native;
}

}  // namespace pellith::interpreter::native
