#pragma once
// Every op of the table as the base ops it is made of, in their order, each
// with its fields (the op table's kParts) and the op's index on the last
// part. So the native code needs code for the base ops only and a fusion
// added to the table costs it nothing.

#include <cstdint>

#include "interpreter/engine/decode.h"
#include "interpreter/engine/op_table.h"

namespace pellith::interpreter::native {

// The op table's parts of an op (kParts), by its code.
constexpr const Parts& basePartsOf(OpCode code) {
    return kParts[static_cast<int>(code)];
}

// A part's fields, read from the decoded code where they lie.
struct PartFields {
    const uint8_t* at;
    uint16_t operator[](int k) const { return encoding::field(at, k); }
};

// One base part of a decoded op, with its fields at hand.
struct BasePart {
    OpCode code;
    PartFields fields;  // the part's own, from its first
    uint32_t index;     // the op's index, for its last part; 0 for the others
};

// Part k of the op at `op`, read from the program's code, which must outlive
// it.
inline BasePart partAt(const DecodedProgram& program, uint32_t op, int k) {
    const uint8_t* const at = program.code.data() + op;
    const OpCode code = static_cast<OpCode>(at[0]);
    const Parts& parts = basePartsOf(code);
    const bool last = k + 1 == parts.count && indexRole(code) != IndexRole::None;
    return {parts.ops[k],
            {at + encoding::kFieldsAt + 2 * parts.firstField[k]},
            last ? encoding::read32(at + encoding::indexAt(code)) : 0};
}

}  // namespace pellith::interpreter::native
