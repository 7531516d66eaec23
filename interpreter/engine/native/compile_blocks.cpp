// Block entries, their versions and the edges between them.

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

Label Compiler::addVersion(uint32_t op, const StackState& state, bool compileLater) {
    BlockEntry& e = entryAt(op);
    const Label label = a.newLabel();
    e.versions.push_back({state, label});
    if (state == canonical()) e.hasCanonical = true;
    if (compileLater) work.push_back({op, state, label});
    return label;
}

Label Compiler::canonicalLabel(uint32_t op) {
    const StackState state = canonical();
    if (const Version* v = find(entryAt(op), state)) return v->label;
    return addVersion(op, state, true);
}

std::optional<Label> Compiler::versionFor(uint32_t op, const StackState& state) {
    const BlockEntry& e = entryAt(op);
    if (const Version* v = find(e, state)) return v->label;
    if (mayAddVersion(e)) return addVersion(op, state, true);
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

void Compiler::emitEdge(uint32_t op, bool last) {
    settleForEntry();
    const BlockEntry& e = entryAt(op);
    if (const Version* v = find(e, s)) {
        a.jmp(v->label);
    } else if (!mayAddVersion(e)) {
        emitMovesHome();
        a.jmp(canonicalLabel(op));
    } else if (last) {
        fallInto = Work{op, s, addVersion(op, s, false)};
    } else {
        a.jmp(addVersion(op, s, true));
    }
}

bool Compiler::runInto(uint32_t op) {
    settleForEntry();
    const BlockEntry& e = entryAt(op);
    if (!find(e, s) && mayAddVersion(e)) {
        beginVersion(addVersion(op, s, false), op);
        return true;
    }
    emitEdge(op);
    return false;
}

void Compiler::beginVersion(Label label, uint32_t op) {
    a.bind(label);
    if (entryAt(op).closesLoop) emitSignalCheck();
}

void Compiler::compileBlock(const Work& first) {
    for (Work w = first;;) {
        s = w.state;
        beginVersion(w.label, w.op);
        reachable = true;
        for (uint32_t i = w.op;; ++i) {
            if (i != w.op && entryOf[i] != 0 && !runInto(i)) break;
            if (describeOp != nullptr) comment((*describeOp)(i).c_str());
            compileOp(i);
            if (!reachable) break;
        }
        if (!fallInto) return;
        w = *fallInto;
        fallInto.reset();
    }
}

}  // namespace pellith::interpreter::native
