#include "interpreter/engine/run.h"

#include <cstddef>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <utility>

#include "console/output.h"
#include "interpreter/engine/console_effects.h"
#include "interpreter/engine/decode.h"
#include "interpreter/engine/native/tier.h"
#include "interpreter/engine/operators.h"
#include "platform/signals.h"

namespace pellith::interpreter {
namespace {

// A program of more decoded ops than this stays on the interpreter: the whole
// program is compiled at once, some 150 ns an op, so a 50 MB one would stop
// for seconds and take hundreds of megabytes of code for the few loops that
// are hot in it. This many ops (a program text of some 5 MB) compile in
// about 0.15 s into about 10 MB of code.
constexpr std::size_t kMostOpsForNative = std::size_t{1} << 20;

// The six cells as the run loop keeps them: in 32-bit locals, each always
// below 65536 (every value put in one is a 16-bit one). Moving a cell from
// one register to another is then a plain move, which the processor does for
// free, rather than the widening of a 16-bit register; with uint16_t cells
// the counter loop took a sixth longer.
struct StackCells {
    uint32_t S0, S1, S2, S3, S4, S5;
};

// Where the interpreter left off: the op it stopped at, or the one the
// native code goes on at.
struct Interpreted {
    RunExit exit;
    bool toNative = false;   // the jumps before native code have been taken
    uint64_t jumpsLeft = 0;  // of a limited run
};

// The effects the ops are made of, as the byte rules have them, for the
// bodies of the op table's rows. They work on the cells `s` and the memory
// `memory`; JUMP_TO, JUMP and the ends of the run belong to the run loop.
// clang-format off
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
#define WRITE_STRING(string)                                            \
    const TextSpan& span = program.strings[string];                     \
    console::writeEachByte(text.substr(span.offset, span.length))
// The signal flag is one load: a signal that has arrived is acted on at every
// taken jump, so that Ctrl+C ends an endless loop at once, and at the
// CheckSignals ops the decoder puts into long stretches without a jump. The
// run loop asks platform/signals.h directly, not through the console, to keep
// that load inline.
#define SERVICE_SIGNALS() \
    if (platform::signalsPending()) platform::serviceSignals()

// A body has its fields by the names of its row, read where it uses them
// (from `at`, where its fields begin among the op's), and its op's index.
#define PELLITH_BIND_FIELDS(at, ...) __VA_OPT__(PELLITH_BIND_FIELD_0(at, __VA_ARGS__))
#define PELLITH_BIND_FIELD_0(at, a, ...) const uint16_t& a = (at)[0]; __VA_OPT__(PELLITH_BIND_FIELD_1(at, __VA_ARGS__))
#define PELLITH_BIND_FIELD_1(at, a, ...) const uint16_t& a = (at)[1]; __VA_OPT__(PELLITH_BIND_FIELD_2(at, __VA_ARGS__))
#define PELLITH_BIND_FIELD_2(at, a) const uint16_t& a = (at)[2];
#define PELLITH_BIND_INDEX_none(from)
#define PELLITH_BIND_INDEX_target(from) const uint32_t& target = (from);
#define PELLITH_BIND_INDEX_join(from) const uint32_t& join = (from);
#define PELLITH_BIND_INDEX_string(from) const uint32_t& string = (from);
#define PELLITH_IS_MAY_END_on false
#define PELLITH_IS_MAY_END_mayEnd true
#define PELLITH_IS_MAY_END_elsewhere false
// clang-format on

// One part of a fused op or an idiom that is not its last: a base op that
// always goes on to the next, carried out with its fields from `fields`.
// The table's checks hold that only an op's last part may end the run, jump
// or have an index.
template <OpCode kPart>
[[gnu::always_inline]] inline void runStraightPart(StackCells& s, uint16_t* const memory,
                                                   const uint16_t* const fields) {
    // clang-format off
#define PELLITH_STRAIGHT_B(name, names, index, goes, stack, body) \
    PELLITH_STRAIGHT_IF_##goes##_##index(name, names, body)
#define PELLITH_STRAIGHT_IF_on_none(name, names, body) \
    if constexpr (kPart == OpCode::name) {                 \
        PELLITH_BIND_FIELDS(fields, PELLITH_UNPARENTHESIZED names) \
        body;                                              \
    } else
#define PELLITH_STRAIGHT_IF_on_string(...)
#define PELLITH_STRAIGHT_IF_mayEnd_none(...)
#define PELLITH_STRAIGHT_IF_elsewhere_join(...)
    // clang-format on
    PELLITH_OPS(PELLITH_STRAIGHT_B, PELLITH_IGNORE_ROW, PELLITH_IGNORE_ROW, PELLITH_IGNORE_ROW)
    static_assert(kPart != kPart, "only an op's last part may end the run or jump");
#undef PELLITH_STRAIGHT_IF_elsewhere_join
#undef PELLITH_STRAIGHT_IF_mayEnd_none
#undef PELLITH_STRAIGHT_IF_on_string
#undef PELLITH_STRAIGHT_IF_on_none
#undef PELLITH_STRAIGHT_B
}

// Every part of the op kOp but its last, in turn.
template <OpCode kOp, std::size_t... kPart>
[[gnu::always_inline]] inline void runStraightParts(StackCells& s, uint16_t* const memory,
                                                    const uint16_t* const fields,
                                                    std::index_sequence<kPart...>) {
    constexpr const Parts& kOpParts = kRunParts[static_cast<int>(kOp)];
    (runStraightPart<kOpParts.ops[kPart]>(s, memory, fields + kOpParts.firstField[kPart]), ...);
}

// Executes the decoded program from op `from`. The six cells live in
// locals. A base op's handler is the body of its row in the op table; a fused
// op's and an idiom's are the bodies of their parts, one after the other.
// With kLimited, a jump about to be taken when jumpsLeft is 0 ends the run
// instead. With jumpsBeforeNative not 0, the run stops at the label's entry
// that many taken jumps lead to, to go on in native code.
template <bool kLimited>
Interpreted execute(const DecodedProgram& program, std::string_view text, MachineState& m,
                    uint64_t jumpsLeft, uint32_t from, uint64_t jumpsBeforeNative) {
    // Each op's handler, in the order of OpCode: made from the same rows, so
    // it cannot miss one.
#define PELLITH_HANDLER_ADDRESS(name, ...) &&name,
    static const void* const handlers[] = {
        PELLITH_OPS(PELLITH_HANDLER_ADDRESS, PELLITH_HANDLER_ADDRESS, PELLITH_HANDLER_ADDRESS,
                    PELLITH_HANDLER_ADDRESS)};
#undef PELLITH_HANDLER_ADDRESS
    static_assert(std::size(handlers) == kOpCodeCount);

    const OperandStack& start = m.stack;
    StackCells s{start.S0, start.S1, start.S2, start.S3, start.S4, start.S5};
    uint16_t* const memory = m.memory.data();
    const Op* const ops = program.ops.data();
    const uint32_t* const labelEntry = program.labelEntry.data();
    const Op* ip = ops + from;
    bool limitReached = false;
    bool toNative = false;

    // clang-format off
#define DISPATCH() goto* handlers[static_cast<uint8_t>(ip->code)]
#define NEXT() do { ++ip; DISPATCH(); } while (0)
// Leaves the run at this op, which its row must say can end the run.
#define END_RUN()                                                          \
    do {                                                                   \
        static_assert(kCanEnd, "an op that ends the run says so in its row"); \
        goto end;                                                          \
    } while (0)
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
        if (jumpsBeforeNative != 0 && --jumpsBeforeNative == 0)         \
            goto toNative;                                              \
        DISPATCH();                                                     \
    } while (0)
#define JUMP_TO(label, target) PUSH_CONST(label); if (s.S1 != 0) TAKE_JUMP(target)
#define JUMP()                                                          \
    if (s.S1 != 0) {                                                    \
        const uint32_t target = labelEntry[s.S0 & 0xFF];                \
        if (target == kNoLabel) END_RUN();                              \
        TAKE_JUMP(target);                                              \
    }

// A base op's handler: its body, with its fields and index by its row's
// names.
#define PELLITH_HANDLER_B(name, names, role, goes, stack, body)             \
    name: {                                                                 \
        [[maybe_unused]] constexpr bool kCanEnd = PELLITH_IS_MAY_END_##goes; \
        PELLITH_BIND_FIELDS(ip->fields, PELLITH_UNPARENTHESIZED names)      \
        PELLITH_BIND_INDEX_##role(ip->index)                                \
        body;                                                               \
    }                                                                       \
    NEXT();
#define PELLITH_HANDLER_S(name, first, then, names, role, goes, stack, body) \
    PELLITH_HANDLER_B(name, names, role, goes, stack, body)
// A fused op's or an idiom's: its parts but the last in turn, then the last,
// whichever op with a body it is, with its fields where they begin among the
// op's and the op's index.
#define PELLITH_LAST_PART_B(name, names, role, goes, stack, body)                \
    if constexpr (kLast == OpCode::name) {                                       \
        [[maybe_unused]] constexpr bool kCanEnd = PELLITH_IS_MAY_END_##goes;      \
        PELLITH_BIND_FIELDS(ip->fields.data() + kFirst, PELLITH_UNPARENTHESIZED names) \
        PELLITH_BIND_INDEX_##role(ip->index)                                     \
        body;                                                                    \
    } else
#define PELLITH_LAST_PART_S(name, first, then, names, role, goes, stack, body) \
    PELLITH_LAST_PART_B(name, names, role, goes, stack, body)
// The table once more inside its own expansion: named through
// PELLITH_OPS_AGAIN, whose call the expansion leaves for PELLITH_AGAIN's
// second look.
#define PELLITH_NOTHING()
#define PELLITH_OPS_AGAIN() PELLITH_OPS
#define PELLITH_AGAIN(...) __VA_ARGS__
#define PELLITH_HANDLER_PARTS(name, ...)                                          \
    name: {                                                                       \
        constexpr const Parts& kOpParts = kRunParts[static_cast<int>(OpCode::name)]; \
        runStraightParts<OpCode::name>(s, memory, ip->fields.data(),              \
                                       std::make_index_sequence<kOpParts.count - 1>{}); \
        constexpr OpCode kLast = kOpParts.ops[kOpParts.count - 1];                \
        constexpr int kFirst = kOpParts.firstField[kOpParts.count - 1];           \
        PELLITH_OPS_AGAIN PELLITH_NOTHING() ()(PELLITH_LAST_PART_B, PELLITH_LAST_PART_S, \
                                               PELLITH_IGNORE_ROW, PELLITH_IGNORE_ROW) {} \
        static_assert(opInfo(kLast).hasBody(), "an op's last part has a body");   \
    }                                                                             \
    NEXT();
    // clang-format on

