#pragma once
// Every operation of the decoded program, in one table. The OpCode enum, each
// op's field layout, the fusions the decoder makes, the predicates it asks,
// the run loop's handlers and the names the disassembler prints are all
// generated from it, so nothing about an op is written twice.
//
// A row is X(name, made of, fields, index, ends, body):
//   name     the OpCode.
//   made of  base: the op of a command byte, or one the decoder makes itself;
//            fuses(a, b): the op a followed by the op b, made one op. Its
//            fields are a's followed by b's, its index is b's (or a target);
//            repeats(a, b): an idiom, a followed by b where b's fields hold
//            the same values as a's. Its fields are a's (b's are the same).
//   fields   the names of its 16-bit fields, in their order in Op::fields (at
//            most three).
//   index    what Op::index holds: none; target, the op a taken jump goes on
//            at, the entry of the label in its field `label`; join, the op a
//            chain goes on at where it joins a chain decoded before; string,
//            the entry of DecodedProgram::strings it writes.
//   ends     true when the run can end at the op: it stops the run, or takes
//            a jump (a jump to a missing label, or one past a jump limit, ends
//            the run on its "]").
//   body     its effect in the run loop, from the effect macros of run.cpp,
//            with the fields and the index at hand by their names (a comma
//            outside parentheses needs parentheses around the body).
// An op that stands for several bytes does exactly what those bytes do, in
// their order. push, pop, dropTop and dropTwo are the stack moves of the
// machine state.
//
// A new fused op is one row, fuses(a, b), with its body. The build fails when
// its fields, index or ending do not fit its parts, or a field goes unused in
// its body; the tests decode the text of its parts and expect the new op, and
// put that text among the pieces of their random programs.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace pellith::interpreter {

// clang-format off

// The two-operand commands: X(name, result, ...), the result computed from
// left (S1) and right (S0), taken modulo 65536. The rest of the arguments are
// handed on to X.
#define PELLITH_OPERATORS(X, ...)                          \
    X(Add,      left + right,                __VA_ARGS__) \
    X(Subtract, left - right,                __VA_ARGS__) \
    X(Multiply, uint32_t{left} * right,      __VA_ARGS__) \
    X(Divide,   divideRounded(left, right),  __VA_ARGS__) \
    X(Less,     truth(left < right),         __VA_ARGS__) \
    X(Greater,  truth(left > right),         __VA_ARGS__) \
    X(Equal,    truth(left == right),        __VA_ARGS__) \
    X(And,      left & right,                __VA_ARGS__) \
    X(Or,       left | right,                __VA_ARGS__)

