#include "interpreter/engine/wasm/generate.h"

#include <bit>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "console/output.h"
#include "interpreter/engine/console_effects.h"
#include "interpreter/engine/native/memory_cells.h"
#include "interpreter/engine/wasm/addresses.h"
#include "interpreter/engine/wasm/instance.h"
#include "interpreter/engine/wasm/module.h"
#include "platform/signals.h"

namespace pellith::interpreter::wasm {
namespace {

// What the code calls out to: the console operations, through the same
// functions the run loop uses.
void callWriteNumber(uint32_t value) {
    console::writeUnsigned(static_cast<uint16_t>(value));
}
void callWriteChar(uint32_t value) {
    writeChar(static_cast<uint16_t>(value));
}
void callWriteNewline() {
    console::writeNewline();
}
void callWriteNewlines(uint32_t count) {
    writeNewlines(count);
}
void callWriteBytes(const char* bytes, uint32_t length) {
    console::writeEachByte(std::string_view(bytes, length));
}

// The imports, in the order of coreFunctions.
enum Call : uint32_t {
    kWriteNumber,
    kWriteChar,
    kWriteNewline,
    kWriteNewlines,
    kWriteBytes,
};

template <typename F>
uintptr_t pointerOf(F* f) {
    return reinterpret_cast<uintptr_t>(f);
}

// Addresses in the core's memory, as the code's constants.
int32_t addressOf(const void* p) {
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(p));
}

constexpr uint32_t kCellsAt = offsetof(MachineState, memory);

// How many looks at the signal flag find it up before the run leaves, and
// those left of a run: counted in memory, not in a local, since the count
// is seldom touched and a local live across every loop costs a register.
constexpr uint32_t kFlagLooks = 64;
uint32_t gFlagLooksLeft = 0;
uint32_t gSliceLeft = 0;

// The most memory cells kept in locals.
constexpr int kMostCellLocals = native::kMaxMemoryCellRegisters;

struct Generator {
    Generator(const DecodedProgram& p, std::string_view t, const Region& r, bool l,
              const LabelBlocks& blocks)
        : program(p), text(t), region(r), limited(l), labels(blocks) {}

    const DecodedProgram& program;
    std::string_view text;
    const Region& region;
    bool limited;
    const LabelBlocks& labels;

    // The parameters, then the locals.
    static constexpr uint32_t kMachine = 0, kJumpsLeft = 1, kFirstBlock = 2;
    Body b{.params = 3};
    std::array<uint32_t, 6> S{};
    uint32_t next = 0, t = 0, u = 0, condition = 0, jumpsLeft = 0, outcome = 0;
    bool conditionHeld = false;

    // The nesting of the code being written, and that of the labels
    // branched to: the block around everything, whose end stores the cells
    // and returns; the dispatch loop; block k's, whose end its code follows.
    uint32_t level = 0, outLevel = 0, dispatchLevel = 0;
    std::vector<uint32_t> blockLevel;
    // Per block at a label's entry, the level of the label its checks end
    // at, where a run that left for the signal comes back.
    std::vector<uint32_t> bodyLevel;
    uint32_t current = 0;  // the block whose code is being written
    // The loop around a block that jumps back to its own start, which the
    // jump branches to without the dispatch; 0: none.
    uint32_t selfLevel = 0;

    // The memory cells at the addresses the region names most, each in a
    // local, written to memory on the way out; a computed fetch or store
    // within their addresses writes them all to memory first, and a store
    // reads them all again after.
    std::map<uint16_t, uint32_t> cellLocals;
    uint16_t lowestCell = 0, highestCell = 0;

    void open(Op o) {
        if (o == Op::Block) b.block();
        if (o == Op::Loop) b.loop();
        if (o == Op::If) b.if_();
        ++level;
    }
    void close() {
        b.end();
        --level;
    }