    DISPATCH();
    PELLITH_AGAIN(PELLITH_OPS(PELLITH_HANDLER_B, PELLITH_HANDLER_S, PELLITH_HANDLER_PARTS,
                              PELLITH_HANDLER_PARTS))
toNative:
    toNative = true;
end:
    m.stack = {static_cast<uint16_t>(s.S0), static_cast<uint16_t>(s.S1),
               static_cast<uint16_t>(s.S2), static_cast<uint16_t>(s.S3),
               static_cast<uint16_t>(s.S4), static_cast<uint16_t>(s.S5)};
    return {{static_cast<uint32_t>(ip - ops), limitReached}, toNative, jumpsLeft};

#undef PELLITH_HANDLER_PARTS
#undef PELLITH_AGAIN
#undef PELLITH_OPS_AGAIN
#undef PELLITH_NOTHING
#undef PELLITH_LAST_PART_S
#undef PELLITH_LAST_PART_B
#undef PELLITH_HANDLER_S
#undef PELLITH_HANDLER_B
#undef JUMP
#undef JUMP_TO
#undef TAKE_JUMP
#undef END_RUN
#undef NEXT
#undef DISPATCH
}

#undef PELLITH_IS_MAY_END_elsewhere
#undef PELLITH_IS_MAY_END_mayEnd
#undef PELLITH_IS_MAY_END_on
#undef PELLITH_BIND_INDEX_string
#undef PELLITH_BIND_INDEX_join
#undef PELLITH_BIND_INDEX_target
#undef PELLITH_BIND_INDEX_none
#undef PELLITH_BIND_FIELD_2
#undef PELLITH_BIND_FIELD_1
#undef PELLITH_BIND_FIELD_0
#undef PELLITH_BIND_FIELDS
#undef SERVICE_SIGNALS
#undef WRITE_STRING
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

template <bool kLimited>
bool run(MachineState& m, std::string_view text, uint64_t maxJumps, const RunOptions& options) {
    const Engine engine = options.engine;
    const DecodedProgram program = decodeProgram(text, m.Pc, m.StringMode, m.CommentMode);
    const auto limit = [&](uint64_t left) { return kLimited ? std::optional(left) : std::nullopt; };
    RunExit exit{};
    if (engine == Engine::Native) {
        const std::optional<RunExit> native =
            native::runNative(program, text, m, limit(maxJumps), program.start);
        if (!native) throw std::runtime_error("the native tier cannot run this program");
        exit = *native;
    } else {
        // The interpreter first; the native code once the program has shown
        // it loops, the interpreter again if there is none.
        const bool mayGoNative =
            engine == Engine::Fastest && program.ops.size() <= kMostOpsForNative;
        const Interpreted interpreted = execute<kLimited>(
            program, text, m, maxJumps, program.start, mayGoNative ? options.jumpsBeforeNative : 0);
        exit = interpreted.exit;
        if (interpreted.toNative) {
            const std::optional<RunExit> native =
                native::runNative(program, text, m, limit(interpreted.jumpsLeft), exit.op);
            exit =
                native
                    ? *native
                    : execute<kLimited>(program, text, m, interpreted.jumpsLeft, exit.op, 0).exit;
        }
    }
    const ExitState& state = exitStateAt(program, exit.op);
    m.Pc = state.Pc;
    m.StringMode = state.StringMode;
    m.CommentMode = state.CommentMode;
    return !exit.limitReached;
}

}  // namespace

void runProgram(MachineState& m, std::string_view text) {
    runProgram(m, text, RunOptions{});
}

bool runProgram(MachineState& m, std::string_view text, const RunOptions& options) {
    return options.maxJumps ? run<true>(m, text, *options.maxJumps, options)
                            : run<false>(m, text, 0, options);
}

}  // namespace pellith::interpreter