// The ops of the two-operand command `op`, one family each:     pattern (op "+")
#define PELLITH_OPERATOR_OPS(op, result, X)                                              \
    /* S0 <- S1 op S0; pop                                                        "+" */ \
    X(op, base, (), none, false,                                                         \
      OPERATE(op))                                                                       \
    /* push; S0 <- constant; then the operator                                  "#1+" */ \
    X(op##Const, fuses(PushConst, op), (constant), none, false,                          \
      PUSH_CONST(constant); OPERATE(op))                                                 \
    /*                                                                        "A@#1+" */ \
    X(Fetch##op##Const, fuses(FetchAt, op##Const), (address, constant), none, false,     \
      FETCH_AT(address); PUSH_CONST(constant); OPERATE(op))                              \
    /*                                                                      "A@#1+A!" */ \
    X(Fetch##op##ConstStoreAt, fuses(Fetch##op##Const, StoreAt),                         \
      (address, constant, storeAddress), none, false,                                    \
      FETCH_AT(address); PUSH_CONST(constant); OPERATE(op); STORE_AT(storeAddress))      \
    /*                                                                        "#9<a]" */ \
    X(op##ConstJumpTo, fuses(op##Const, JumpTo), (constant, label), target, true,        \
      PUSH_CONST(constant); OPERATE(op); JUMP_TO(label, target))                         \
    /*                                                                      "A@#9<a]" */ \
    X(Fetch##op##ConstJumpTo, fuses(Fetch##op##Const, JumpTo),                           \
      (address, constant, label), target, true,                                          \
      FETCH_AT(address); PUSH_CONST(constant); OPERATE(op); JUMP_TO(label, target))     \
    /*                                                                       "#1+A!" */ \
    X(op##ConstStoreAt, fuses(op##Const, StoreAt), (constant, address), none, false,     \
      PUSH_CONST(constant); OPERATE(op); STORE_AT(address))                              \
    /*                                                                         "+A!" */ \
    X(op##StoreAt, fuses(op, StoreAt), (address), none, false,                           \
      OPERATE(op); STORE_AT(address))                                                    \
    /*                                                                         "B@+" */ \
    X(Fetch##op, fuses(FetchAt, op), (address), none, false,                             \
      FETCH_AT(address); OPERATE(op))                                                    \
    /*                                                                       "B@+C!" */ \
    X(Fetch##op##StoreAt, fuses(Fetch##op, StoreAt), (address, storeAddress), none,      \
      false, FETCH_AT(address); OPERATE(op); STORE_AT(storeAddress))                     \
    /* an operation on two cells                                             "A@B@+" */ \
    X(FetchFetch##op, fuses(FetchAt, Fetch##op), (leftAddress, rightAddress), none,      \
      false, FETCH_AT(leftAddress); FETCH_AT(rightAddress); OPERATE(op))                 \
    /*                                                                     "A@B@+C!" */ \
    X(FetchFetch##op##StoreAt, fuses(FetchFetch##op, StoreAt),                           \
      (leftAddress, rightAddress, storeAddress), none, false,                            \
      FETCH_AT(leftAddress); FETCH_AT(rightAddress); OPERATE(op); STORE_AT(storeAddress)) \
    /* a jump on a comparison of two cells                                 "A@B@<a]" */ \
    X(FetchFetch##op##JumpTo, fuses(FetchFetch##op, JumpTo),                             \
      (leftAddress, rightAddress, label), target, true,                                  \
      FETCH_AT(leftAddress); FETCH_AT(rightAddress); OPERATE(op); JUMP_TO(label, target)) \
    /* a cell pushed under the result                                      "A@B@#1+" */ \
    X(FetchFetch##op##Const, fuses(FetchAt, Fetch##op##Const),                           \
      (underAddress, address, constant), none, false,                                    \
      FETCH_AT(underAddress); FETCH_AT(address); PUSH_CONST(constant); OPERATE(op))

