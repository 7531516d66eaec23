#include "interpreter/engine/run.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "console/output.h"
#include "interpreter/engine/console_effects.h"
#include "interpreter/engine/decode.h"
#include "interpreter/engine/native/tier.h"
#include "interpreter/engine/operators.h"
#include "interpreter/engine/region.h"
#include "platform/signals.h"

namespace pellith::interpreter {
namespace {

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
#define WRITE_STRING(offset, length) console::writeEachByte(text.substr(offset, length))
#define WRITE_NEWLINES(count) writeNewlines(count)
// The signal flag is one load: a signal that has arrived is acted on at every
// taken jump, so that Ctrl+C ends an endless loop at once, and at the
// CheckSignals ops the decoder puts into long stretches without a jump. The
// run loop asks platform/signals.h directly, not through the console, to keep
// that load inline.
#define SERVICE_SIGNALS() \
    if (platform::signalsPending()) platform::serviceSignals()

// A body has its fields by the names of its row, read from the code (from
// `at`, where its fields begin among the op's), and its op's index (`at`
// bytes into the op).
#define PELLITH_BIND_FIELDS(at, ...) __VA_OPT__(PELLITH_BIND_FIELD_0(at, __VA_ARGS__))
#define PELLITH_BIND_FIELD(at, k, a) const uint16_t a = encoding::field(at, k);
#define PELLITH_BIND_FIELD_0(at, a, ...) PELLITH_BIND_FIELD(at, 0, a) __VA_OPT__(PELLITH_BIND_FIELD_1(at, __VA_ARGS__))
#define PELLITH_BIND_FIELD_1(at, a, ...) PELLITH_BIND_FIELD(at, 1, a) __VA_OPT__(PELLITH_BIND_FIELD_2(at, __VA_ARGS__))
#define PELLITH_BIND_FIELD_2(at, a, ...) PELLITH_BIND_FIELD(at, 2, a) __VA_OPT__(PELLITH_BIND_FIELD_3(at, __VA_ARGS__))
#define PELLITH_BIND_FIELD_3(at, a, ...) PELLITH_BIND_FIELD(at, 3, a) __VA_OPT__(PELLITH_BIND_FIELD_4(at, __VA_ARGS__))
#define PELLITH_BIND_FIELD_4(at, a, ...) PELLITH_BIND_FIELD(at, 4, a) __VA_OPT__(PELLITH_BIND_FIELD_5(at, __VA_ARGS__))
#define PELLITH_BIND_FIELD_5(at, a) PELLITH_BIND_FIELD(at, 5, a)
#define PELLITH_BIND_INDEX_none(at)
#define PELLITH_BIND_INDEX_target(at) const IndexAt<(at)> target{ip};
#define PELLITH_BIND_INDEX_join(at) const IndexAt<(at)> join{ip};
#define PELLITH_BIND_INDEX_string(at) const IndexAt<(at)> string{ip};
#define PELLITH_IS_MAY_END_on false
#define PELLITH_IS_MAY_END_mayEnd true
#define PELLITH_IS_MAY_END_elsewhere false
// clang-format on

// The index of the op at ip, kAt bytes into it, read from the code where it
// is used: a jump not taken never looks at its target.
template <uint32_t kAt>
struct IndexAt {
    const uint8_t* const& ip;
    operator uint32_t() const { return encoding::read32(ip + kAt); }
};

// One part of a fused op or an idiom that is not its last: a base op that
// always goes on to the next, carried out with its fields from `fields`.
// The table's checks hold that only an op's last part may end the run, jump
// or have an index.
template <OpCode kPart>
[[gnu::always_inline]] inline void runStraightPart(StackCells& s, uint16_t* const memory,
                                                   const uint8_t* const fields) {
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
                                                    const uint8_t* const fields,
                                                    std::index_sequence<kPart...>) {
    constexpr const Parts& kOpParts = kRunParts[static_cast<int>(kOp)];
    (runStraightPart<kOpParts.ops[kPart]>(s, memory, fields + 2 * kOpParts.firstField[kPart]), ...);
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
    const uint8_t* const ops = program.code.data();
    const uint32_t* const labelEntry = program.labelEntry.data();
    const uint8_t* ip = ops + from;
    bool limitReached = false;
    bool toNative = false;

    // clang-format off
#define DISPATCH() goto* handlers[*ip]
#define NEXT(size) do { ip += (size); DISPATCH(); } while (0)
// Leaves the run at this op, which its row must say can end the run.
#define END_RUN()                                                          \
    do {                                                                   \
        static_assert(kCanEnd, "an op that ends the run says so in its row"); \
        goto end;                                                          \
    } while (0)
// A taken jump: S0 (the label) goes, the condition in S1 becomes the top.
// A loop's jump is taken far more often than not, and the countdown to
// native code is 0 for all but the first jumps: the ways marked so keep the
// taken jump's path straight to its dispatch, with no branch taken on the
// way (one such branch more on every taken jump cost the counter loop a
// tenth of its time).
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
        if (jumpsBeforeNative != 0) [[unlikely]]                        \
            if (--jumpsBeforeNative == 0) goto toNative;                \
        DISPATCH();                                                     \
    } while (0)
#define JUMP_TO(label, target) PUSH_CONST(label); if (s.S1 != 0) [[likely]] TAKE_JUMP(target)
#define JUMP()                                                          \
    if (s.S1 != 0) [[likely]] {                                         \
        const uint32_t target = labelEntry[s.S0 & 0xFF];                \
        if (target == kNoLabel) END_RUN();                              \
        TAKE_JUMP(target);                                              \
    }

// A base op's handler: its body, with its fields and index by its row's
// names.
#define PELLITH_HANDLER_B(name, names, role, goes, stack, body)             \
    name: {                                                                 \
        [[maybe_unused]] constexpr bool kCanEnd = PELLITH_IS_MAY_END_##goes; \
        PELLITH_BIND_FIELDS(ip + encoding::kFieldsAt, PELLITH_UNPARENTHESIZED names) \
        PELLITH_BIND_INDEX_##role(encoding::indexAt(OpCode::name))          \
        body;                                                               \
    }                                                                       \
    NEXT(encoding::sizeOf(OpCode::name));
#define PELLITH_HANDLER_S(name, first, then, names, role, goes, stack, body) \
    PELLITH_HANDLER_B(name, names, role, goes, stack, body)
// A fused op's or an idiom's: its parts but the last in turn, then the last,
// whichever op with a body it is, with its fields where they begin among the
// op's and the op's index.
#define PELLITH_LAST_PART_B(name, names, role, goes, stack, body)                \
    if constexpr (kLast == OpCode::name) {                                       \
        [[maybe_unused]] constexpr bool kCanEnd = PELLITH_IS_MAY_END_##goes;      \
        PELLITH_BIND_FIELDS(ip + encoding::kFieldsAt + 2 * kFirst, PELLITH_UNPARENTHESIZED names) \
        PELLITH_BIND_INDEX_##role(kIndexAt)                                      \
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
        runStraightParts<OpCode::name>(s, memory, ip + encoding::kFieldsAt,       \
                                       std::make_index_sequence<kOpParts.count - 1>{}); \
        constexpr OpCode kLast = kOpParts.ops[kOpParts.count - 1];                \
        constexpr int kFirst = kOpParts.firstField[kOpParts.count - 1];           \
        [[maybe_unused]] constexpr uint32_t kIndexAt = encoding::indexAt(OpCode::name); \
        PELLITH_OPS_AGAIN PELLITH_NOTHING() ()(PELLITH_LAST_PART_B, PELLITH_LAST_PART_S, \
                                               PELLITH_IGNORE_ROW, PELLITH_IGNORE_ROW) {} \
        static_assert(opInfo(kLast).hasBody(), "an op's last part has a body");   \
    }                                                                             \
    NEXT(encoding::sizeOf(OpCode::name));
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
#undef PELLITH_BIND_FIELD_5
#undef PELLITH_BIND_FIELD_4
#undef PELLITH_BIND_FIELD_3
#undef PELLITH_BIND_FIELD_2
#undef PELLITH_BIND_FIELD_1
#undef PELLITH_BIND_FIELD_0
#undef PELLITH_BIND_FIELD
#undef PELLITH_BIND_FIELDS
#undef SERVICE_SIGNALS
#undef WRITE_NEWLINES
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

// The regions of native code of one run, and how often the run asked for
// code at each label's entry that has none.
struct Regions {
    const DecodedProgram& program;
    std::string_view text;
    bool limited;
    uint32_t regionOps;
    int asksBeforeCompiling;
    RunReport& report;
    std::vector<native::RegionCodePtr> codes{};
    std::unordered_map<uint32_t, int> asks{};  // -1: its region cannot be compiled