    // ---- the six cells ----
    void move(int to, int from) {
        b.get(S[from]);
        b.set(S[to]);
    }
    void push() {
        for (int i = 5; i > 0; --i) move(i, i - 1);
    }
    void pop() {
        for (int i = 1; i < 5; ++i) move(i, i + 1);
    }
    void dropTop() {
        move(0, 1);
        pop();
    }
    void dropTwo() {
        for (int i = 0; i < 4; ++i) move(i, i + 2);
    }
    void setConstant(int cell, uint32_t value) {
        b.i32(static_cast<int32_t>(value));
        b.set(S[cell]);
    }
    void mask16() {
        b.i32(0xFFFF);
        b.op(Op::I32And);
    }
    // The address of the memory cell that the local holds the number of.
    void cellAddress(uint32_t local) {
        b.get(kMachine);
        b.get(local);
        b.i32(1);
        b.op(Op::I32Shl);
        b.op(Op::I32Add);
    }

    // The cells the x86-64 tier would keep in registers: those the region's
    // loops use most, no more than it has registers for. Each local kept
    // across the loops takes one of the engine's registers from the stack
    // cells, or a spill.
    void chooseCellLocals() {
        const native::MemoryCellChoice choice =
            native::chooseMemoryCells(program, region, kMostCellLocals);
        for (int j = 0; j < choice.count; ++j)
            cellLocals[choice.address[j]] = b.addLocal(Type::I32);
        if (cellLocals.empty()) return;
        lowestCell = cellLocals.begin()->first;
        highestCell = cellLocals.rbegin()->first;
    }
    static bool namesCell(OpCode c) { return c == OpCode::Fetch || c == OpCode::Store; }
    void loadCellLocals() {
        for (const auto& [address, local] : cellLocals) {
            b.get(kMachine);
            b.memory(Op::I32Load16U, kCellsAt + 2 * uint32_t{address});
            b.set(local);
        }
    }
    void storeCellLocals() {
        for (const auto& [address, local] : cellLocals) {
            b.get(kMachine);
            b.get(local);
            b.memory(Op::I32Store16, kCellsAt + 2 * uint32_t{address});
        }
    }
    // A fetch or a store at the address in S0 (`access`): where it may be
    // one of the locals', memory as they have it before, and after a store
    // the locals as memory has it.
    void computedAccess(const std::function<void()>& access, bool store) {
        if (cellLocals.empty()) return access();
        b.get(S[0]);
        b.i32(lowestCell);
        b.op(Op::I32Sub);
        b.i32(highestCell - lowestCell);
        b.op(Op::I32LeU);
        open(Op::If);
        storeCellLocals();
        access();
        if (store) loadCellLocals();
        b.else_();
        access();
        close();
    }
    void storeAtS0() {
        computedAccess(
            [&] {
                cellAddress(S[0]);
                b.get(S[1]);
                b.memory(Op::I32Store16, kCellsAt);
            },
            true);
        dropTwo();
    }
    void fetchAtS0() {
        computedAccess(
            [&] {
                cellAddress(S[0]);
                b.memory(Op::I32Load16U, kCellsAt);
                b.set(S[0]);
            },
            false);
    }
    // Part k, a sum or difference of S1 and the constant part k - 1 pushed,
    // with the fetch or store at it that comes next (taking that too): at
    // S1's own value with the constant in the access, where the guard finds
    // it neither wraps nor reaches a kept cell; else the sum, then the
    // access as any other. False where the parts are not of that shape or
    // no value is fast.
    bool displacedAccess(uint32_t op, const Parts& parts, int& k) {
        if (k == 0 || parts.ops[k - 1] != OpCode::PushConst || k + 1 >= parts.count ||
            !namesCell(parts.ops[k + 1]))
            return false;
        const OpCode c = parts.ops[k];
        const int32_t d = encoding::field(
            program.code.data() + op + encoding::kFieldsAt + 2 * parts.firstField[k - 1], 0);
        // Adding 65535 is taking 1 away: a displacement past the middle of the
        // range is the one below 0 it stands for.
        int32_t displacement = (c == OpCode::Add ? d : 0x10000 - d) & 0xFFFF;
        if (displacement > 0x7FFF) displacement -= 0x10000;
        const FastAddresses fast = cellLocals.empty()
                                       ? fastAddresses(displacement, 1, 0)
                                       : fastAddresses(displacement, lowestCell, highestCell);
        if (!anyFast(fast)) return false;
        const bool store = parts.ops[++k] == OpCode::Store;
        const auto access = [&] {
            cellAddress(S[1]);
            int32_t offset = static_cast<int32_t>(kCellsAt) + 2 * displacement;
            if (offset < 0) {
                b.i32(offset);
                b.op(Op::I32Add);
                offset = 0;
            }
            if (store) {
                b.get(S[2]);
                b.memory(Op::I32Store16, static_cast<uint32_t>(offset));
                pop();
                dropTwo();
            } else {
                b.memory(Op::I32Load16U, static_cast<uint32_t>(offset));
                b.set(S[0]);
                pop();
            }
        };
        if (allFast(fast)) return access(), true;
        pushIsFast(b, S[1], fast);
        open(Op::If);
        access();
        b.else_();
        operate(c, false);
        if (store)
            storeAtS0();
        else
            fetchAtS0();
        close();
        return true;
    }
    // A fetch or a store (`access`) at a constant address with a local.
    void accessCellLocal(OpCode access, uint16_t address, uint32_t local) {
        push();
        setConstant(0, address);
        if (access == OpCode::Fetch) {
            b.get(local);
            b.set(S[0]);
            return;
        }
        b.get(S[1]);
        b.set(local);
        dropTwo();
    }

