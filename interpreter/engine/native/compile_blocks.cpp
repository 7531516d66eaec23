// Block entries, their versions and the edges between them.

#include "interpreter/engine/native/compile.h"
#include "interpreter/engine/native/compiler.h"

namespace pellith::interpreter::native {

const Version* Compiler::find(const BlockEntry& e, const StackState& state) const {
    for (const Version& v : e.versions)
        if (v.entry == state) return &v;
    return nullptr;
}

bool Compiler::mayAddVersion(const BlockEntry& e) const {
    return e.versions.size() < kMaxVersions + (e.hasCanonical ? 1 : 0) &&
           partsCompiled < partsBudget;
}

Label Compiler::addVersion(BlockEntry& e, const StackState& state, bool compileLater) {
    const Label label = a.newLabel();
    e.versions.push_back({state, label});
    if (state == canonical()) e.hasCanonical = true;
    if (compileLater) work.push_back({e.block, state, label});
    return label;
}

Label Compiler::canonicalLabel(BlockEntry& e) {
    const StackState state = canonical();
    if (const Version* v = find(e, state)) return v->label;
    return addVersion(e, state, true);
}

std::optional<Label> Compiler::versionFor(BlockEntry& e, const StackState& state) {
    if (const Version* v = find(e, state)) return v->label;
    if (mayAddVersion(e)) return addVersion(e, state, true);
    return std::nullopt;
}

void Compiler::emitMovesHome() {
    struct Move {
        uint8_t to, from;
    };
    std::array<Move, 6> moves{};
    int n = 0;
    for (int i = 0; i < 6; ++i)
        if (s.S[i].isRegister() && s.S[i].reg != kHomes[i]) moves[n++] = {kHomes[i], s.S[i].reg};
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

void Compiler::settleForEntry() {
    settleFlags();
    s.forgetTruths();
    s.dirty = s.loaded;
}

void Compiler::markLiveBounds() {
    // Per block, the cells it fetches before it stores them (uses) and those
    // it stores first (kills), and the blocks it may go on to.
    const std::size_t n = region.blocks.size();
    std::vector<uint8_t> uses(n), kills(n);
    std::vector<std::vector<uint32_t>> next(n);
    for (std::size_t b = 0; b < n; ++b) {
        const RegionBlock& block = region.blocks[b];
        uint8_t seen = 0;
        uint32_t address = UINT32_MAX;  // the constant the part before pushed
        const auto goesTo = [&](uint32_t op) {
            const int to = region.blockAt(op);
            if (to >= 0) next[b].push_back(static_cast<uint32_t>(to));
        };
        for (uint32_t i = block.first; i < block.end; i = program.next(i)) {
            const OpCode opCode = program.codeAt(i);
            const Parts& parts = basePartsOf(opCode);
            for (int k = 0; k < parts.count; ++k) {
                const BasePart part = partAt(program, i, k);
                const int j = address <= 0xFFFF ? memoryCells.find(address) : -1;
                if (j >= 0 && !((seen >> j) & 1) &&
                    (part.code == OpCode::Fetch || part.code == OpCode::Store)) {
                    seen |= static_cast<uint8_t>(1u << j);
                    (part.code == OpCode::Fetch ? uses[b] : kills[b]) |=
                        static_cast<uint8_t>(1u << j);
                }
                address = part.code == OpCode::PushConst ? part.fields[0] : UINT32_MAX;
                if (part.code == OpCode::Goto) goesTo(part.index);
                if (part.code != OpCode::Jump) continue;
                if (indexRole(opCode) == IndexRole::Target) {
                    if (part.index != kNoLabel) goesTo(part.index);
                } else {
                    for (const uint32_t entry : program.labelEntry)
                        if (entry != kNoLabel) goesTo(entry);
                }
            }
        }
        goesTo(block.end);  // on into the next, where the way goes on
    }
    // Live at a block's entry: used there, or live at a block it goes on to
    // and not killed on the way. (Where the run leaves the region nothing is
    // known: the interpreter does not look.)
    liveBounds.assign(n, 0);
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t b = n; b-- > 0;) {
            uint8_t out = 0;
            for (const uint32_t to : next[b]) out |= liveBounds[to];
            const auto in = static_cast<uint8_t>(uses[b] | (out & ~kills[b]));
            changed |= in != liveBounds[b];
            liveBounds[b] = in;
        }
    }
}

void Compiler::forgetDeadBounds(StackState& state, uint32_t op) const {
    const int b = region.blockAt(op);
    const uint8_t live = b < 0 ? 0 : liveBounds[b];
    forEachCell(allCells() & ~live, [&](int j) { state.below[j] = state.atLeast[j] = 0; });
}

