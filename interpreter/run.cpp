#include "interpreter/run.h"

#include <iterator>

#include "console/fields.h"
#include "console/line_input.h"
#include "console/output.h"
#include "interpreter/decode.h"
#include "platform/tty.h"

namespace pellith::interpreter {
namespace {

uint16_t truth(bool b) {
    return b ? 0xFFFF : 0;
}

// n / d rounded to the nearest integer, an exact half to the even one; 0 when
// d is 0.
uint16_t divideRounded(uint16_t n, uint16_t d) {
    if (d == 0) return 0;
    uint32_t q = n / d;
    const uint32_t twice = 2u * (n % d);
    if (twice > d || (twice == d && (q & 1) != 0)) ++q;
    return static_cast<uint16_t>(q);
}

void writeChar(uint16_t v) {
    if (v == 12)
        console::clearScreen();
    else
        console::writeByte(v);
}

uint16_t inputNumber() {
    console::readPromptedLine("", console::AfterPrompt::QuestionMark, console::AfterLine::Nothing);
    return console::takeNumberField();
}

// The result of a two-operand command, as the operator table has it.
template <OpCode kOperator>
uint16_t operate(uint16_t left, uint16_t right) {
#define PELLITH_RESULT(name, result, ...) \
    if constexpr (kOperator == OpCode::name) return static_cast<uint16_t>(result);
    PELLITH_OPERATORS(PELLITH_RESULT)
#undef PELLITH_RESULT
}

// The six cells as the run loop keeps them: in 32-bit locals, each always
// below 65536 (every value put in one is a 16-bit one). Moving a cell from
// one register to another is then a plain move, which the processor does for
// free, rather than the widening of a 16-bit register; with uint16_t cells
// the counter loop took a sixth longer.
struct Cells {
    uint32_t S0, S1, S2, S3, S4, S5;
};

struct RunEnd {
    uint32_t op;  // the op at which the run ended
    bool limitReached;
};

// Executes the decoded program. The six cells live in locals; every handler
// is the body of its op's row in the op table. With kLimited, a jump about to
// be taken when jumpsLeft is 0 ends the run instead.
template <bool kLimited>
RunEnd execute(const DecodedProgram& program, std::string_view text, MachineState& m,
               uint64_t jumpsLeft) {
    // Each op's handler, in the order of OpCode: made from the same rows, so
    // it cannot miss one.
#define PELLITH_HANDLER_ADDRESS(name, ...) &&name,
    static const void* const handlers[] = {PELLITH_OPS(PELLITH_HANDLER_ADDRESS)};
#undef PELLITH_HANDLER_ADDRESS
    static_assert(std::size(handlers) == kOpCodeCount);

    const OperandStack& start = m.stack;
    Cells s{start.S0, start.S1, start.S2, start.S3, start.S4, start.S5};
    uint16_t* const memory = m.memory.data();
    const Op* const ops = program.ops.data();
    const uint32_t* const labelEntry = program.labelEntry.data();
    const Op* ip = ops + program.start;
    bool limitReached = false;

    // clang-format off
#define DISPATCH() goto* handlers[static_cast<uint8_t>(ip->code)]
#define NEXT() do { ++ip; DISPATCH(); } while (0)
// Leaves the run at this op, which its row must say can end the run.
#define END_RUN()                                                          \
    do {                                                                   \
        static_assert(kCanEnd, "an op that ends the run says so in its row"); \
        goto end;                                                          \
    } while (0)
// The signal flag is one load: a signal that has arrived is acted on at every
// taken jump, so that Ctrl+C ends an endless loop at once, and at the
// CheckSignals ops the decoder puts into long stretches without a jump. The
// run loop asks platform/tty.h directly, not through the console, to keep
// that load inline.
#define SERVICE_SIGNALS() \
    if (platform::signalsPending()) platform::serviceSignals()
// A taken jump: S0 (the label) goes, the condition in S1 becomes the top.
#define TAKE_JUMP(target)                                               \
    do {                                                                \
        if constexpr (kLimited) {                                       \
            if (jumpsLeft == 0) {                                       \
                limitReached = true;                                    \
                END_RUN();                                              \
            }                                                           \
            --jumpsLeft;                                                \
        }                                                               \
        SERVICE_SIGNALS();                                              \
        dropTop(s);                                                     \
        ip = ops + (target);                                            \
        DISPATCH();                                                     \
    } while (0)

// The effects the ops are made of, as the byte rules have them.
#define PUSH_CONST(v) (push(s), s.S0 = (v))
#define FETCH() (s.S0 = memory[s.S0])
#define STORE() (memory[s.S0] = s.S1, dropTwo(s))
#define FETCH_AT(address) (PUSH_CONST(address), FETCH())
#define STORE_AT(address) (PUSH_CONST(address), STORE())
#define INVERT() (s.S0 = static_cast<uint16_t>(~s.S0))
#define INPUT() (push(s), s.S0 = inputNumber())
#define WRITE_NUMBER() (console::writeUnsigned(s.S0), dropTop(s))
#define WRITE_CHAR() (writeChar(s.S0), dropTop(s))
#define APPLY(result) (s.S0 = (result), pop(s))
#define OPERATE(op) APPLY(operate<OpCode::op>(s.S1, s.S0))
#define JUMP_TO(label, target) PUSH_CONST(label); if (s.S1 != 0) TAKE_JUMP(target)
#define JUMP()                                                          \
    if (s.S1 != 0) {                                                    \
        const uint32_t target = labelEntry[s.S0 & 0xFF];                \
        if (target == kNoLabel) END_RUN();                              \
        TAKE_JUMP(target);                                              \
    }
#define WRITE_STRING(string)                                            \
    const TextSpan& span = program.strings[string];                     \
    console::writeEachByte(text.substr(span.offset, span.length))

// Each handler has its fields and its index by the names of its row,
// read where the body uses them: a taken jump drops its label, so the
// compiler leaves the label's load out of that path.
#define PELLITH_BIND_FIELDS(...) __VA_OPT__(PELLITH_BIND_FIELD_0(__VA_ARGS__))
#define PELLITH_BIND_FIELD_0(a, ...) const uint16_t& a = ip->fields[0]; __VA_OPT__(PELLITH_BIND_FIELD_1(__VA_ARGS__))
#define PELLITH_BIND_FIELD_1(a, ...) const uint16_t& a = ip->fields[1]; __VA_OPT__(PELLITH_BIND_FIELD_2(__VA_ARGS__))
#define PELLITH_BIND_FIELD_2(a) const uint16_t& a = ip->fields[2];
#define PELLITH_BIND_INDEX_none
#define PELLITH_BIND_INDEX_target const uint32_t& target = ip->index;
#define PELLITH_BIND_INDEX_join const uint32_t& join = ip->index;
#define PELLITH_BIND_INDEX_string const uint32_t& string = ip->index;
// A row without a body has too few arguments for this macro: it fails to
// build.
#define PELLITH_HANDLER(name, madeOf, fields, index, ends, body) \
    name: {                                                      \
        [[maybe_unused]] constexpr bool kCanEnd = ends;          \
        PELLITH_BIND_FIELDS fields                               \
        PELLITH_BIND_INDEX_##index                               \
        body;                                                    \
    }                                                            \
    NEXT();
    // clang-format on

    DISPATCH();
    PELLITH_OPS(PELLITH_HANDLER)
end:
    m.stack = {static_cast<uint16_t>(s.S0), static_cast<uint16_t>(s.S1),
               static_cast<uint16_t>(s.S2), static_cast<uint16_t>(s.S3),
               static_cast<uint16_t>(s.S4), static_cast<uint16_t>(s.S5)};
    return {static_cast<uint32_t>(ip - ops), limitReached};

#undef PELLITH_HANDLER
#undef PELLITH_BIND_INDEX_string
#undef PELLITH_BIND_INDEX_join
#undef PELLITH_BIND_INDEX_target
#undef PELLITH_BIND_INDEX_none
#undef PELLITH_BIND_FIELD_2
#undef PELLITH_BIND_FIELD_1
#undef PELLITH_BIND_FIELD_0
#undef PELLITH_BIND_FIELDS
#undef WRITE_STRING
#undef JUMP
#undef JUMP_TO
#undef OPERATE
#undef APPLY
#undef WRITE_CHAR
#undef WRITE_NUMBER
#undef INPUT
#undef INVERT
#undef STORE_AT
#undef FETCH_AT
#undef STORE
#undef FETCH
#undef PUSH_CONST
#undef TAKE_JUMP
#undef SERVICE_SIGNALS
#undef END_RUN
#undef NEXT
#undef DISPATCH
}

template <bool kLimited>
bool run(MachineState& m, std::string_view text, uint64_t maxJumps) {
    const DecodedProgram program = decodeProgram(text, m.Pc, m.StringMode, m.CommentMode);
    const RunEnd end = execute<kLimited>(program, text, m, maxJumps);
    const Ending& ending = endingAt(program, end.op);
    m.Pc = ending.Pc;
    m.StringMode = ending.StringMode;
    m.CommentMode = ending.CommentMode;
    return !end.limitReached;
}

}  // namespace

void runProgram(MachineState& m, std::string_view text) {
    run<false>(m, text, 0);
}

bool runProgramWithJumpLimit(MachineState& m, std::string_view text, uint64_t maxJumps) {
    return run<true>(m, text, maxJumps);
}

}  // namespace pellith::interpreter
