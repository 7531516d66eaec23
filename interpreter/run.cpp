#include "interpreter/run.h"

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
        console::writeText(console::byteText(v));
}

uint16_t inputNumber() {
    console::readPromptedLine("", true, false);
    return console::takeNumberField();
}

struct RunEnd {
    uint32_t op;  // the op at which the run ended
    bool limitReached;
};

// Executes the decoded program. The six cells live in locals; every handler
// is the effect of the bytes its op stands for (see OpCode). With kLimited, a
// jump about to be taken when jumpsLeft is 0 ends the run instead.
template <bool kLimited>
RunEnd execute(const DecodedProgram& program, std::string_view text, MachineState& m,
               uint64_t jumpsLeft) {
    // Each op's handler, set by name so that the table cannot fall out of step
    // with OpCode.
    const void* handlers[kOpCodeCount] = {};
#define PELLITH_HANDLER(op) handlers[static_cast<int>(OpCode::op)] = &&op
#define PELLITH_OPERATOR_HANDLERS(name)         \
    PELLITH_HANDLER(name);                      \
    PELLITH_HANDLER(name##Const);               \
    PELLITH_HANDLER(Fetch##name##Const);        \
    PELLITH_HANDLER(Fetch##name##ConstStoreAt); \
    PELLITH_HANDLER(name##ConstJumpTo);         \
    PELLITH_HANDLER(Fetch##name##ConstJumpTo);
    PELLITH_HANDLER(PushConst);
    PELLITH_HANDLER(Extend);
    PELLITH_HANDLER(Input);
    PELLITH_OPERATORS(PELLITH_OPERATOR_HANDLERS)
    PELLITH_HANDLER(Invert);
    PELLITH_HANDLER(Store);
    PELLITH_HANDLER(StoreAt);
    PELLITH_HANDLER(StoreAtFetchAt);
    PELLITH_HANDLER(Fetch);
    PELLITH_HANDLER(FetchAt);
    PELLITH_HANDLER(Newline);
    PELLITH_HANDLER(WriteNumber);
    PELLITH_HANDLER(WriteChar);
    PELLITH_HANDLER(WriteString);
    PELLITH_HANDLER(Jump);
    PELLITH_HANDLER(JumpTo);
    PELLITH_HANDLER(JumpToMissing);
    PELLITH_HANDLER(Goto);
    PELLITH_HANDLER(Stop);
    PELLITH_HANDLER(EndOfText);
#undef PELLITH_OPERATOR_HANDLERS
#undef PELLITH_HANDLER

    OperandStack s = m.stack;
    uint16_t* const memory = m.memory.data();
    const Op* const ops = program.ops.data();
    const uint32_t* const labelEntry = program.labelEntry.data();
    const Op* ip = ops + program.start;
    bool limitReached = false;

    // clang-format off
#define DISPATCH() goto* handlers[static_cast<uint8_t>(ip->code)]
#define NEXT() do { ++ip; DISPATCH(); } while (0)
// A taken jump: S0 (the label) goes, the condition in S1 becomes the top.
// Every taken jump looks at the signal flag (one load), so that Ctrl+C ends
// an endless loop at once.
#define TAKE_JUMP(target)                                               \
    do {                                                                \
        if constexpr (kLimited) {                                       \
            if (jumpsLeft == 0) {                                       \
                limitReached = true;                                    \
                goto end;                                               \
            }                                                           \
            --jumpsLeft;                                                \
        }                                                               \
        if (platform::signalsPending()) platform::serviceSignals();     \
        dropTop(s);                                                     \
        ip = ops + (target);                                            \
        DISPATCH();                                                     \
    } while (0)

// The effects the fused ops are made of, as the byte rules have them.
#define PUSH_CONST(v) (push(s), s.S0 = (v))
#define FETCH_AT(address) (push(s), s.S0 = memory[address])
#define STORE_AT(address) (push(s), s.S0 = (address), memory[s.S0] = s.S1, dropTwo(s))
#define APPLY(result) (s.S0 = (result), pop(s))
#define JUMP_TO(label, target) PUSH_CONST(label); if (s.S1 != 0) TAKE_JUMP(target); NEXT()

// An operator on S1 (left) and S0 (right), in each of its families.
#define OPERATOR(name, result)                                                                   \
    name:                      APPLY(result); NEXT();                                            \
    name##Const:               PUSH_CONST(ip->first); APPLY(result); NEXT();                     \
    Fetch##name##Const:        FETCH_AT(ip->first); PUSH_CONST(ip->second); APPLY(result);       \
                               NEXT();                                                           \
    Fetch##name##ConstStoreAt: FETCH_AT(ip->first); PUSH_CONST(ip->second); APPLY(result);       \
                               STORE_AT(ip->third); NEXT();                                      \
    name##ConstJumpTo:         PUSH_CONST(ip->first); APPLY(result); JUMP_TO(ip->second, ip->index); \
    Fetch##name##ConstJumpTo:  FETCH_AT(ip->first); PUSH_CONST(ip->second); APPLY(result);       \
                               JUMP_TO(ip->third, ip->index);
    // clang-format on

    DISPATCH();

PushConst:
    PUSH_CONST(ip->first);
    NEXT();
Extend:
    s.S0 = static_cast<uint16_t>(uint32_t{s.S0} * ip->first + ip->second);
    NEXT();
Input:
    push(s);
    s.S0 = inputNumber();
    NEXT();

    OPERATOR(Add, s.S1 + s.S0)
    OPERATOR(Subtract, s.S1 - s.S0)
    OPERATOR(Multiply, uint32_t{s.S1} * s.S0)
    OPERATOR(Divide, divideRounded(s.S1, s.S0))
    OPERATOR(Less, truth(s.S1 < s.S0))
    OPERATOR(Greater, truth(s.S1 > s.S0))
    OPERATOR(Equal, truth(s.S1 == s.S0))
    OPERATOR(And, s.S1 & s.S0)
    OPERATOR(Or, s.S1 | s.S0)

Invert:
    s.S0 = static_cast<uint16_t>(~s.S0);
    NEXT();
Store:
    memory[s.S0] = s.S1;
    dropTwo(s);
    NEXT();
StoreAt:
    STORE_AT(ip->first);
    NEXT();
StoreAtFetchAt:
    STORE_AT(ip->first);
    FETCH_AT(ip->second);
    NEXT();
Fetch:
    s.S0 = memory[s.S0];
    NEXT();
FetchAt:
    FETCH_AT(ip->first);
    NEXT();
Newline:
    console::writeNewline();
    NEXT();
WriteNumber:
    console::writeUnsigned(s.S0);
    dropTop(s);
    NEXT();
WriteChar:
    writeChar(s.S0);
    dropTop(s);
    NEXT();
WriteString : {
    const TextSpan& span = program.strings[ip->index];
    console::writeEachByte(text.substr(span.offset, span.length));
    NEXT();
}
Jump:
    if (s.S1 != 0) {
        const uint32_t target = labelEntry[s.S0 & 0xFF];
        if (target == kNoLabel) goto end;
        TAKE_JUMP(target);
    }
    NEXT();
JumpTo:
    JUMP_TO(ip->first, ip->index);
JumpToMissing:
    PUSH_CONST(ip->first);
    if (s.S1 != 0) goto end;
    NEXT();
Goto:
    ip = ops + ip->index;
    DISPATCH();
Stop:
EndOfText:
end:
    m.stack = s;
    return {static_cast<uint32_t>(ip - ops), limitReached};

#undef OPERATOR
#undef JUMP_TO
#undef APPLY
#undef STORE_AT
#undef FETCH_AT
#undef PUSH_CONST
#undef TAKE_JUMP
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

std::optional<uint64_t> findLabel(std::string_view text, uint8_t label) {
    for (std::size_t p = text.find('['); p != std::string_view::npos && p + 1 < text.size();
         p = text.find('[', p + 1))
        if (static_cast<uint8_t>(text[p + 1]) == label) return p + 1;
    return std::nullopt;
}

}  // namespace pellith::interpreter