// Every op.                                                                     pattern
#define PELLITH_OPS(X)                                                                    \
    /* push; S0 <- constant                   "#", a letter, each with digits after it */ \
    X(PushConst, base, (constant), none, false,                                           \
      PUSH_CONST(constant))                                                               \
    /* S0 <- S0 * multiplier + addend                     digits after any other value */ \
    X(Extend, base, (multiplier, addend), none, false,                                    \
      s.S0 = static_cast<uint16_t>(uint32_t{s.S0} * multiplier + addend))                 \
    /* push; S0 <- the number typed                                                "?" */ \
    X(Input, base, (), none, false,                                                       \
      INPUT())                                                      \
    PELLITH_OPERATORS(PELLITH_OPERATOR_OPS, X)                                            \
    /* S0 <- S0 with all bits inverted                                             "^" */ \
    X(Invert, base, (), none, false,                                                      \
      INVERT())                                                \
    /* cell S0 <- S1; dropTwo                                                      "!" */ \
    X(Store, base, (), none, false,                                                       \
      STORE())                                                    \
    /* push; S0 <- address; then Store                                            "A!" */ \
    X(StoreAt, fuses(PushConst, Store), (address), none, false,                           \
      STORE_AT(address))                                                                  \
    /*                                                                          "A!A@" */ \
    X(StoreAtFetchAt, fuses(StoreAt, FetchAt), (storeAddress, fetchAddress), none, false, \
      STORE_AT(storeAddress); FETCH_AT(fetchAddress))                                     \
    /* S0 <- cell S0                                                               "@" */ \
    X(Fetch, base, (), none, false,                                                       \
      FETCH())                                                                \
    /* push; S0 <- address; then Fetch                                            "A@" */ \
    X(FetchAt, fuses(PushConst, Fetch), (address), none, false,                           \
      FETCH_AT(address))                                                                  \
    /* a computed address: S0 <- the cell at a cell + constant             "A@#1+@" */ \
    X(AddConstFetch, fuses(AddConst, Fetch), (constant), none, false,                     \
      PUSH_CONST(constant); OPERATE(Add); FETCH())                                        \
    X(FetchAddConstFetch, fuses(FetchAt, AddConstFetch), (address, constant), none, false, \
      FETCH_AT(address); PUSH_CONST(constant); OPERATE(Add); FETCH())                     \
    /*                                                                    "A@#1+@B!" */ \
    X(FetchAddConstFetchStoreAt, fuses(FetchAddConstFetch, StoreAt),                      \
      (address, constant, storeAddress), none, false,                                     \
      FETCH_AT(address); PUSH_CONST(constant); OPERATE(Add); FETCH(); STORE_AT(storeAddress)) \
    /* a jump on the cell at a computed address                        "A@#1+@a]" */ \
    X(FetchAddConstFetchJumpTo, fuses(FetchAddConstFetch, JumpTo), (address, constant, label), \
      target, true,                                                                       \
      FETCH_AT(address); PUSH_CONST(constant); OPERATE(Add); FETCH(); JUMP_TO(label, target)) \
    /* a store to a computed address                                        "A@#1+!" */ \
    X(FetchAddConstStore, fuses(FetchAddConst, Store), (address, constant), none, false,  \
      FETCH_AT(address); PUSH_CONST(constant); OPERATE(Add); STORE())                     \
    /*                                                                    "#1A@#1+!" */ \
    X(PushConstFetchAddConstStore, fuses(PushConst, FetchAddConstStore),                  \
      (value, address, constant), none, false,                                            \
      PUSH_CONST(value); FETCH_AT(address); PUSH_CONST(constant); OPERATE(Add); STORE())  \
    /*                                                                    "B@A@#1+!" */ \
    X(FetchFetchAddConstStore, fuses(FetchAt, FetchAddConstStore),                        \
      (valueAddress, address, constant), none, false,                                     \
      FETCH_AT(valueAddress); FETCH_AT(address); PUSH_CONST(constant); OPERATE(Add);      \
      STORE())                                                                            \
    /* a computed jump                                                      "A@#97+]" */ \
    X(FetchAddConstJump, fuses(FetchAddConst, Jump), (address, constant), none, true,     \
      FETCH_AT(address); PUSH_CONST(constant); OPERATE(Add); JUMP())                      \
    /* a computed jump always taken when the constant is not 0        "#1A@#97+]" */ \
    X(PushConstFetchAddConstJump, fuses(PushConst, FetchAddConstJump),                    \
      (condition, address, constant), none, true,                                         \
      PUSH_CONST(condition); FETCH_AT(address); PUSH_CONST(constant); OPERATE(Add); JUMP()) \
    /*                                                                         "A@a]" */ \
    X(FetchJumpTo, fuses(FetchAt, JumpTo), (address, label), target, true,                \
      FETCH_AT(address); JUMP_TO(label, target))                                          \
    /* a jump always taken when the constant is not 0                          "#1a]" */ \
    X(PushConstJumpTo, fuses(PushConst, JumpTo), (constant, label), target, true,         \
      PUSH_CONST(constant); JUMP_TO(label, target))                                       \
    /*                                                                          "^a]" */ \
    X(InvertJumpTo, fuses(Invert, JumpTo), (label), target, true,                         \
      INVERT(); JUMP_TO(label, target))                                                   \
    /* the second half of the xor (a|b)&^(a&b) of two cells                      "^&" */ \
    X(InvertAnd, fuses(Invert, And), (), none, false,                                     \
      INVERT(); OPERATE(And))                                                             \
    /*                                                                     "A@B@&^&" */ \
    X(FetchFetchAndInvertAnd, fuses(FetchFetchAnd, InvertAnd),                            \
      (leftAddress, rightAddress), none, false,                                           \
      FETCH_AT(leftAddress); FETCH_AT(rightAddress); OPERATE(And); INVERT(); OPERATE(And)) \
    /*                                                                   "A@B@&^&C!" */ \
    X(FetchFetchAndInvertAndStoreAt, fuses(FetchFetchAndInvertAnd, StoreAt),              \
      (leftAddress, rightAddress, storeAddress), none, false,                             \
      FETCH_AT(leftAddress); FETCH_AT(rightAddress); OPERATE(And); INVERT(); OPERATE(And); \
      STORE_AT(storeAddress))                                                             \
    /* an idiom: the xor (a|b)&^(a&b) of two cells, "A@B@|" then "A@B@&^&" with the */ \
    /* same two cells: push a, push b, or, push a, push b, and, invert, and "A@B@|A@B@&^&" */ \
    X(XorCells, repeats(FetchFetchOr, FetchFetchAndInvertAnd),                            \
      (leftAddress, rightAddress), none, false,                                           \
      FETCH_AT(leftAddress); FETCH_AT(rightAddress); OPERATE(Or);                         \
      FETCH_AT(leftAddress); FETCH_AT(rightAddress); OPERATE(And); INVERT(); OPERATE(And)) \
    /*                                                                 "A@B@|A@B@&^&C!" */ \
    X(XorCellsStoreAt, fuses(XorCells, StoreAt), (leftAddress, rightAddress, storeAddress), \
      none, false,                                                                        \
      FETCH_AT(leftAddress); FETCH_AT(rightAddress); OPERATE(Or);                         \
      FETCH_AT(leftAddress); FETCH_AT(rightAddress); OPERATE(And); INVERT(); OPERATE(And); \
      STORE_AT(storeAddress))                                                             \
    /*                                                                          "?A!" */ \
    X(InputStoreAt, fuses(Input, StoreAt), (address), none, false,                        \
      INPUT(); STORE_AT(address))                                                         \
    /*                                                                   "#32", backslash */ \
    X(PushConstWriteChar, fuses(PushConst, WriteChar), (constant), none, false,           \
      PUSH_CONST(constant); WRITE_CHAR())                                                 \
    /*                                                                   "A@", backslash */ \
    X(FetchWriteChar, fuses(FetchAt, WriteChar), (address), none, false,                  \
      FETCH_AT(address); WRITE_CHAR())                                                    \
    /*                                                                          "A@." */ \
    X(FetchWriteNumber, fuses(FetchAt, WriteNumber), (address), none, false,              \
      FETCH_AT(address); WRITE_NUMBER())                                                  \
    /*                                                                             ";" */ \
    X(Newline, base, (), none, false,                                                     \
      console::writeNewline())                                                            \
    /*                                                                             "." */ \
    X(WriteNumber, base, (), none, false,                                                 \
      WRITE_NUMBER())                                           \
    /* 12 clears the screen                                                  backslash */ \
    X(WriteChar, base, (), none, false,                                                   \
      WRITE_CHAR())                                                        \
    /* the bytes of a string, each a write of its own                          "\"s\"" */ \
    X(WriteString, base, (), string, false,                                               \
      WRITE_STRING(string))                                                               \
    /* if S1 != 0: dropTop and go to the entry of label S0 mod 256                 "]" */ \
    X(Jump, base, (), none, true,                                                         \
      JUMP())                                                                             \
    /* push; S0 <- label; then "]" to the label's entry                           "a]" */ \
    X(JumpTo, fuses(PushConst, Jump), (label), target, true,                              \
      JUMP_TO(label, target))                                                             \
    /* the same where no "[" defines the label: a taken jump ends the run         "z]" */ \
    X(JumpToMissing, base, (label), none, true,                                           \
      PUSH_CONST(label); if (s.S1 != 0) END_RUN())                                        \
    /* act on a signal that has arrived      every so many ops (a run without a jump) */ \
    X(CheckSignals, base, (), none, false,                                                \
      SERVICE_SIGNALS())                                                                  \
    /* go on at the op `join`                                  a chain joining another */ \
    X(Goto, base, (), join, false,                                                        \
      ip = ops + join; DISPATCH())                                                        \
    /*                                                                             "}" */ \
    X(Stop, base, (), none, true,                                                         \
      END_RUN())                                                                          \
    /* the run has passed the last byte                                                */ \
    X(EndOfText, base, (), none, true,                                                    \
      END_RUN())