void Compiler::emitEdge(uint32_t op, BlockEntry* e, bool last) {
    settleForEntry();
    forgetDeadBounds(s, op);
    if (e == nullptr) {
        emitExit(s, op, kLeft);
    } else if (const Version* v = find(*e, s)) {
        a.jmp(v->label);
    } else if (!mayAddVersion(*e)) {
        emitMovesHome();
        a.jmp(canonicalLabel(*e));
    } else if (last) {
        fallInto = Work{e->block, s, addVersion(*e, s, false)};
    } else {
        a.jmp(addVersion(*e, s, true));
    }
}

bool Compiler::runInto(uint32_t op, BlockEntry* e) {
    settleForEntry();
    forgetDeadBounds(s, op);
    if (e != nullptr && !find(*e, s) && mayAddVersion(*e)) {
        beginVersion(addVersion(*e, s, false), *e);
        return true;
    }
    emitEdge(op, e);
    return false;
}

void Compiler::beginVersion(Label label, const BlockEntry& e) {
    a.bind(label);
    if (e.closesLoop) emitSignalCheck();
}

std::optional<Value> Compiler::flagsToSplitOn(uint32_t b, uint32_t i) const {
    if (splitting || partsToSkip != 0 || partsCompiled >= partsBudget ||
        jumpTables.size() + 2 > kMaxJumpTables)
        return std::nullopt;
    const Value* flags = nullptr;
    for (const Value& v : s.S)
        if (v.isFlags()) flags = &v;
    if (flags == nullptr) return std::nullopt;
    // The rest's parts, and whether they only make the jump's condition or
    // label (no store, no input or output).
    uint64_t parts = 0;
    uint32_t last = i;
    bool pure = true;
    for (uint32_t k = i; k < region.blocks[b].end; k = program.next(k)) {
        const Parts& kParts = basePartsOf(program.codeAt(k));
        for (int p = 0; p < kParts.count; ++p) {
            switch (kParts.ops[p]) {
                case OpCode::Input:
                case OpCode::Store:
                case OpCode::Newline:
                case OpCode::Newlines:
                case OpCode::WriteNumber:
                case OpCode::WriteChar:
                case OpCode::WriteString:
                case OpCode::CheckSignals: pure = false; break;
                default: break;
            }
        }
        parts += kParts.count;
        last = k;
    }
    const OpCode lastCode = program.codeAt(last);
    const Parts& lastParts = basePartsOf(lastCode);
    // A jump that takes the outcome as its condition right away branches on
    // it with no split; an outcome that a store or an output takes is made
    // best with no branch (an add with carry, a setcc).
    if (parts > kMostPartsSplit || lastParts.ops[lastParts.count - 1] != OpCode::Jump ||
        last == i || !(pure || indexRole(lastCode) != IndexRole::Target))
        return std::nullopt;
    return *flags;
}

void Compiler::compileBlocksFrom(uint32_t b, std::optional<uint32_t> from) {
    for (;; ++b) {
        const RegionBlock& block = region.blocks[b];
        blockEnd = block.end;
        for (uint32_t i = from.value_or(block.first); i < block.end; i = program.next(i)) {
            if (const std::optional<Value> flags = flagsToSplitOn(b, i)) {
                // The copy of the rest out of line takes the outcome false.
                const StackState before = s;
                const Label untrue = a.newLabel();
                a.j(x86::negateCond(static_cast<CondCode>(flags->cond)), untrue);
                s.replace(*flags, Value::of(0));
                learnFrom(*flags, false);
                work.push_back({b, s, untrue, i});
                s = before;
                s.replace(*flags, Value::of(0xFFFF));
                learnFrom(*flags, true);
            }
            if (describeOp != nullptr) comment((*describeOp)(i).c_str());
            compileOp(i);
            if (!reachable) return;
        }
        // On into the next block (the region's next one, where it begins
        // here), or out of the region.
        const bool next = b + 1 < region.blocks.size() && region.blocks[b + 1].first == block.end;
        if (!runInto(block.end, next ? &entries[b + 1] : nullptr)) return;
        from.reset();
    }
}

void Compiler::compileBlock(const Work& first) {
    for (Work w = first;;) {
        s = w.state;
        if (w.from) {
            a.bind(w.label);
        } else {
            beginVersion(w.label, entries[w.block]);
            if (const std::optional<Fill> fill = fillLoopAt(w.block)) compileFill(w.block, *fill);
        }
        reachable = true;
        splitting = w.from.has_value();
        compileBlocksFrom(w.block, w.from);
        splitting = false;
        if (!fallInto) return;
        w = *fallInto;
        fallInto.reset();
    }
}

}  // namespace pellith::interpreter::native