    // ---- the ways out ----
    void leaveWith(uint64_t result) {
        b.i64(static_cast<int64_t>(result));
        b.set(outcome);
        b.br(level - outLevel);
    }
    void endAt(uint32_t op) { leaveWith(op); }
    void leaveAt(uint32_t op) { leaveWith(kLeft | op); }
    // On at op `op`: its block, or the interpreter there.
    void goTo(uint32_t op) {
        const int j = region.blockAt(op);
        if (j < 0) return leaveAt(op);
        if (static_cast<uint32_t>(j) > current) return b.br(level - blockLevel[j]);
        if (static_cast<uint32_t>(j) == current && selfLevel != 0) {
            entryChecks(op);
            return b.br(level - selfLevel);
        }
        b.i32(j);
        b.set(next);
        b.br(level - dispatchLevel);
    }
    // A jump about to be taken with no jump left ends the run at it.
    void limitCheck(uint32_t op) {
        if (!limited) return;
        b.get(jumpsLeft);
        b.op(Op::I64Eqz);
        open(Op::If);
        leaveWith(kLimitReached | op);
        close();
        b.get(jumpsLeft);
        b.i64(1);
        b.op(Op::I64Sub);
        b.set(jumpsLeft);
    }
    // The signal flag up leaves for the run loop at op `op`, which acts on
    // it (and makes a wait owed to the page) and comes back: a call out in a
    // loop, even one never made, would cost the loop registers. In the
    // browser the flag says no more than that output waits for its timely
    // flush or a wait is owed, which the run loop's every 1024th look acts
    // on: the run leaves at every kFlagLooks-th look that finds it up.
    void signalCheck(uint32_t op, bool atLabel = true) {
        b.i32(addressOf(const_cast<sig_atomic_t*>(&platform::gSignalsPending)));
        b.memory(Op::I32Load, 0);
        open(Op::If);
        b.i32(addressOf(&gFlagLooksLeft));
        b.i32(addressOf(&gFlagLooksLeft));
        b.memory(Op::I32Load, 0);
        b.i32(1);
        b.op(Op::I32Sub);
        b.tee(t);
        b.memory(Op::I32Store, 0);
        b.get(t);
        b.op(Op::I32Eqz);
        open(Op::If);
        leaveWith(kLeft | (atLabel ? kChecked : 0) | op);
        close();
        close();
    }

