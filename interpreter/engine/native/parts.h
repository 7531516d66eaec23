#pragma once
// Every op of the table as the base ops it is made of, in their order, each
// with its fields (the op table's kParts) and the op's index on the last
// part. So the native code needs code for the base ops only and a fusion
// added to the table costs it nothing.

#include <array>
#include <cstdint>

#include "interpreter/engine/decode.h"
#include "interpreter/engine/op_table.h"

namespace pellith::interpreter::native {

// The op table's parts of an op (kParts), by its code.
constexpr const Parts& basePartsOf(OpCode code) {
    return kParts[static_cast<int>(code)];
}

// One base part of a decoded op, with its fields at hand.
struct BasePart {
    OpCode code;
    std::array<uint16_t, kMaxFields> fields;  // the part's own, from its first
    uint32_t index;                           // the op's index, for its last part; 0 for the others
};

// Part k of the op.
inline BasePart partOf(const Op& op, int k) {
    const Parts& parts = basePartsOf(op.code);
    BasePart part{parts.ops[k], {}, k + 1 == parts.count ? op.index : 0};
    for (int f = 0; f < fieldCount(part.code); ++f)
        part.fields[f] = op.fields[parts.firstField[k] + f];
    return part;
}

// Calls visit(BasePart) for each part of the op, in order.
template <typename Visit>
void forEachPart(const Op& op, Visit&& visit) {
    for (int k = 0; k < basePartsOf(op.code).count; ++k) visit(partOf(op, k));
}

}  // namespace pellith::interpreter::native
