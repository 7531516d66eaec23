#pragma once
// Every operation of the decoded program, in one table, as data. The OpCode
// enum, each op's field layout, the fusions and idioms the decoder makes, the
// run loop's handlers, the native tier's parts and the names the
// disassembler prints are all generated from it, so nothing about an op is
// written twice.
//
// Four kinds of row, each a macro that the users of PELLITH_OPS(B, S, F, I)
// pass:
//   B(name, fields, index, goes, stack, body)  a base op: the op of a command
//       byte, or one the decoder makes itself, with its effect.
//   S(name, first, then, fields, index, goes, stack, body)  a base op that
//       does what `first` followed by `then` do, in a way of its own: the
//       decoder makes it of them, the native tier takes it apart into them.
//   F(name, first, then, fields)  a fused op: `first` followed by `then` made
//       one op. It does what they do, one after the other: its handler in
//       the run loop is made of their bodies. Its fields are first's
//       followed by then's, under names of its own; its index and the way it
//       goes on are then's.
//   I(name, example, fields, operands, holds, parts)  an idiom: a stretch of
//       base ops that Pellith writes for an operation it has no command for
//       (a xor, a shift). The decoder makes it one op where the stretch's
//       constants fit (`parts`, below); the run loop carries out its parts;
//       the native tier compiles what it computes (its native form) in place
//       of the parts after its first `operands` ones.
// The columns:
//   fields   the names of its 16-bit fields, in their order in Op::fields (at
//            most six; the decoded program holds as many as the row names).
//   index    what Op::index holds: none; target, the op a taken jump goes on
//            at, the entry of the label in its field `label`; join, the op a
//            chain goes on at where it joins a chain decoded before; string,
//            the offset in the text of the bytes it writes.
//   goes     on: always to the next op; mayEnd: the run can end at the op (it
//            stops the run, or takes a jump: a jump to a missing label, or
//            one past a jump limit, ends the run on its "]"); elsewhere: it
//            goes on at another op and never ends.
//   stack    its move of the six cells, as the machine state has them: push
//            (then S0 is written), top (S0 alone changes), operate (S0 gets a
//            result, then pop), dropTop, dropTwo, jump (dropTop when the jump
//            is taken), fill (every cell written), none.
//   body     its effect in the run loop, from the effect macros of run.cpp,
//            with its fields and its index at hand by their names (a comma
//            outside parentheses needs parentheses around the body).
//   example  an idiom's text, which the tests decode and expect it of.
//   holds    what an idiom's fields must be beyond what its parts say (a
//            function of them; `anyFields` for nothing more).
//   parts    an idiom's base ops in order, each one of cell(field) ("A@",
//            the cell at the field's address), constant(field) ("#1", the
//            field's value) and op(Code) (an op without fields). A field
//            named twice holds the same value both times.
// An op that stands for several bytes does exactly what those bytes do, in
// their order. push, pop, dropTop and dropTwo are the stack moves of the
// machine state.
//
// A new fused op is one row, F(name, first, then, fields). A new idiom is one
// row, I(...), and its native form in the native tier. The build fails when a
// fused op's fields do not add up to its parts', when two ops stand for the
// same base ops, when a base op's body leaves a field unused, or (where the
// build has the native tier) when an idiom or an operator has no native
// form; the tests decode the text of every op and expect it, and put that
// text among the pieces of their random programs.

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

