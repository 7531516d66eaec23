#pragma once
// The results of the two-operand commands, as the operator table has them:
// what the run loop computes, and what the native code folds when both
// operands are known while it compiles.

#include <cstdint>

#include "interpreter/engine/op_table.h"

namespace pellith::interpreter {

inline uint16_t truth(bool b) {
    return b ? 0xFFFF : 0;
}

// n / d rounded to the nearest integer, an exact half to the even one; 0 when
// d is 0.
inline uint16_t divideRounded(uint16_t n, uint16_t d) {
    if (d == 0) return 0;
    uint32_t q = n / d;
    const uint32_t twice = 2u * (n % d);
    if (twice > d || (twice == d && (q & 1) != 0)) ++q;
    return static_cast<uint16_t>(q);
}

// The result of the two-operand command kOperator.
template <OpCode kOperator>
uint16_t operate(uint16_t left, uint16_t right) {
#define PELLITH_RESULT(name, result, ...) \
    if constexpr (kOperator == OpCode::name) return static_cast<uint16_t>(result);
    PELLITH_OPERATORS(PELLITH_RESULT)
#undef PELLITH_RESULT
}

// The same for an operator known only at run time; false when `op` is no
// operator.
inline bool operateOn(OpCode op, uint16_t left, uint16_t right, uint16_t& result) {
    switch (op) {
#define PELLITH_RESULT_CASE(name, ...) \
    case OpCode::name: result = operate<OpCode::name>(left, right); return true;
        PELLITH_OPERATORS(PELLITH_RESULT_CASE)
#undef PELLITH_RESULT_CASE
        default: return false;
    }
}

}  // namespace pellith::interpreter