    // ---- the ops ----
    static bool isComparison(OpCode c) {
        return c == OpCode::Less || c == OpCode::Greater || c == OpCode::Equal;
    }
    static Op comparisonOp(OpCode c) {
        return c == OpCode::Less ? Op::I32LtU : c == OpCode::Greater ? Op::I32GtU : Op::I32Eq;
    }
    // With feedsJump, the jump right after takes the comparison's outcome as
    // it is, not from the cell.
    void operate(OpCode c, bool feedsJump) {
        const uint32_t l = S[1], r = S[0];
        const auto both = [&](Op o) {
            b.get(l);
            b.get(r);
            b.op(o);
        };
        // A comparison that feeds the jump is kept as the i32 the jump
        // branches on, and its cell made 0 or 65535 on each way from the
        // branch, where the engine sees it a constant.
        const auto truth = [&](Op o) {
            both(o);
            if (feedsJump) {
                b.set(condition);
                conditionHeld = true;
                return false;
            }
            b.i32(0xFFFF);
            b.op(Op::I32Mul);
            return true;
        };
        switch (c) {
            case OpCode::Add: both(Op::I32Add), mask16(); break;
            case OpCode::Subtract: both(Op::I32Sub), mask16(); break;
            case OpCode::Multiply: both(Op::I32Mul), mask16(); break;
            case OpCode::Less:
            case OpCode::Greater:
            case OpCode::Equal:
                if (!truth(comparisonOp(c))) return pop();
                break;
            case OpCode::And: both(Op::I32And); break;
            case OpCode::Or: both(Op::I32Or); break;
            default:  // Divide, rounded to the nearest, a half to the even; 0 by 0
                b.get(r);
                b.op(Op::I32Eqz);
                b.if_(BlockType::I32);
                b.i32(0);
                b.else_();
                roundedQuotient([&] { b.get(l); }, [&] { b.get(r); });
                mask16();
                b.end();
        }
        b.set(S[0]);
        pop();
    }

    // The quotient of what `dividend` and `divisor` push (a divisor not 0),
    // rounded to the nearest, a half to the even, left on the operand stack:
    // one division, the remainder from the quotient (in t and u).
    template <typename Dividend, typename Divisor>
    void roundedQuotient(Dividend dividend, Divisor divisor) {
        dividend();
        divisor();
        b.op(Op::I32DivU);
        b.set(t);
        dividend();
        b.get(t);
        divisor();
        b.op(Op::I32Mul);
        b.op(Op::I32Sub);
        b.i32(1);
        b.op(Op::I32Shl);
        b.set(u);
        b.get(t);
        b.get(u);
        divisor();
        b.op(Op::I32GtU);
        b.get(u);
        divisor();
        b.op(Op::I32Eq);
        b.get(t);
        b.op(Op::I32And);
        b.op(Op::I32Or);
        b.op(Op::I32Add);
    }

    // S0 divided by the constant d (not 0), rounded as Divide does, with
    // the stack as the constant pushed and the operator would leave it. The
    // divisor known, the browser divides by multiplying; an odd one has no
    // halves, so adding half of it first rounds.
    void divideByConstant(uint16_t d) {
        if (d % 2 == 1) {
            b.get(S[0]);
            b.i32(d / 2);
            b.op(Op::I32Add);
            b.i32(d);
            b.op(Op::I32DivU);
        } else {
            roundedQuotient([&] { b.get(S[0]); }, [&] { b.i32(d); });
        }
        mask16();
        b.set(S[0]);
        move(5, 4);  // what the push and the pop leave at the bottom
    }

    // "]": S0 the label, S1 the condition; the target known (`target`) or
    // computed from the label.
    void jump(uint32_t op, bool known, uint32_t target) {
        const bool held = std::exchange(conditionHeld, false);
        b.get(held ? condition : S[1]);
        open(Op::If);
        if (held) setConstant(1, 0xFFFF);
        if (known) {
            limitCheck(op);
            dropTop();
            goTo(target);
        } else {
            jumpThroughOwnTable(op);
        }
        close();
        if (held) setConstant(1, 0);
    }

