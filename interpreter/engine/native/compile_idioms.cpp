// What a Pellith program writes for xor and for a right shift, which it
// has not, made one instruction each.

#include <bit>

#include "interpreter/engine/native/compiler.h"

namespace pellith::interpreter::native {

// The parts after this one are, one by one, `codes` (a PushConst of the
// given constant where one is given).
bool Compiler::partsAheadAre(std::initializer_list<std::pair<OpCode, int32_t>> codes) const {
    int ahead = 1;
    for (const auto& [want, constant] : codes) {
        const std::optional<BasePart> part = partAhead(ahead++);
        if (!part || part->code != want || (constant >= 0 && part->fields[0] != constant))
            return false;
    }
    return true;
}

bool Compiler::holdsMemoryCell(const Value& v, int32_t address) const {
    const int j = address >= 0 ? memoryCells.find(static_cast<uint16_t>(address)) : -1;
    return j >= 0 && v.isRegister() && v.reg == kMemoryCellRegisters[j];
}

void Compiler::replaceParts(std::string_view moves, const Value& result) {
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

bool Compiler::compileIdiom(OpCode op) {
    const Value left = s.S[1], right = s.S[0];
    if (op == OpCode::Or && left.isRegister() && right.isRegister()) {
        const std::optional<BasePart> a1 = partAhead(1), b1 = partAhead(3);
        if (!a1 || !b1 || a1->code != OpCode::PushConst || b1->code != OpCode::PushConst)
            return false;
        const int32_t x = a1->fields[0], y = b1->fields[0];
        const bool same = (holdsMemoryCell(left, x) && holdsMemoryCell(right, y)) ||
                          (holdsMemoryCell(left, y) && holdsMemoryCell(right, x));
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

}  // namespace pellith::interpreter::native
