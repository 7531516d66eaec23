#include "interpreter/engine/wasm/generate.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "console/output.h"
#include "interpreter/engine/console_effects.h"
#include "interpreter/engine/wasm/instance.h"
#include "interpreter/engine/wasm/module.h"
#include "platform/signals.h"

namespace pellith::interpreter::wasm {
namespace {

// What the code calls out to: the console operations, through the same
// functions the run loop uses, and the service of the signal flag, which
// says whether the run must leave for a wait it owes the page.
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
int32_t callServiceSignals() {
    platform::serviceSignals();
    return platform::waitOwed() ? 1 : 0;
}

// The imports, in the order of coreFunctions.
enum Call : uint32_t {
    kWriteNumber,
    kWriteChar,
    kWriteNewline,
    kWriteNewlines,
    kWriteBytes,
    kServiceSignals,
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
    uint32_t next = 0, slice = 0, t = 0, u = 0, jumpsLeft = 0, outcome = 0;

    // The nesting of the code being written, and that of the labels
    // branched to: the block around everything, whose end stores the cells
    // and returns; the dispatch loop; block k's, whose end its code follows.
    uint32_t level = 0, outLevel = 0, dispatchLevel = 0;
    std::vector<uint32_t> blockLevel;
    uint32_t current = 0;  // the block whose code is being written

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
    // A signal that has arrived is acted on; a wait owed to the page leaves
    // for the run loop at op `op`, which makes it.
    void signalCheck(uint32_t op) {
        b.i32(addressOf(const_cast<sig_atomic_t*>(&platform::gSignalsPending)));
        b.memory(Op::I32Load, 0);
        open(Op::If);
        b.call(kServiceSignals);
        open(Op::If);
        leaveAt(op);
        close();
        close();
    }

    // ---- the ops ----
    void operate(OpCode c) {
        const uint32_t l = S[1], r = S[0];
        const auto both = [&](Op o) {
            b.get(l);
            b.get(r);
            b.op(o);
        };
        const auto truth = [&](Op o) {
            both(o);
            b.i32(0xFFFF);
            b.op(Op::I32Mul);
        };
        switch (c) {
            case OpCode::Add: both(Op::I32Add), mask16(); break;
            case OpCode::Subtract: both(Op::I32Sub), mask16(); break;
            case OpCode::Multiply: both(Op::I32Mul), mask16(); break;
            case OpCode::Less: truth(Op::I32LtU); break;
            case OpCode::Greater: truth(Op::I32GtU); break;
            case OpCode::Equal: truth(Op::I32Eq); break;
            case OpCode::And: both(Op::I32And); break;
            case OpCode::Or: both(Op::I32Or); break;
            default:  // Divide, rounded to the nearest, a half to the even; 0 by 0
                b.get(r);
                b.op(Op::I32Eqz);
                b.if_(BlockType::I32);
                b.i32(0);
                b.else_();
                both(Op::I32DivU);
                b.set(t);
                both(Op::I32RemU);
                b.i32(1);
                b.op(Op::I32Shl);
                b.set(u);
                b.get(t);
                b.get(u);
                b.get(r);
                b.op(Op::I32GtU);
                b.get(u);
                b.get(r);
                b.op(Op::I32Eq);
                b.get(t);
                b.op(Op::I32And);
                b.op(Op::I32Or);
                b.op(Op::I32Add);
                mask16();
                b.end();
        }
        b.set(S[0]);
        pop();
    }

    // "]": S0 the label, S1 the condition; the target known (`target`) or
    // computed from the label.
    void jump(uint32_t op, bool known, uint32_t target) {
        b.get(S[1]);
        open(Op::If);
        if (known) {
            limitCheck(op);
            dropTop();
            goTo(target);
        } else {
            b.get(S[0]);
            b.i32(0xFF);
            b.op(Op::I32And);
            b.i32(2);
            b.op(Op::I32Shl);
            b.tee(u);
            b.memory(Op::I32Load, static_cast<uint32_t>(addressOf(program.labelEntry.data())));
            b.tee(t);
            b.i32(-1);
            b.op(Op::I32Eq);
            open(Op::If);
            endAt(op);
            close();
            limitCheck(op);
            b.get(u);
            b.memory(Op::I32Load, static_cast<uint32_t>(addressOf(labels.data())));
            b.set(u);
            dropTop();
            b.get(u);
            b.i32(0);
            b.op(Op::I32LtS);
            open(Op::If);
            b.get(t);
            b.op(Op::I64ExtendI32U);
            b.i64(static_cast<int64_t>(kLeft));
            b.op(Op::I64Or);
            b.set(outcome);
            b.br(level - outLevel);
            close();
            b.get(u);
            b.set(next);
            b.br(level - dispatchLevel);
        }
        close();
    }