    const native::RegionCode* enteringAt(uint32_t op) const {
        for (const native::RegionCodePtr& code : codes)
            if (native::entersAt(*code, op)) return code.get();
        return nullptr;
    }

    // The code that enters at `op`; with `now`, or once the run has asked
    // there often enough, its region compiled first.
    const native::RegionCode* codeFor(uint32_t op, bool now) {
        if (const native::RegionCode* code = enteringAt(op)) return code;
        int& asked = asks[op];
        if (asked < 0 || (++asked < asksBeforeCompiling && !now)) return nullptr;
        native::RegionCodePtr code = native::compileRegion(
            program, text, chooseRegion(program, op, {regionOps, false}), limited);
        if (!code) {
            asked = -1;
            return nullptr;
        }
        ++report.regionsCompiled;
        codes.push_back(std::move(code));
        return codes.back().get();
    }
};

bool isLabelEntry(const DecodedProgram& program, uint32_t op) {
    return std::find(program.labelEntry.begin(), program.labelEntry.end(), op) !=
           program.labelEntry.end();
}

// The run on Engine::Fastest: the interpreter first; once the program has
// shown it loops, the region of the label's entry it came to in native code,
// the interpreter again where the run leaves it, and native code again at
// the next taken jump that comes to a region's entry (the regions of other
// entries compiled as they show hot).
template <bool kLimited>
RunExit runTiered(const DecodedProgram& program, std::string_view text, MachineState& m,
                  uint64_t jumpsLeft, const RunOptions& options, RunReport& report) {
    uint32_t at = program.start;
    uint64_t countdown = options.jumpsBeforeNative, patience = 1;
    Regions regions{program, text, kLimited, options.regionOps, options.asksBeforeCompiling,
                    report};
    for (bool first = true;; first = false) {
        const Interpreted interpreted =
            execute<kLimited>(program, text, m, jumpsLeft, at, countdown);
        jumpsLeft = interpreted.jumpsLeft;
        at = interpreted.exit.op;
        if (!interpreted.toNative) return interpreted.exit;
        if (first && !native::available()) {
            countdown = 0;  // no native code here: the interpreter to the end
            continue;
        }
        const native::RegionCode* code = regions.codeFor(at, first);
        if (code == nullptr) {
            patience = std::min(2 * patience, kJumpsBeforeNative);
            countdown = patience;
            continue;
        }
        // From region to region while the run leaves one at another's entry.
        for (;;) {
            ++report.nativeRuns;
            const native::NativeStop stop = native::runRegion(*code, m, jumpsLeft, at);
            at = stop.op;
            if (!stop.left) return {stop.op, stop.limitReached};
            ++report.exits;
            if (platform::signalsPending()) platform::serviceSignals();
            // A jump out of the region asks at the entry it came to, as one
            // taken on the interpreter does.
            code =
                !stop.interpret && isLabelEntry(program, at) ? regions.codeFor(at, false) : nullptr;
            if (code == nullptr) break;
        }
        countdown = patience = 1;
    }
}

template <bool kLimited>
bool run(MachineState& m, std::string_view text, uint64_t maxJumps, const RunOptions& options) {
    const DecodedProgram program = decodeProgram(text, m.Pc, m.StringMode, m.CommentMode);
    RunReport ignored;
    RunReport& report = options.report != nullptr ? *options.report : ignored;
    RunExit exit{};
    if (options.engine == Engine::Native) {
        // Every block reached from the start, at once.
        const native::RegionCodePtr code = native::compileRegion(
            program, text, chooseRegion(program, program.start, {UINT32_MAX, true}), kLimited);
        if (!code) throw std::runtime_error("the native tier cannot run this program");
        uint64_t jumpsLeft = maxJumps;
        native::NativeStop stop = native::runRegion(*code, m, jumpsLeft, program.start);
        // The browser's tier leaves an answer to the interpreter, which
        // hands the run back at the next taken jump.
        while (stop.left) {
            const Interpreted interpreted =
                execute<kLimited>(program, text, m, jumpsLeft, stop.op, 1);
            jumpsLeft = interpreted.jumpsLeft;
            stop = {interpreted.exit.op, interpreted.exit.limitReached, false};
            if (!interpreted.toNative) break;
            if (!native::entersAt(*code, stop.op))
                throw std::logic_error("the native code left the whole program");
            stop = native::runRegion(*code, m, jumpsLeft, stop.op);
        }
        exit = {stop.op, stop.limitReached};
    } else if (options.engine == Engine::Interpreter || options.jumpsBeforeNative == 0) {
        exit = execute<kLimited>(program, text, m, maxJumps, program.start, 0).exit;
    } else {
        exit = runTiered<kLimited>(program, text, m, maxJumps, options, report);
    }
    const ExitState state = exitStateAt(program, exit.op);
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
