// A loop that fills cells with a constant, "[z#0N@#24+!N@#1+N!N@#1001<z]":
// with enough rounds left, one string store does all the rounds but the
// last, which the loop's own code then does. Each round moves the stack
// (a taken jump leaves its condition on top), and a few rounds leave it the
// same whatever it was: the rounds at once end in that state, so that the
// stack and every cell come out as the rounds one by one leave them.

#include "interpreter/engine/native/compiler.h"

namespace pellith::interpreter::native {
namespace {

// The base parts of block `b`, in their order; nothing past `most`.
std::vector<BasePart> partsOf(const DecodedProgram& program, const RegionBlock& block,
                              std::size_t most) {
    std::vector<BasePart> parts;
    for (uint32_t i = block.first; i < block.end; i = program.next(i)) {
        const int count = basePartsOf(program.codeAt(i)).count;
        for (int k = 0; k < count; ++k) {
            if (parts.size() == most) return {};
            parts.push_back(partAt(program, i, k));
        }
    }
    return parts;
}

}  // namespace

std::optional<StackState> Compiler::stackAfterRounds(uint32_t b, int rounds,
                                                     const StackState& from) const {
    // What a round leaves that is not known: a value no register holds.
    const Value unknown = Value::inRegister(kRax);
    StackState state = from;
    for (int round = 0; round < rounds; ++round) {
        for (const BasePart& part : partsOf(program, region.blocks[b], SIZE_MAX)) {
            switch (part.code) {
                case OpCode::PushConst: state.push(Value::of(part.fields[0])); break;
                case OpCode::Fetch: state.S[0] = unknown; break;
                case OpCode::Store: state.dropTwo(); break;
                case OpCode::Add: state.S[0] = unknown, state.pop(); break;
                // The condition of the jump back, which holds.
                case OpCode::Less: state.S[0] = Value::of(0xFFFF), state.pop(); break;
                case OpCode::Jump: state.dropTop(); break;
                default: return std::nullopt;  // not reached: fillLoopAt has the parts
            }
        }
    }
    for (const Value& v : state.S)
        if (v.isRegister() && v.reg == kRax) return std::nullopt;
    return state;
}

std::optional<Compiler::Fill> Compiler::fillLoopAt(uint32_t b) const {
    const RegionBlock& block = region.blocks[b];
    if (!block.labelEntry) return std::nullopt;
    // "#c A@ [#d +] !  A@#1+A!  A@#K< L]", L this block's label.
    const std::vector<BasePart> p = partsOf(program, block, 18);
    const bool offset = p.size() == 18;
    if (p.size() != 16 && !offset) return std::nullopt;
    const auto is = [&](std::size_t k, OpCode op) { return p[k].code == op; };
    const auto constant = [&](std::size_t k, uint16_t value) {
        return is(k, OpCode::PushConst) && p[k].fields[0] == value;
    };
    if (!is(0, OpCode::PushConst) || !is(1, OpCode::PushConst) || !is(2, OpCode::Fetch))
        return std::nullopt;
    const uint16_t address = p[1].fields[0];
    std::size_t k = 3;
    uint16_t displacement = 0;
    if (offset) {
        if (!is(3, OpCode::PushConst) || !is(4, OpCode::Add)) return std::nullopt;
        displacement = p[3].fields[0];
        k = 5;
    }
    if (!is(k, OpCode::Store) || !constant(k + 1, address) || !is(k + 2, OpCode::Fetch) ||
        !constant(k + 3, 1) || !is(k + 4, OpCode::Add) || !constant(k + 5, address) ||
        !is(k + 6, OpCode::Store) || !constant(k + 7, address) || !is(k + 8, OpCode::Fetch) ||
        !is(k + 9, OpCode::PushConst) || !is(k + 10, OpCode::Less) ||
        !is(k + 11, OpCode::PushConst) || !is(k + 12, OpCode::Jump))
        return std::nullopt;
    const uint16_t end = p[k + 9].fields[0];
    const int j = memoryCells.find(address);
    // The jump goes back to this block; the cells filled, from A + d to
    // K - 2 + d, do not wrap around.
    if (j < 0 || program.labelEntry[p[k + 11].fields[0] & 0xFF] != block.first || end < 2 ||
        end - 2 + displacement > 0xFFFF)
        return std::nullopt;
    return Fill{j, p[0].fields[0], displacement, end};
}

void Compiler::compileFill(uint32_t b, const Fill& fill) {
    const int j = fill.cell;
    const uint8_t r = kMemoryCellRegisters[fill.cell];
    if (!((s.loaded >> j) & 1) || s.usesOf(r) != 0) return;
    // The rounds after which the stack no longer changes, and its state then.
    int rounds = 1;
    std::optional<StackState> after;
    for (; rounds <= 6; ++rounds) {
        after = stackAfterRounds(b, rounds, s);
        const std::optional<StackState> more = stackAfterRounds(b, rounds + 1, s);
        if (after && more && after->S == more->S) break;
    }
    if (rounds > 6 || !after) return;
    // The rounds from A to K - 2 store into no kept cell: A is above every
    // kept cell's address less d that lies within them.
    int32_t lowest = 0;
    forEachCell(allCells(), [&](int i) {
        const int32_t from = memoryCells.address[i] - fill.displacement;
        if (from >= 0 && memoryCells.address[i] <= fill.end - 2 + fill.displacement)
            lowest = std::max(lowest, from + 1);
    });
    // And at least `rounds` of them: A at most K - 1 - rounds.
    const int32_t highest = fill.end - 1 - rounds;
    if (lowest > highest) return;
    const Label done = a.newLabel();
    a.lea(x86::eax, x86::ptr(qword(r), -lowest));
    a.cmp(x86::eax, Imm(highest - lowest));
    a.ja(done);
    a.mov(x86::edx, Imm(fill.end - 1));  // the rounds done at once
    a.sub(x86::edx, dword(r));
    if (limited) {
        // Each takes a jump: the run takes them one by one where fewer are
        // left, to stop where the limit falls.
        a.mov(x86::rax, x86::qword_ptr(x86::rsp, kJumpsLeftSlot));
        a.sub(x86::rax, x86::rdx);
        a.jb(done);
        a.mov(x86::qword_ptr(x86::rsp, kJumpsLeftSlot), x86::rax);
    }
    // rep stosw takes rdi, rcx and ax: the frame keeps the two meanwhile.
    a.mov(x86::qword_ptr(x86::rsp, saveSlot(kRcx)), x86::rcx);
    a.mov(x86::qword_ptr(x86::rsp, saveSlot(kRdi)), x86::rdi);
    a.lea(x86::rdi, memoryCellAt(r, fill.displacement));
    a.mov(x86::ecx, x86::edx);
    a.mov(x86::eax, Imm(fill.value));
    a.rep().stosw();
    a.mov(x86::rcx, x86::qword_ptr(x86::rsp, saveSlot(kRcx)));
    a.mov(x86::rdi, x86::qword_ptr(x86::rsp, saveSlot(kRdi)));
    a.mov(dword(r), Imm(fill.end - 1));
    // On at the loop's entry with the last round left, in the state the
    // rounds leave: A is K - 1, below K, at least what it was.
    const StackState before = s;
    s.S = after->S;
    s.forgetFetched();  // A has changed
    s.below[j] = fill.end;
    emitEdge(region.blocks[b].first, &entries[b]);
    s = before;
    a.bind(done);
}

}  // namespace pellith::interpreter::native