    // The op's code; false when nothing after it is reached.
    bool compileOp(uint32_t op) {
        const OpCode c = program.codeAt(op);
        const Parts& parts = kParts[static_cast<int>(c)];
        const uint8_t* const at = program.code.data() + op;
        const auto index = [&] { return encoding::read32(at + encoding::indexAt(c)); };
        for (int k = 0; k < parts.count; ++k)
            if (parts.ops[k] == OpCode::Input) return leaveWith(kLeft | kInterpret | op), false;
        for (int k = 0; k < parts.count; ++k) {
            const uint8_t* const fields = at + encoding::kFieldsAt + 2 * parts.firstField[k];
            const auto field = [&](int n) { return encoding::field(fields, n); };
            switch (const OpCode part = parts.ops[k]) {
                case OpCode::PushConst: push(), setConstant(0, field(0)); break;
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
                case OpCode::Store:
                    cellAddress(S[0]);
                    b.get(S[1]);
                    b.memory(Op::I32Store16, kCellsAt);
                    dropTwo();
                    break;
                case OpCode::Fetch:
                    cellAddress(S[0]);
                    b.memory(Op::I32Load16U, kCellsAt);
                    b.set(S[0]);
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
                case OpCode::CheckSignals: signalCheck(program.next(op)); break;
                case OpCode::Goto: return goTo(index()), false;
                case OpCode::Stop:
                case OpCode::EndOfText: return endAt(op), false;
                default: operate(part);
            }
        }
        return true;
    }

    // The code of block k: at a label's entry, the signal check and the
    // count of entries before the run returns; its ops; on to the op after.
    void compileBlock(uint32_t k) {
        current = k;
        const RegionBlock& block = region.blocks[k];
        if (block.labelEntry) {
            signalCheck(block.first);
            b.get(slice);
            b.i32(1);
            b.op(Op::I32Sub);
            b.tee(slice);
            b.op(Op::I32Eqz);
            open(Op::If);
            leaveAt(block.first);
            close();
        }
        for (uint32_t op = block.first; op < block.end; op = program.next(op))
            if (!compileOp(op)) return;
        const bool fallsThrough =
            k + 1 < region.blocks.size() && region.blocks[k + 1].first == block.end;
        if (!fallsThrough) goTo(block.end);
    }

    Body generate() {
        for (uint32_t& cell : S) cell = b.addLocal(Type::I32);
        next = b.addLocal(Type::I32);
        slice = b.addLocal(Type::I32);
        t = b.addLocal(Type::I32);
        u = b.addLocal(Type::I32);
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
        b.i32(static_cast<int32_t>(kLabelEntriesPerCall));
        b.set(slice);
        b.get(kFirstBlock);
        b.set(next);

        const uint32_t n = static_cast<uint32_t>(region.blocks.size());
        open(Op::Block);
        outLevel = level;
        open(Op::Loop);
        dispatchLevel = level;
        blockLevel.resize(n);
        for (uint32_t j = n; j-- > 0;) {
            open(Op::Block);
            blockLevel[j] = level;
        }
        std::vector<uint32_t> depths(n);
        for (uint32_t j = 0; j < n; ++j) depths[j] = j;
        b.get(next);
        b.brTable(depths, 0);
        for (uint32_t k = 0; k < n; ++k) {
            close();
            compileBlock(k);
        }
        close();  // the loop
        close();  // the way out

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
    return {pointerOf(&callWriteNumber),  pointerOf(&callWriteChar),
            pointerOf(&callWriteNewline), pointerOf(&callWriteNewlines),
            pointerOf(&callWriteBytes),   pointerOf(&callServiceSignals)};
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
    import({}, {Type::I32});             // kServiceSignals

    Generator g{program, text, region, limited, labels};
    m.functions.push_back(
        {m.typeOf({{Type::I32, Type::I32, Type::I32}, {Type::I64}}), g.generate()});
    m.exports.push_back({kEntryExport, m.functionIndex(0)});

    RegionModule result{writeModule(m), {}};
    for (uint32_t k = 0; k < region.blocks.size(); ++k) {
        const RegionBlock& block = region.blocks[k];
        if (block.labelEntry || block.first == region.entry)
            result.entryBlocks.push_back({block.first, k});
    }
    return result;
}

}  // namespace pellith::interpreter::wasm
