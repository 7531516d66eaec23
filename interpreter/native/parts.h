#pragma once
// Every op of the table as the base ops it is made of, in their order, each
// with its fields: a fused op fuses(a, b) is a's parts, then b's, its fields
// a's followed by b's and its index the last part's. Worked out from the op
// table alone, so that the native code needs code for the base ops only and
// a fusion added to the table costs it nothing.

#include <array>
#include <cstdint>

#include "interpreter/decode.h"
#include "interpreter/op_table.h"

namespace pellith::interpreter::native {

// At most this many base ops in one op of the table.
constexpr int kMaxParts = 16;

struct Part {
    OpCode code;         // a base op
    uint8_t firstField;  // where its fields begin among the op's
};

struct PartList {
    std::array<Part, kMaxParts> parts{};
    uint8_t count = 0;
};

namespace detail {

constexpr bool appendParts(OpCode code, uint8_t firstField, PartList& out, int depth) {
    if (depth > kOpCodeCount) return false;  // a fusion made of itself
    const OpInfo& info = opInfo(code);
    if (!info.fused) {
        if (out.count == kMaxParts) return false;
        out.parts[out.count++] = {code, firstField};
        return true;
    }
    return appendParts(info.first, firstField, out, depth + 1) &&
           appendParts(info.then, static_cast<uint8_t>(firstField + fieldCount(info.first)), out,
                       depth + 1);
}

inline constexpr auto kPartLists = [] {
    std::array<PartList, kOpCodeCount> lists{};
    for (int c = 0; c < kOpCodeCount; ++c)
        if (!appendParts(static_cast<OpCode>(c), 0, lists[c], 0)) throw "an op of too many parts";
    return lists;
}();

}  // namespace detail

constexpr const PartList& partsOf(OpCode code) {
    return detail::kPartLists[static_cast<int>(code)];
}

// One base part of a decoded op, with its fields at hand.
struct BasePart {
    OpCode code;
    const uint16_t* fields;  // the part's own, from its first
    uint32_t index;          // the op's index, for its last part; 0 for the others
};

// Part k of the op.
inline BasePart partOf(const Op& op, int k) {
    const PartList& list = partsOf(op.code);
    const Part& part = list.parts[k];
    return {part.code, op.fields.data() + part.firstField, k + 1 == list.count ? op.index : 0};
}

// Calls visit(BasePart) for each part of the op, in order.
template <typename Visit>
void forEachPart(const Op& op, Visit&& visit) {
    for (int k = 0; k < partsOf(op.code).count; ++k) visit(partOf(op, k));
}

}  // namespace pellith::interpreter::native