// The command bytes and their ops: X(byte, op). Besides these, a digit d is
// Extend with the multiplier 10 and the addend d, "A" to "Z" are PushConst of
// 0 to 25, "a" to "z" PushConst of their own value (97 to 122).
#define PELLITH_COMMANDS(X) \
    X('#',  PushConst)      \
    X('?',  Input)          \
    X('+',  Add)            \
    X('-',  Subtract)       \
    X('*',  Multiply)       \
    X('/',  Divide)         \
    X('<',  Less)           \
    X('>',  Greater)        \
    X('=',  Equal)          \
    X('&',  And)            \
    X('|',  Or)             \
    X('^',  Invert)         \
    X('!',  Store)          \
    X('@',  Fetch)          \
    X(';',  Newline)        \
    X('.',  WriteNumber)    \
    X('\\', WriteChar)      \
    X(']',  Jump)           \
    X('}',  Stop)

// clang-format on

// ---- what is generated from the table ---------------------------------------

#define PELLITH_OP_NAME(name, ...) name,
enum class OpCode : uint8_t { PELLITH_OPS(PELLITH_OP_NAME) };
#undef PELLITH_OP_NAME

#define PELLITH_COUNT_ROW(...) +1
constexpr int kOpCodeCount = 0 PELLITH_OPS(PELLITH_COUNT_ROW);
constexpr int kOperatorCount = 0 PELLITH_OPERATORS(PELLITH_COUNT_ROW);
#undef PELLITH_COUNT_ROW