    // A taken jump to the label in S0 through a table of the jump's own,
    // one branch from the label's byte: to a later block's code at once, to
    // an earlier one through the dispatch, out of the region where it does
    // not hold the label's entry, and to the end of the run (the label on
    // the stack again) where no "[" defines the label.
    void jumpThroughOwnTable(uint32_t op) {
        b.get(S[0]);
        b.set(t);
        if (limited) {  // a jump to a label no "[" defines ends the run, counted or not
            labelTableAt(program.labelEntry.data());
            b.i32(-1);
            b.op(Op::I32Ne);
            open(Op::If);
            limitCheck(op);
            close();
        }
        dropTop();
        open(Op::Block);
        const uint32_t outside = level;
        open(Op::Block);
        const uint32_t back = level;
        open(Op::Block);
        const uint32_t missing = level;
        std::vector<uint32_t> depths(256);
        for (int x = 0; x < 256; ++x) {
            const int32_t j = labels[x];
            depths[x] = program.labelEntry[x] == kNoLabel    ? level - missing
                        : j < 0                              ? level - outside
                        : static_cast<uint32_t>(j) > current ? level - blockLevel[j]
                                                             : level - back;
        }
        b.get(t);
        b.i32(0xFF);
        b.op(Op::I32And);
        b.brTable(depths, level - missing);
        close();  // no such label: the run ends before the jump
        push();
        b.get(t);
        b.set(S[0]);
        endAt(op);
        close();  // an earlier block, through the dispatch
        labelTableAt(labels.data());
        b.set(next);
        b.br(level - dispatchLevel);
        close();  // the interpreter at the label's entry
        labelTableAt(program.labelEntry.data());
        b.op(Op::I64ExtendI32U);
        b.i64(static_cast<int64_t>(kLeft));
        b.op(Op::I64Or);
        b.set(outcome);
        b.br(level - outLevel);
    }
    // The entry of a table of 256 i32 at the label in t.
    template <typename Entry>
    void labelTableAt(const Entry* table) {
        b.get(t);
        b.i32(0xFF);
        b.op(Op::I32And);
        b.i32(2);
        b.op(Op::I32Shl);
        b.memory(Op::I32Load, static_cast<uint32_t>(addressOf(table)));
    }

    // The op's code from its part `first` on; false when nothing after it
    // is reached.
    bool compileOp(uint32_t op, int first = 0) {
        const Parts& parts = kParts[static_cast<int>(program.codeAt(op))];
        for (int k = 0; k < parts.count; ++k)
            if (parts.ops[k] == OpCode::Input) return leaveWith(kLeft | kInterpret | op), false;
        for (int k = first; k < parts.count && !restCompiled; ++k) {
            if (parts.idiom[k] >= 0 && hasNativeForm(kIdioms[parts.idiom[k]].op)) {
                compileIdiom(op, parts, k);
                continue;
            }
            if (!compilePart(op, parts, k)) return false;
        }
        return true;
    }
    // The rest of the current block, from part `first` of op `op`; false
    // when nothing after it is reached.
    bool compileRest(uint32_t op, int first) {
        for (const uint32_t end = region.blocks[current].end; op < end;
             op = program.next(op), first = 0)
            if (!compileOp(op, first)) return false;
        return true;
    }

    // Where the rest of a block after a comparison is short and ends in a
    // computed jump, the comparison branches at once to a copy of the rest
    // for each outcome, in which the engine knows the cell 0 or 65535: a
    // state machine's step on a bit is a branch resolved early, each copy's
    // jump one whose target the processor learns apart. (Where the rest
    // ends in a jump to a known label, a copy costs more than it saves.)
    static constexpr int kMostPartsSplit = 24;
    bool splitting = false, restCompiled = false;
    bool maySplit(uint32_t op, int k) const {
        if (splitting) return false;
        int count = 0;
        const uint32_t end = region.blocks[current].end;
        bool computedJump = false;
        for (int first = k + 1; op < end; op = program.next(op), first = 0) {
            const OpCode c = program.codeAt(op);
            const Parts& parts = kParts[static_cast<int>(c)];
            for (int j = 0; j < parts.count; ++j)
                if (parts.ops[j] == OpCode::Input) return false;
            count += parts.count - first;
            if (count > kMostPartsSplit) return false;
            computedJump = parts.count > 0 && parts.ops[parts.count - 1] == OpCode::Jump &&
                           indexRole(c) != IndexRole::Target;
        }
        return computedJump;
    }
    void splitOn(Op comparison, uint32_t op, int k) {
        b.get(S[1]);
        b.get(S[0]);
        b.op(comparison);
        pop();
        open(Op::If);
        splitting = true;
        for (const uint32_t truth : {0xFFFFu, 0u}) {
            if (truth == 0) b.else_();
            conditionHeld = false;
            setConstant(0, truth);
            compileRest(op, k + 1);
        }
        splitting = false;
        close();
        restCompiled = true;
    }

