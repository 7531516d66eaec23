#include "interpreter/engine/run.h"

#include <cstddef>
#include <iterator>
#include <optional>
#include <stdexcept>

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
struct Cells {
    uint32_t S0, S1, S2, S3, S4, S5;
};

struct RunEnd {
    uint32_t op;  // the op at which the run ended, or goes on in native code
    bool limitReached;
    bool toNative = false;   // the jumps before native code have been taken
    uint64_t jumpsLeft = 0;  // of a limited run
};

// Executes the decoded program from op `from`. The six cells live in
// locals; every handler is the body of its op's row in the op table. With
// kLimited, a jump about to be taken when jumpsLeft is 0 ends the run
// instead. With jumpsBeforeNative not 0, the run stops at the label's entry
// that many taken jumps lead to, to go on in native code.
template <bool kLimited>
RunEnd execute(const DecodedProgram& program, std::string_view text, MachineState& m,
               uint64_t jumpsLeft, uint32_t from, uint64_t jumpsBeforeNative) {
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
        if (jumpsBeforeNative != 0 && --jumpsBeforeNative == 0)         \
            goto toNative;                                              \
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
toNative:
    toNative = true;
end:
    m.stack = {static_cast<uint16_t>(s.S0), static_cast<uint16_t>(s.S1),
               static_cast<uint16_t>(s.S2), static_cast<uint16_t>(s.S3),
               static_cast<uint16_t>(s.S4), static_cast<uint16_t>(s.S5)};
    return {static_cast<uint32_t>(ip - ops), limitReached, toNative, jumpsLeft};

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

// The native code from op `from`, a label's entry or the start; nothing when
// the native tier cannot be had.
std::optional<RunEnd> runNative(const DecodedProgram& program, std::string_view text,
                                MachineState& m, std::optional<uint64_t> jumpLimit, uint32_t from) {
    const std::optional<native::NativeEnd> end =
        native::runNative(program, text, m, jumpLimit, from);
    if (!end) return std::nullopt;
    return RunEnd{end->op, end->limitReached};
}

template <bool kLimited>
bool run(MachineState& m, std::string_view text, uint64_t maxJumps, const RunOptions& options) {
    const Engine engine = options.engine;
    const DecodedProgram program = decodeProgram(text, m.Pc, m.StringMode, m.CommentMode);
    const auto limit = [&](uint64_t left) { return kLimited ? std::optional(left) : std::nullopt; };
    RunEnd end{};
    if (engine == Engine::Native) {
        const std::optional<RunEnd> native =
            runNative(program, text, m, limit(maxJumps), program.start);
        if (!native) throw std::runtime_error("the native tier cannot run this program");
        end = *native;
    } else {
        // The interpreter first; the native code once the program has shown
        // it loops, the interpreter again if there is none.
        const bool mayGoNative =
            engine == Engine::Fastest && program.ops.size() <= kMostOpsForNative;
        end = execute<kLimited>(program, text, m, maxJumps, program.start,
                                mayGoNative ? options.jumpsBeforeNative : 0);
        if (end.toNative) {
            const std::optional<RunEnd> native =
                runNative(program, text, m, limit(end.jumpsLeft), end.op);
            end = native ? *native : execute<kLimited>(program, text, m, end.jumpsLeft, end.op, 0);
        }
    }
    const Ending& ending = endingAt(program, end.op);
    m.Pc = ending.Pc;
    m.StringMode = ending.StringMode;
    m.CommentMode = ending.CommentMode;
    return !end.limitReached;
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