// The positions of each op's fields in Op::fields, by name:
// layout::FetchAddConst::constant is 1.
#define PELLITH_UNPARENTHESIZED(...) __VA_ARGS__
#define PELLITH_LAYOUT(name, madeOf, fields, ...)                \
    struct name {                                                \
        enum Field : uint8_t { PELLITH_UNPARENTHESIZED fields }; \
    };
namespace layout {
PELLITH_OPS(PELLITH_LAYOUT)
}  // namespace layout
#undef PELLITH_LAYOUT
#undef PELLITH_UNPARENTHESIZED

enum class IndexRole : uint8_t { None, Target, Join, String };

struct OpInfo {
    std::string_view name;
    bool fused;
    OpCode first, then;                 // the parts of a fused op
    bool repeatsFields;                 // the parts have the same fields: an idiom
    std::array<const char*, 3> fields;  // names; null past the last
    IndexRole index;
    bool canEnd;
};

// A field list's names as strings; a fourth field fails to build.
#define PELLITH_FIELD_NAMES(...) __VA_OPT__(PELLITH_FIELD_NAMES_1(__VA_ARGS__))
#define PELLITH_FIELD_NAMES_1(a, ...) #a __VA_OPT__(, PELLITH_FIELD_NAMES_2(__VA_ARGS__))
#define PELLITH_FIELD_NAMES_2(a, ...) #a __VA_OPT__(, PELLITH_FIELD_NAMES_3(__VA_ARGS__))
#define PELLITH_FIELD_NAMES_3(a) #a
#define PELLITH_MADE_OF_base false, OpCode{}, OpCode{}, false
#define PELLITH_MADE_OF_fuses(a, b) true, OpCode::a, OpCode::b, false
#define PELLITH_MADE_OF_repeats(a, b) true, OpCode::a, OpCode::b, true
#define PELLITH_INDEX_none IndexRole::None
#define PELLITH_INDEX_target IndexRole::Target
#define PELLITH_INDEX_join IndexRole::Join
#define PELLITH_INDEX_string IndexRole::String
#define PELLITH_OP_INFO(name, madeOf, fields, index, ends, ...) \
    {#name, PELLITH_MADE_OF_##madeOf, {PELLITH_FIELD_NAMES fields}, PELLITH_INDEX_##index, ends},
inline constexpr OpInfo kOpInfo[] = {PELLITH_OPS(PELLITH_OP_INFO)};
#undef PELLITH_OP_INFO
#undef PELLITH_INDEX_string
#undef PELLITH_INDEX_join
#undef PELLITH_INDEX_target
#undef PELLITH_INDEX_none
#undef PELLITH_MADE_OF_repeats
#undef PELLITH_MADE_OF_fuses
#undef PELLITH_MADE_OF_base
#undef PELLITH_FIELD_NAMES_3
#undef PELLITH_FIELD_NAMES_2
#undef PELLITH_FIELD_NAMES_1
#undef PELLITH_FIELD_NAMES

constexpr const OpInfo& opInfo(OpCode c) {
    return kOpInfo[static_cast<int>(c)];
}

// Per op, the number of its fields and the position of its field `label`
// (-1: none), worked out once from the names.
constexpr int countFields(const OpInfo& info) {
    int n = 0;
    while (n < 3 && info.fields[n] != nullptr) ++n;
    return n;
}
constexpr int findLabelField(const OpInfo& info) {
    for (int i = 0; i < countFields(info); ++i)
        if (std::string_view(info.fields[i]) == "label") return i;
    return -1;
}
#define PELLITH_FIELD_COUNT(name, ...) static_cast<int8_t>(countFields(opInfo(OpCode::name))),
#define PELLITH_LABEL_FIELD(name, ...) static_cast<int8_t>(findLabelField(opInfo(OpCode::name))),
inline constexpr int8_t kFieldCounts[] = {PELLITH_OPS(PELLITH_FIELD_COUNT)};
inline constexpr int8_t kLabelFields[] = {PELLITH_OPS(PELLITH_LABEL_FIELD)};
#undef PELLITH_LABEL_FIELD
#undef PELLITH_FIELD_COUNT

constexpr int fieldCount(OpCode c) {
    return kFieldCounts[static_cast<int>(c)];
}

constexpr int labelField(OpCode c) {
    return kLabelFields[static_cast<int>(c)];
}

constexpr bool canEnd(OpCode c) {
    return opInfo(c).canEnd;
}

constexpr IndexRole indexRole(OpCode c) {
    return opInfo(c).index;
}

// The fused op that a followed by b make (with the same fields: the idiom),
// or kOpCodeCount when none does.
constexpr int fusionOf(OpCode a, OpCode b, bool sameFields = false) {
    for (int f = 0; f < kOpCodeCount; ++f) {
        const OpInfo& info = kOpInfo[f];
        if (info.fused && info.repeatsFields == sameFields && info.first == a && info.then == b)
            return f;
    }
    return kOpCodeCount;
}

// The base ops a fused op is made of, in their order: one for each command
// byte (its digits folded in) it stands for, each with where its fields begin
// among the op's. A fuses(a, b) row's fields are a's followed by b's; in an
// idiom b's parts read a's fields again.
constexpr int kMaxParts = 16;
struct Parts {
    std::array<OpCode, kMaxParts> ops{};
    std::array<uint8_t, kMaxParts> firstField{};
    int count = 0;
};
constexpr void addParts(OpCode c, int firstField, Parts& parts) {
    const OpInfo& info = opInfo(c);
    if (!info.fused) {
        if (parts.count < kMaxParts) {
            parts.ops[parts.count] = c;
            parts.firstField[parts.count] = static_cast<uint8_t>(firstField);
        }
        ++parts.count;
        return;
    }
    addParts(info.first, firstField, parts);
    addParts(info.then, info.repeatsFields ? firstField : firstField + fieldCount(info.first),
             parts);
}
constexpr Parts partsOf(OpCode c) {
    Parts parts;
    addParts(c, 0, parts);
    return parts;
}

inline constexpr auto kParts = [] {
    std::array<Parts, kOpCodeCount> parts{};
    for (int c = 0; c < kOpCodeCount; ++c) parts[c] = partsOf(OpCode(c));
    return parts;
}();

// The most base ops any op stands for.
constexpr int kMaxPartCount = [] {
    int most = 0;
    for (const Parts& parts : kParts) most = std::max(most, parts.count);
    return most;
}();

// ---- what the build checks ------------------------------------------------

namespace op_table_checks {

constexpr bool eachFusionHasTheFieldsOfItsParts() {
    for (int f = 0; f < kOpCodeCount; ++f) {
        const OpInfo& info = kOpInfo[f];
        if (!info.fused) continue;
        const int parts = fieldCount(info.first) + fieldCount(info.then);
        if (info.repeatsFields ? fieldCount(OpCode(f)) != fieldCount(info.first) ||
                                     fieldCount(info.then) != fieldCount(info.first)
                               : fieldCount(OpCode(f)) != parts)
            return false;
    }
    return true;
}

// The first part carries no index and cannot end the run: what it does is
// over before the second begins. The index is the second part's, or a target
// (which is set from the label at the end of decoding).
constexpr bool eachFusionEndsAndIndexesAsItsSecondPart() {
    for (const OpInfo& info : kOpInfo) {
        if (!info.fused) continue;
        const OpInfo &a = opInfo(info.first), &b = opInfo(info.then);
        if (a.index != IndexRole::None || a.canEnd || info.canEnd != b.canEnd ||
            (info.index != b.index && info.index != IndexRole::Target))
            return false;
    }
    return true;
}

constexpr bool noTwoFusionsHaveTheSameParts() {
    for (int f = 0; f < kOpCodeCount; ++f)
        if (kOpInfo[f].fused &&
            fusionOf(kOpInfo[f].first, kOpInfo[f].then, kOpInfo[f].repeatsFields) != f)
            return false;
    return true;
}

// The decoder picks, among the ways to cover a run of commands with ops, one
// with the fewest ops; so no two ops may stand for the same base ops.
constexpr bool noTwoOpsStandForTheSameParts() {
    for (int f = 0; f < kOpCodeCount; ++f)
        for (int g = f + 1; g < kOpCodeCount; ++g) {
            const Parts &a = kParts[f], &b = kParts[g];
            if (a.count != b.count || a.ops[0] != b.ops[0]) continue;
            bool same = true;
            for (int i = 1; i < a.count && same; ++i) same = a.ops[i] == b.ops[i];
            if (same) return false;
        }
    return true;
}

// A jump's target is found from its label, and a jump can end the run.
constexpr bool eachJumpHasALabelAndCanEnd() {
    for (int c = 0; c < kOpCodeCount; ++c)
        if (indexRole(OpCode(c)) == IndexRole::Target &&
            (labelField(OpCode(c)) < 0 || !canEnd(OpCode(c))))
            return false;
    return true;
}

static_assert(eachFusionHasTheFieldsOfItsParts(),
              "a fused op has the fields of its first part, then those of its second; an "
              "idiom those of its first, which its second repeats");
static_assert(eachFusionEndsAndIndexesAsItsSecondPart(),
              "a fused op indexes and ends as its second part, and its first part does neither");
static_assert(noTwoFusionsHaveTheSameParts(), "two fused ops are made of the same parts");
static_assert(kMaxPartCount <= kMaxParts, "an op of more base ops than Parts holds");
static_assert(noTwoOpsStandForTheSameParts(), "two ops stand for the same base ops");
static_assert(eachJumpHasALabelAndCanEnd(), "an op with a target needs a field `label` and ends");
static_assert(fieldCount(OpCode::JumpToMissing) == 1 && labelField(OpCode::JumpToMissing) == 0 &&
                  labelField(OpCode::JumpTo) == 0,
              "JumpTo becomes JumpToMissing in place: the same layout");
static_assert(kOpCodeCount < 256, "OpCode is one byte, with one value left over for none");

}  // namespace op_table_checks

}  // namespace pellith::interpreter