    // The idioms this tier computes in one or two instructions; any other is
    // compiled as its parts.
    static bool hasNativeForm(OpCode idiom) {
        return idiom == OpCode::XorCells || idiom == OpCode::ClearLowBits ||
               idiom == OpCode::ShiftRight;
    }
    // The idiom that begins at part k: its operands' parts as they are, then
    // what it computes in place of the rest of its parts, with their stack
    // moves. k goes on to its last part.
    bool inIdiom = false;
    void compileIdiom(uint32_t op, const Parts& parts, int& k) {
        const Idiom& idiom = kIdioms[parts.idiom[k]];
        const int first = k;
        inIdiom = true;
        for (; k < first + idiom.operands; ++k) compilePart(op, parts, k);
        inIdiom = false;
        // The operands: a and b (XorCells); the cell x twice and the mask.
        switch (idiom.op) {
            case OpCode::XorCells:
                b.get(S[1]);
                b.get(S[0]);
                b.op(Op::I32Xor);
                break;
            case OpCode::ClearLowBits:
                b.get(S[1]);
                b.get(S[0]);
                b.i32(0xFFFF);
                b.op(Op::I32Xor);
                b.op(Op::I32And);
                break;
            default: {  // ShiftRight: the low bits cleared, so the division is exact
                const uint8_t* const mask = program.code.data() + op + encoding::kFieldsAt +
                                            2 * parts.firstField[first + idiom.operands - 1];
                b.get(S[1]);
                b.i32(std::popcount(encoding::field(mask, 0)));
                b.op(Op::I32ShrU);
            }
        }
        b.set(t);
        for (; k < first + idiom.count; ++k) {
            const StackMove move = opInfo(parts.ops[k]).stack;
            if (move == StackMove::Push) push();
            if (move == StackMove::Operate) pop();
        }
        b.get(t);
        b.set(S[0]);
        k = first + idiom.count - 1;
    }

    // Part k of op `op`, one of its base ops (a constant with the fetch or
    // store after it, taking that too); false when nothing after it is
    // reached.
    bool compilePart(uint32_t op, const Parts& parts, int& k) {
        const OpCode c = program.codeAt(op);
        const uint8_t* const at = program.code.data() + op;
        const auto index = [&] { return encoding::read32(at + encoding::indexAt(c)); };
        const uint8_t* const fields = at + encoding::kFieldsAt + 2 * parts.firstField[k];
        const auto field = [&](int n) { return encoding::field(fields, n); };
        switch (const OpCode part = parts.ops[k]) {
            case OpCode::PushConst:
                if (k + 1 < parts.count && parts.ops[k + 1] == OpCode::Divide && field(0) != 0) {
                    divideByConstant(field(0));
                    ++k;
                    break;
                }
                if (k + 1 < parts.count && namesCell(parts.ops[k + 1]))
                    if (const auto cell = cellLocals.find(field(0)); cell != cellLocals.end()) {
                        accessCellLocal(parts.ops[++k], cell->first, cell->second);
                        break;
                    }
                push();
                setConstant(0, field(0));
                break;
            case OpCode::PushSix:
                for (int i = 0; i < 6; ++i) setConstant(i, field(5 - i));
                break;
            case OpCode::Extend:
                b.get(S[0]);
                b.i32(field(0));
                b.op(Op::I32Mul);
                b.i32(field(1));
                b.op(Op::I32Add);
                mask16();
                b.set(S[0]);
                break;
            case OpCode::Invert:
                b.get(S[0]);
                b.i32(0xFFFF);
                b.op(Op::I32Xor);
                b.set(S[0]);
                break;
            case OpCode::Store: storeAtS0(); break;
            case OpCode::Fetch: fetchAtS0(); break;
            case OpCode::Add:
            case OpCode::Subtract:
                if (!displacedAccess(op, parts, k)) operate(part, false);
                break;
            case OpCode::Newline: b.call(kWriteNewline); break;
            case OpCode::Newlines:
                b.i32(field(0));
                b.call(kWriteNewlines);
                break;
            case OpCode::WriteNumber:
            case OpCode::WriteChar:
                b.get(S[0]);
                b.call(part == OpCode::WriteNumber ? kWriteNumber : kWriteChar);
                dropTop();
                break;
            case OpCode::WriteString:
                b.i32(addressOf(text.data() + index()));
                b.i32(field(0));
                b.call(kWriteBytes);
                break;
            case OpCode::Jump:
                jump(op, indexRole(c) == IndexRole::Target,
                     indexRole(c) == IndexRole::Target ? index() : 0);
                break;
            case OpCode::JumpToMissing:
                push();
                setConstant(0, field(0));
                b.get(S[1]);
                open(Op::If);
                endAt(op);
                close();
                break;
            case OpCode::CheckSignals: signalCheck(program.next(op), false); break;
            case OpCode::Goto: return goTo(index()), false;
            case OpCode::Stop:
            case OpCode::EndOfText: return endAt(op), false;
            default: {
                const bool feedsJump = k + 2 < parts.count &&
                                       parts.ops[k + 1] == OpCode::PushConst &&
                                       parts.ops[k + 2] == OpCode::Jump;
                if (!feedsJump && !inIdiom && isComparison(part) && maySplit(op, k)) {
                    splitOn(comparisonOp(part), op, k);
                    break;
                }
                operate(part, feedsJump);
            }
        }
        return true;
    }