// The ops of the two-operand command `op`, one family each:          pattern (op "+")
#define PELLITH_OPERATOR_OPS(op, result, B, S, F, I)                                      \
    /* S0 <- S1 op S0; pop                                                        "+" */ \
    B(op, (), none, on, operate, OPERATE(op))                                            \
    /* push; S0 <- constant; then the operator                                  "#1+" */ \
    F(op##Const, PushConst, op, (constant))                                              \
    F(Fetch##op##Const, FetchAt, op##Const, (address, constant))              /* "A@#1+" */ \
    F(Fetch##op##ConstStoreAt, Fetch##op##Const, StoreAt,                                \
      (address, constant, storeAddress))                                    /* "A@#1+A!" */ \
    F(op##ConstJumpTo, op##Const, JumpTo, (constant, label))                  /* "#9<a]" */ \
    F(Fetch##op##ConstJumpTo, Fetch##op##Const, JumpTo,                                  \
      (address, constant, label))                                           /* "A@#9<a]" */ \
    F(op##ConstStoreAt, op##Const, StoreAt, (constant, address))              /* "#1+A!" */ \
    F(op##StoreAt, op, StoreAt, (address))                                      /* "+A!" */ \
    F(Fetch##op, FetchAt, op, (address))                                        /* "B@+" */ \
    F(Fetch##op##StoreAt, Fetch##op, StoreAt, (address, storeAddress))        /* "B@+C!" */ \
    /* an operation on two cells                                             "A@B@+" */ \
    F(FetchFetch##op, FetchAt, Fetch##op, (leftAddress, rightAddress))                   \
    F(FetchFetch##op##StoreAt, FetchFetch##op, StoreAt,                                  \
      (leftAddress, rightAddress, storeAddress))                            /* "A@B@+C!" */ \
    /* a jump on a comparison of two cells                                 "A@B@<a]" */ \
    F(FetchFetch##op##JumpTo, FetchFetch##op, JumpTo, (leftAddress, rightAddress, label)) \
    /* a cell pushed under the result                                      "A@B@#1+" */ \
    F(FetchFetch##op##Const, FetchAt, Fetch##op##Const, (underAddress, address, constant))

// Every op.                                                                      pattern
#define PELLITH_OPS(B, S, F, I)                                                            \
    /* push; S0 <- constant                   "#", a letter, each with digits after it */ \
    B(PushConst, (constant), none, on, push, PUSH_CONST(constant))                         \
    /* more than six pushes in a row: the last six are all that is left of them,   */ \
    /* S5 <- the first of those, ..., S0 <- the last                        "#1#2#3#4#5#6#7" */ \
    B(PushSix, (first, second, third, fourth, fifth, sixth), none, on, fill,              \
      (s = {sixth, fifth, fourth, third, second, first}))                                  \
    /* S0 <- S0 * multiplier + addend                     digits after any other value */ \
    B(Extend, (multiplier, addend), none, on, top,                                         \
      s.S0 = static_cast<uint16_t>(uint32_t{s.S0} * multiplier + addend))                  \
    /* push; S0 <- the number typed                                                "?" */ \
    B(Input, (), none, on, push, INPUT())                                                  \
    PELLITH_OPERATORS(PELLITH_OPERATOR_OPS, B, S, F, I)                                    \
    /* S0 <- S0 with all bits inverted                                             "^" */ \
    B(Invert, (), none, on, top, INVERT())                                                 \
    /* cell S0 <- S1; dropTwo                                                      "!" */ \
    B(Store, (), none, on, dropTwo, STORE())                                               \
    /* push; S0 <- address; then Store                                            "A!" */ \
    F(StoreAt, PushConst, Store, (address))                                                \
    F(StoreAtFetchAt, StoreAt, FetchAt, (storeAddress, fetchAddress))           /* "A!A@" */ \
    /* S0 <- cell S0                                                               "@" */ \
    B(Fetch, (), none, on, top, FETCH())                                                   \
    /* push; S0 <- address; then Fetch                                            "A@" */ \
    F(FetchAt, PushConst, Fetch, (address))                                                \
    /* a counted loop's step and test, one dispatch a step          "A@#1+A!A@#9<a]" */ \
    F(StepLessConstJumpTo, FetchAddConstStoreAt, FetchLessConstJumpTo,                     \
      (stepAddress, step, storeAddress, address, constant, label))                         \
    /* a computed address: S0 <- the cell at a cell + constant             "A@#1+@" */ \
    F(AddConstFetch, AddConst, Fetch, (constant))                                          \
    F(FetchAddConstFetch, FetchAt, AddConstFetch, (address, constant))                     \
    F(FetchAddConstFetchStoreAt, FetchAddConstFetch, StoreAt,                              \
      (address, constant, storeAddress))                                    /* "A@#1+@B!" */ \
    /* a jump on the cell at a computed address                        "A@#1+@a]" */ \
    F(FetchAddConstFetchJumpTo, FetchAddConstFetch, JumpTo, (address, constant, label))    \
    /* a store to a computed address                                        "A@#1+!" */ \
    F(FetchAddConstStore, FetchAddConst, Store, (address, constant))                       \
    F(PushConstFetchAddConstStore, PushConst, FetchAddConstStore,                          \
      (value, address, constant))                                           /* "#1A@#1+!" */ \
    F(FetchFetchAddConstStore, FetchAt, FetchAddConstStore,                                \
      (valueAddress, address, constant))                                    /* "B@A@#1+!" */ \
    /* a computed jump                                                      "A@#97+]" */ \
    F(FetchAddConstJump, FetchAddConst, Jump, (address, constant))                         \
    /* a computed jump always taken when the constant is not 0        "#1A@#97+]" */ \
    F(PushConstFetchAddConstJump, PushConst, FetchAddConstJump, (condition, address, constant)) \
    F(FetchJumpTo, FetchAt, JumpTo, (address, label))                           /* "A@a]" */ \
    /* a jump always taken when the constant is not 0                          "#1a]" */ \
    F(PushConstJumpTo, PushConst, JumpTo, (constant, label))                               \
    F(InvertJumpTo, Invert, JumpTo, (label))                                     /* "^a]" */ \
    /* the second half of the xor (a|b)&^(a&b) of two cells                      "^&" */ \
    F(InvertAnd, Invert, And, ())                                                          \
    F(FetchFetchAndInvertAnd, FetchFetchAnd, InvertAnd, (leftAddress, rightAddress))       \
    F(FetchFetchAndInvertAndStoreAt, FetchFetchAndInvertAnd, StoreAt,                      \
      (leftAddress, rightAddress, storeAddress))                          /* "A@B@&^&C!" */ \
    /* the xor of two cells: a or b, and not a and b                  "A@B@|A@B@&^&" */ \
    I(XorCells, "A@B@|A@B@&^&", (leftAddress, rightAddress), 4, anyFields,                \
      cell(leftAddress) cell(rightAddress) op(Or)                                          \
      cell(leftAddress) cell(rightAddress) op(And) op(Invert) op(And))                     \
    F(XorCellsStoreAt, XorCells, StoreAt,                                                  \
      (leftAddress, rightAddress, storeAddress))                     /* "A@B@|A@B@&^&C!" */ \
    /* a cell less its low bits: the cell with them cleared               "X@X@#511&-" */ \
    I(ClearLowBits, "X@X@#511&-", (address, mask), 5, anyFields,                          \
      cell(address) cell(address) constant(mask) op(And) op(Subtract))                     \
    /* ... by the power of two above them: a shift right          "X@X@#511&-#512/" */ \
    I(ShiftRight, "X@X@#511&-#512/", (address, mask, divisor), 5, shiftsRight,            \
      cell(address) cell(address) constant(mask) op(And) op(Subtract)                      \
      constant(divisor) op(Divide))                                                        \
    /*                                                                          "?A!" */ \
    F(InputStoreAt, Input, StoreAt, (address))                                             \
    /*                                                                   "#32", backslash */ \
    F(PushConstWriteChar, PushConst, WriteChar, (constant))                                \
    F(FetchWriteChar, FetchAt, WriteChar, (address))                      /* "A@", backslash */ \
    F(FetchWriteNumber, FetchAt, WriteNumber, (address))                         /* "A@." */ \
    /*                                                                             ";" */ \
    B(Newline, (), none, on, none, console::writeNewline())                                \
    /* a run of line ends, as one op                                             ";;;" */ \
    B(Newlines, (count), none, on, none, WRITE_NEWLINES(count))                            \
    /*                                                                             "." */ \
    B(WriteNumber, (), none, on, dropTop, WRITE_NUMBER())                                  \
    /* 12 clears the screen                                                  backslash */ \
    B(WriteChar, (), none, on, dropTop, WRITE_CHAR())                                      \
    /* the bytes of a string (or a piece of one), each a write of its own      "\"s\"" */ \
    B(WriteString, (length), string, on, none, WRITE_STRING(string, length))               \
    /* if S1 != 0: dropTop and go to the entry of label S0 mod 256                 "]" */ \
    B(Jump, (), none, mayEnd, jump, JUMP())                                                \
    /* push; S0 <- label; then "]": to the label's entry, found before the run    "a]" */ \
    S(JumpTo, PushConst, Jump, (label), target, mayEnd, push, JUMP_TO(label, target))      \
    /* the same where no "[" defines the label: a taken jump ends the run         "z]" */ \
    B(JumpToMissing, (label), none, mayEnd, push,                                          \
      PUSH_CONST(label); if (s.S1 != 0) END_RUN())                                         \
    /* act on a signal that has arrived      every so many ops (a run without a jump) */ \
    B(CheckSignals, (), none, on, none, SERVICE_SIGNALS())                                 \
    /* go on at the op `join`                                  a chain joining another */ \
    B(Goto, (), join, elsewhere, none, ip = ops + join; DISPATCH())                        \
    /*                                                                             "}" */ \
    B(Stop, (), none, mayEnd, none, END_RUN())                                             \
    /* the run has passed the last byte                                                */ \
    B(EndOfText, (), none, mayEnd, none, END_RUN())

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

#define PELLITH_IGNORE_ROW(...)
#define PELLITH_OP_NAME(name, ...) name,
enum class OpCode : uint8_t {
    PELLITH_OPS(PELLITH_OP_NAME, PELLITH_OP_NAME, PELLITH_OP_NAME, PELLITH_OP_NAME)
};
#undef PELLITH_OP_NAME

#define PELLITH_COUNT_ROW(...) +1
constexpr int kOpCodeCount =
    0 PELLITH_OPS(PELLITH_COUNT_ROW, PELLITH_COUNT_ROW, PELLITH_COUNT_ROW, PELLITH_COUNT_ROW);
constexpr int kOperatorCount = 0 PELLITH_OPERATORS(PELLITH_COUNT_ROW);
constexpr int kIdiomCount =
    0 PELLITH_OPS(PELLITH_IGNORE_ROW, PELLITH_IGNORE_ROW, PELLITH_IGNORE_ROW, PELLITH_COUNT_ROW);
#undef PELLITH_COUNT_ROW

// The positions of each op's fields in Op::fields, by name:
// layout::FetchAddConst::constant is 1.
#define PELLITH_UNPARENTHESIZED(...) __VA_ARGS__
#define PELLITH_LAYOUT_OF(name, fields)                          \
    struct name {                                                \
        enum Field : uint8_t { PELLITH_UNPARENTHESIZED fields }; \
    };
#define PELLITH_LAYOUT_B(name, fields, ...) PELLITH_LAYOUT_OF(name, fields)
#define PELLITH_LAYOUT_S(name, first, then, fields, ...) PELLITH_LAYOUT_OF(name, fields)
#define PELLITH_LAYOUT_F(name, first, then, fields) PELLITH_LAYOUT_OF(name, fields)
#define PELLITH_LAYOUT_I(name, example, fields, ...) PELLITH_LAYOUT_OF(name, fields)
namespace layout {
PELLITH_OPS(PELLITH_LAYOUT_B, PELLITH_LAYOUT_S, PELLITH_LAYOUT_F, PELLITH_LAYOUT_I)
}  // namespace layout
#undef PELLITH_LAYOUT_I
#undef PELLITH_LAYOUT_F
#undef PELLITH_LAYOUT_S
#undef PELLITH_LAYOUT_B
#undef PELLITH_LAYOUT_OF

enum class OpKind : uint8_t { Base, Specialized, Fused, Idiom };
enum class IndexRole : uint8_t { None, Target, Join, String };
enum class Goes : uint8_t { On, MayEnd, Elsewhere };
enum class StackMove : uint8_t { None, Push, Top, Operate, DropTop, DropTwo, Jump, Fill };

// The most fields an op has.
constexpr int kMaxFields = 6;

struct OpInfo {
    std::string_view name;
    OpKind kind;
    OpCode first, then;                          // the parts of a specialized or fused op
    std::array<const char*, kMaxFields> fields;  // names; null past the last
    IndexRole index;
    Goes goes;
    StackMove stack;           // a base op's (and a specialized one's, as a whole)
    std::string_view example;  // an idiom's text

    constexpr bool hasBody() const { return kind == OpKind::Base || kind == OpKind::Specialized; }
    constexpr bool madeOfTwo() const {
        return kind == OpKind::Specialized || kind == OpKind::Fused;
    }
    constexpr bool canEnd() const { return goes == Goes::MayEnd; }
};

// A field list's names as strings; a seventh field fails to build.
#define PELLITH_FIELD_NAMES(...) __VA_OPT__(PELLITH_FIELD_NAMES_1(__VA_ARGS__))
#define PELLITH_FIELD_NAMES_1(a, ...) #a __VA_OPT__(, PELLITH_FIELD_NAMES_2(__VA_ARGS__))
#define PELLITH_FIELD_NAMES_2(a, ...) #a __VA_OPT__(, PELLITH_FIELD_NAMES_3(__VA_ARGS__))
#define PELLITH_FIELD_NAMES_3(a, ...) #a __VA_OPT__(, PELLITH_FIELD_NAMES_4(__VA_ARGS__))
#define PELLITH_FIELD_NAMES_4(a, ...) #a __VA_OPT__(, PELLITH_FIELD_NAMES_5(__VA_ARGS__))
#define PELLITH_FIELD_NAMES_5(a, ...) #a __VA_OPT__(, PELLITH_FIELD_NAMES_6(__VA_ARGS__))
#define PELLITH_FIELD_NAMES_6(a) #a
#define PELLITH_INDEX_none IndexRole::None
#define PELLITH_INDEX_target IndexRole::Target
#define PELLITH_INDEX_join IndexRole::Join
#define PELLITH_INDEX_string IndexRole::String
#define PELLITH_GOES_on Goes::On
#define PELLITH_GOES_mayEnd Goes::MayEnd
#define PELLITH_GOES_elsewhere Goes::Elsewhere
#define PELLITH_STACK_none StackMove::None
#define PELLITH_STACK_push StackMove::Push
#define PELLITH_STACK_top StackMove::Top
#define PELLITH_STACK_operate StackMove::Operate
#define PELLITH_STACK_dropTop StackMove::DropTop
#define PELLITH_STACK_dropTwo StackMove::DropTwo
#define PELLITH_STACK_jump StackMove::Jump
#define PELLITH_STACK_fill StackMove::Fill
#define PELLITH_INFO_B(name, fields, index, goes, stack, ...) \
    {#name,                                                   \
     OpKind::Base,                                            \
     OpCode{},                                                \
     OpCode{},                                                \
     {PELLITH_FIELD_NAMES fields},                            \
     PELLITH_INDEX_##index,                                   \
     PELLITH_GOES_##goes,                                     \
     PELLITH_STACK_##stack,                                   \
     {}},
#define PELLITH_INFO_S(name, first, then, fields, index, goes, stack, ...) \
    {#name,                                                                \
     OpKind::Specialized,                                                  \
     OpCode::first,                                                        \
     OpCode::then,                                                         \
     {PELLITH_FIELD_NAMES fields},                                         \
     PELLITH_INDEX_##index,                                                \
     PELLITH_GOES_##goes,                                                  \
     PELLITH_STACK_##stack,                                                \
     {}},
// A fused op's index and way on are its second part's, filled in below.
#define PELLITH_INFO_F(name, first, then, fields) \
    {#name,                                       \
     OpKind::Fused,                               \
     OpCode::first,                               \
     OpCode::then,                                \
     {PELLITH_FIELD_NAMES fields},                \
     IndexRole::None,                             \
     Goes::On,                                    \
     StackMove::None,                             \
     {}},
#define PELLITH_INFO_I(name, example, fields, ...)                                            \
    {#name,           OpKind::Idiom, OpCode{},        OpCode{}, {PELLITH_FIELD_NAMES fields}, \
     IndexRole::None, Goes::On,      StackMove::None, example},
inline constexpr auto kOpInfo = [] {
    std::array<OpInfo, kOpCodeCount> info{
        {PELLITH_OPS(PELLITH_INFO_B, PELLITH_INFO_S, PELLITH_INFO_F, PELLITH_INFO_I)}};
    // The second parts first: a fused op may be the second part of another.
    const auto last = [&info](auto& self, int c) -> const OpInfo& {
        OpInfo& op = info[c];
        if (op.kind == OpKind::Fused) {
            const OpInfo& then = self(self, static_cast<int>(op.then));
            op.index = then.index;
            op.goes = then.goes;
        }
        return op;
    };
    for (int c = 0; c < kOpCodeCount; ++c) last(last, c);
    return info;
}();
#undef PELLITH_INFO_I
#undef PELLITH_INFO_F
#undef PELLITH_INFO_S
#undef PELLITH_INFO_B
#undef PELLITH_STACK_fill
#undef PELLITH_STACK_jump
#undef PELLITH_STACK_dropTwo
#undef PELLITH_STACK_dropTop
#undef PELLITH_STACK_operate
#undef PELLITH_STACK_top
#undef PELLITH_STACK_push
#undef PELLITH_STACK_none
#undef PELLITH_GOES_elsewhere
#undef PELLITH_GOES_mayEnd
#undef PELLITH_GOES_on
#undef PELLITH_INDEX_string
#undef PELLITH_INDEX_join
#undef PELLITH_INDEX_target
#undef PELLITH_INDEX_none
#undef PELLITH_FIELD_NAMES_6
#undef PELLITH_FIELD_NAMES_5
#undef PELLITH_FIELD_NAMES_4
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
    while (n < kMaxFields && info.fields[n] != nullptr) ++n;
    return n;
}
constexpr int findLabelField(const OpInfo& info) {
    for (int i = 0; i < countFields(info); ++i)
        if (std::string_view(info.fields[i]) == "label") return i;
    return -1;
}
inline constexpr auto kFieldCounts = [] {
    std::array<int8_t, kOpCodeCount> counts{};
    for (int c = 0; c < kOpCodeCount; ++c) counts[c] = static_cast<int8_t>(countFields(kOpInfo[c]));
    return counts;
}();
inline constexpr auto kLabelFields = [] {
    std::array<int8_t, kOpCodeCount> fields{};
    for (int c = 0; c < kOpCodeCount; ++c)
        fields[c] = static_cast<int8_t>(findLabelField(kOpInfo[c]));
    return fields;
}();

constexpr int fieldCount(OpCode c) {
    return kFieldCounts[static_cast<int>(c)];
}

constexpr int labelField(OpCode c) {
    return kLabelFields[static_cast<int>(c)];
}

constexpr bool canEnd(OpCode c) {
    return opInfo(c).canEnd();
}

constexpr IndexRole indexRole(OpCode c) {
    return opInfo(c).index;
}

// ---- the idioms -------------------------------------------------------------

// What an idiom's fields must be beyond what its parts say.
constexpr bool anyFields(const uint16_t*) {
    return true;
}
// "X@X@#511&-#512/": the mask is the bits below a power of two, 2 to 32768,
// and the divisor that power.
constexpr bool shiftsRight(const uint16_t* fields) {
    const uint32_t mask = fields[layout::ShiftRight::mask];
    return mask != 0 && mask < 0x7FFF + 1 && (mask & (mask + 1)) == 0 &&
           fields[layout::ShiftRight::divisor] == mask + 1;
}

// One base op of an idiom: its code, and the idiom's field that its one
// field (a PushConst's constant) is, or -1.
struct IdiomPart {
    OpCode code;
    int8_t field = -1;
};

constexpr int kMaxIdiomParts = 12;
struct Idiom {
    OpCode op;
    int operands;  // the parts compiled as they are; the native form does the rest
    bool (*holds)(const uint16_t* fields);
    std::array<IdiomPart, kMaxIdiomParts> parts{};
    int count = 0;

    constexpr Idiom& add(OpCode code, int field) {
        if (count < kMaxIdiomParts) parts[count] = {code, static_cast<int8_t>(field)};
        ++count;
        return *this;
    }
    constexpr Idiom& cell(int field) {
        return add(OpCode::PushConst, field).add(OpCode::Fetch, -1);
    }
};

// The idioms, in the order of their rows, each with its parts.
#define PELLITH_IDIOM(name, example, fields, operands, holds, parts) \
    [] {                                                             \
        using Fields = layout::name;                                 \
        Idiom idiom{OpCode::name, operands, &holds};                 \
        idiom parts;                                                 \
        return idiom;                                                \
    }(),
#define cell(field) .cell(Fields::field)
#define constant(field) .add(OpCode::PushConst, Fields::field)
#define op(code) .add(OpCode::code, -1)
inline constexpr Idiom kIdioms[] = {
    PELLITH_OPS(PELLITH_IGNORE_ROW, PELLITH_IGNORE_ROW, PELLITH_IGNORE_ROW, PELLITH_IDIOM)};
#undef op
#undef constant
#undef cell
#undef PELLITH_IDIOM

// The idiom of an idiom's op.
constexpr const Idiom& idiomOf(OpCode c) {
    for (const Idiom& idiom : kIdioms)
        if (idiom.op == c) return idiom;
    return kIdioms[0];  // not reached for an idiom's op
}

// ---- the parts of an op -----------------------------------------------------

// The ops an op is made of, in their order, each with where its fields begin
// among the op's: its base ops (the parts the native tier compiles: one for
// each command byte, its digits folded in, that it stands for), or the ops
// with a body of their own (the parts the run loop carries out). A fused
// op's fields are its first part's followed by its second's; an idiom's part
// reads the idiom's field it names. Where an idiom's base ops begin among an
// op's, `idiom` holds its place in kIdioms (else -1).
constexpr int kMaxParts = 16;
struct Parts {
    std::array<OpCode, kMaxParts> ops{};
    std::array<uint8_t, kMaxParts> firstField{};
    std::array<int8_t, kMaxParts> idiom{};
    int count = 0;

    constexpr void add(OpCode c, int field, int idiomIndex = -1) {
        if (count < kMaxParts) {
            ops[count] = c;
            firstField[count] = static_cast<uint8_t>(field);
            idiom[count] = static_cast<int8_t>(idiomIndex);
        }
        ++count;
    }
};
enum class Down : uint8_t { ToBaseOps, ToBodies };
constexpr void addParts(OpCode c, int firstField, Down down, Parts& parts) {
    const OpInfo& info = opInfo(c);
    if (info.kind == OpKind::Base || (info.kind == OpKind::Specialized && down == Down::ToBodies)) {
        parts.add(c, firstField);
    } else if (info.madeOfTwo()) {
        addParts(info.first, firstField, down, parts);
        addParts(info.then, firstField + fieldCount(info.first), down, parts);
    } else {
        const Idiom& idiom = idiomOf(c);
        for (int k = 0; k < idiom.count && k < kMaxIdiomParts; ++k) {
            const IdiomPart& part = idiom.parts[k];
            parts.add(part.code, firstField + std::max(0, int{part.field}),
                      k == 0 ? static_cast<int>(&idiom - kIdioms) : -1);
        }
    }
}
constexpr Parts partsOf(OpCode c, Down down) {
    Parts parts;
    addParts(c, 0, down, parts);
    return parts;
}

// Per op, its base ops, and the ops with bodies the run loop carries out.
inline constexpr auto kParts = [] {
    std::array<Parts, kOpCodeCount> parts{};
    for (int c = 0; c < kOpCodeCount; ++c) parts[c] = partsOf(OpCode(c), Down::ToBaseOps);
    return parts;
}();
inline constexpr auto kRunParts = [] {
    std::array<Parts, kOpCodeCount> parts{};
    for (int c = 0; c < kOpCodeCount; ++c) parts[c] = partsOf(OpCode(c), Down::ToBodies);
    return parts;
}();

// Per op, how many of its base ops belong to idioms: of two covers of a
// stretch with as many ops, the decoder takes the one with more.
inline constexpr auto kIdiomPartCounts = [] {
    std::array<uint8_t, kOpCodeCount> counts{};
    for (int c = 0; c < kOpCodeCount; ++c)
        for (int k = 0; k < kParts[c].count; ++k)
            if (kParts[c].idiom[k] >= 0)
                counts[c] += static_cast<uint8_t>(kIdioms[kParts[c].idiom[k]].count);
    return counts;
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
    for (int c = 0; c < kOpCodeCount; ++c) {
        const OpInfo& info = kOpInfo[c];
        if (info.madeOfTwo() &&
            fieldCount(OpCode(c)) != fieldCount(info.first) + fieldCount(info.then))
            return false;
    }
    return true;
}

// The first part carries no index and goes on to the second: what it does is
// over before the second begins. The index is the second part's; a
// specialized op's is its own (JumpTo's target, found from its label).
constexpr bool eachFusionGoesOnFromItsFirstPart() {
    for (const OpInfo& info : kOpInfo) {
        if (!info.madeOfTwo()) continue;
        const OpInfo& a = opInfo(info.first);
        if (a.index != IndexRole::None || a.goes != Goes::On) return false;
    }
    return true;
}

constexpr bool noTwoFusionsHaveTheSameParts() {
    for (int f = 0; f < kOpCodeCount; ++f)
        for (int g = f + 1; g < kOpCodeCount; ++g)
            if (kOpInfo[f].madeOfTwo() && kOpInfo[g].madeOfTwo() &&
                kOpInfo[f].first == kOpInfo[g].first && kOpInfo[f].then == kOpInfo[g].then)
                return false;
    return true;
}

// The decoder picks, among the ways to cover a run of commands with ops, one
// with the fewest; so no two ops may stand for the same base ops.
constexpr bool noTwoOpsStandForTheSameParts() {
    for (int f = 0; f < kOpCodeCount; ++f)
        for (int g = f + 1; g < kOpCodeCount; ++g) {
            const Parts &a = kParts[f], &b = kParts[g];
            if (a.count != b.count) continue;
            bool same = true;
            for (int i = 0; i < a.count && same; ++i) same = a.ops[i] == b.ops[i];
            if (same) return false;
        }
    return true;
}

// An idiom's parts are base ops that go on, with no index and no field but a
// PushConst's constant, which is one of the idiom's fields; every field is
// read by some part; its native form begins after its first part and within
// its parts.
constexpr bool eachIdiomIsMadeOfItsFields() {
    for (const Idiom& idiom : kIdioms) {
        if (idiom.count > kMaxIdiomParts || idiom.operands < 1 || idiom.operands >= idiom.count)
            return false;
        int read = 0;
        for (int k = 0; k < idiom.count; ++k) {
            const IdiomPart& part = idiom.parts[k];
            const OpInfo& info = opInfo(part.code);
            if (info.kind != OpKind::Base || info.goes != Goes::On ||
                info.index != IndexRole::None ||
                fieldCount(part.code) != (part.code == OpCode::PushConst ? 1 : 0) ||
                (part.code == OpCode::PushConst) != (part.field >= 0))
                return false;
            if (part.field >= 0) read |= 1 << part.field;
        }
        if (read != (1 << fieldCount(idiom.op)) - 1) return false;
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
              "a fused op has the fields of its first part, then those of its second");
static_assert(eachFusionGoesOnFromItsFirstPart(),
              "a fused op's first part goes on to its second, with no index");
static_assert(noTwoFusionsHaveTheSameParts(), "two fused ops are made of the same parts");
static_assert(kMaxPartCount <= kMaxParts, "an op of more base ops than Parts holds");
static_assert(noTwoOpsStandForTheSameParts(), "two ops stand for the same base ops");
static_assert(eachIdiomIsMadeOfItsFields(),
              "an idiom is made of base ops whose one field is a field of the idiom, each read");
static_assert(eachJumpHasALabelAndCanEnd(), "an op with a target needs a field `label` and ends");
static_assert(fieldCount(OpCode::JumpToMissing) == 1 && labelField(OpCode::JumpToMissing) == 0 &&
                  labelField(OpCode::JumpTo) == 0,
              "JumpTo becomes JumpToMissing in place: the same layout");
static_assert(kOpCodeCount < 256, "OpCode is one byte, with one value left over for none");

}  // namespace op_table_checks

}  // namespace pellith::interpreter