    // What a taken jump to a label's entry comes to: the signal check (the
    // run comes back after it), and the count of entries before the run
    // returns.
    void entryChecks(uint32_t first) {
        signalCheck(first);
        b.i32(addressOf(&gSliceLeft));
        b.i32(addressOf(&gSliceLeft));
        b.memory(Op::I32Load, 0);
        b.i32(1);
        b.op(Op::I32Sub);
        b.tee(t);
        b.memory(Op::I32Store, 0);
        b.get(t);
        b.op(Op::I32Eqz);
        open(Op::If);
        leaveAt(first);
        close();
    }

    // The code of block k: at a label's entry, its checks; its ops (in a
    // loop of their own where the block jumps back to its start); on to the
    // op after.
    void compileBlock(uint32_t k) {
        current = k;
        const RegionBlock& block = region.blocks[k];
        if (block.labelEntry) {
            entryChecks(block.first);
            close();  // where a run that left for the signal comes back
        }
        selfLevel = 0;
        if (jumpsBackToItsStart(block)) {
            open(Op::Loop);
            selfLevel = level;
        }
        compileBlockOps(k);
        if (selfLevel != 0) close();
    }
    bool jumpsBackToItsStart(const RegionBlock& block) const {
        for (uint32_t op = block.first; op < block.end; op = program.next(op)) {
            const OpCode c = program.codeAt(op);
            if (indexRole(c) == IndexRole::Target &&
                encoding::read32(program.code.data() + op + encoding::indexAt(c)) == block.first)
                return true;
        }
        return false;
    }
    void compileBlockOps(uint32_t k) {
        const RegionBlock& block = region.blocks[k];
        restCompiled = false;
        for (uint32_t op = block.first; op < block.end && !restCompiled; op = program.next(op))
            if (!compileOp(op)) return;
        restCompiled = false;
        const bool fallsThrough =
            k + 1 < region.blocks.size() && region.blocks[k + 1].first == block.end;
        if (!fallsThrough) goTo(block.end);
    }

    Body generate() {
        for (uint32_t& cell : S) cell = b.addLocal(Type::I32);
        next = b.addLocal(Type::I32);
        t = b.addLocal(Type::I32);
        u = b.addLocal(Type::I32);
        condition = b.addLocal(Type::I32);
        jumpsLeft = b.addLocal(Type::I64);
        outcome = b.addLocal(Type::I64);

        for (int i = 0; i < 6; ++i) {
            b.get(kMachine);
            b.memory(Op::I32Load16U, offsetof(MachineState, stack) + 2 * i);
            b.set(S[i]);
        }
        if (limited) {
            b.get(kJumpsLeft);
            b.memory(Op::I64Load, 0);
            b.set(jumpsLeft);
        }
        chooseCellLocals();
        loadCellLocals();
        b.i32(addressOf(&gSliceLeft));
        b.i32(static_cast<int32_t>(kLabelEntriesPerCall));
        b.memory(Op::I32Store, 0);
        b.i32(addressOf(&gFlagLooksLeft));
        b.i32(static_cast<int32_t>(kFlagLooks));
        b.memory(Op::I32Store, 0);
        b.get(kFirstBlock);
        b.set(next);

        const uint32_t n = static_cast<uint32_t>(region.blocks.size());
        open(Op::Block);
        outLevel = level;
        open(Op::Loop);
        dispatchLevel = level;
        blockLevel.resize(n);
        bodyLevel.resize(n);
        for (uint32_t j = n; j-- > 0;) {
            if (region.blocks[j].labelEntry) {
                open(Op::Block);
                bodyLevel[j] = level;
            }
            open(Op::Block);
            blockLevel[j] = bodyLevel[j] = level;
            if (region.blocks[j].labelEntry) bodyLevel[j] = level - 1;
        }
        // Block k's code at k, its code after its checks at n + k.
        std::vector<uint32_t> depths(2 * n);
        for (uint32_t j = 0; j < n; ++j) {
            depths[j] = level - blockLevel[j];
            depths[n + j] = level - bodyLevel[j];
        }
        b.get(next);
        b.brTable(depths, 0);
        for (uint32_t k = 0; k < n; ++k) {
            close();
            compileBlock(k);
        }
        close();  // the loop
        close();  // the way out

        storeCellLocals();
        for (int i = 0; i < 6; ++i) {
            b.get(kMachine);
            b.get(S[i]);
            b.memory(Op::I32Store16, offsetof(MachineState, stack) + 2 * i);
        }
        if (limited) {
            b.get(kJumpsLeft);
            b.get(jumpsLeft);
            b.memory(Op::I64Store, 0);
        }
        b.get(outcome);
        return std::move(b);
    }
};

}  // namespace

LabelBlocks labelBlocks(const DecodedProgram& program, const Region& region) {
    LabelBlocks blocks;
    for (int label = 0; label < 256; ++label) {
        const uint32_t entry = program.labelEntry[label];
        blocks[label] = entry == kNoLabel ? -1 : region.blockAt(entry);
    }
    return blocks;
}

std::vector<uintptr_t> coreFunctions() {
    return {pointerOf(&callWriteNumber), pointerOf(&callWriteChar), pointerOf(&callWriteNewline),
            pointerOf(&callWriteNewlines), pointerOf(&callWriteBytes)};
}

RegionModule generateRegion(const DecodedProgram& program, std::string_view text,
                            const Region& region, bool limited, const LabelBlocks& labels) {
    Module m;
    m.memoryModule = kCoreModule;
    m.memoryName = kCoreMemory;
    const auto import = [&](std::vector<Type> params, std::vector<Type> results) {
        const uint32_t k = static_cast<uint32_t>(m.imports.size());
        m.imports.push_back({kCoreModule, "f" + std::to_string(k),
                             m.typeOf({std::move(params), std::move(results)})});
    };
    import({Type::I32}, {});             // kWriteNumber
    import({Type::I32}, {});             // kWriteChar
    import({}, {});                      // kWriteNewline
    import({Type::I32}, {});             // kWriteNewlines
    import({Type::I32, Type::I32}, {});  // kWriteBytes

    Generator g{program, text, region, limited, labels};
    m.functions.push_back(
        {m.typeOf({{Type::I32, Type::I32, Type::I32}, {Type::I64}}), g.generate()});
    m.exports.push_back({kEntryExport, m.functionIndex(0)});

    RegionModule result{writeModule(m), {}};
    for (uint32_t k = 0; k < region.blocks.size(); ++k) {
        const RegionBlock& block = region.blocks[k];
        if (block.labelEntry || block.first == region.entry)
            result.entryBlocks.push_back(
                {block.first, k,
                 block.labelEntry ? static_cast<uint32_t>(region.blocks.size()) + k : k});
    }
    return result;
}

}  // namespace pellith::interpreter::wasm
