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
        console::writeText(console::byteText(v));
}

uint16_t inputNumber() {
    console::readPromptedLine("", true, false);
    return console::takeNumberField();
}

// How often a taken jump looks for an interrupt (Ctrl+C) that has arrived: an
// endless loop takes jumps, and the look is a call, too dear for every one.
constexpr uint32_t kJumpsPerSignalCheck = 1024;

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
    static const void* const kHandlers[] = {
        &&PushConst,
        &&Extend,
        &&Input,
#define PELLITH_HANDLER(name) &&name,
        PELLITH_OPERATORS(PELLITH_HANDLER)
#undef PELLITH_HANDLER
#define PELLITH_HANDLER(name) &&name##Const,
        PELLITH_OPERATORS(PELLITH_HANDLER)
#undef PELLITH_HANDLER
#define PELLITH_HANDLER(name) &&Fetch##name##Const,
        PELLITH_OPERATORS(PELLITH_HANDLER)
#undef PELLITH_HANDLER
#define PELLITH_HANDLER(name) &&name##ConstJumpTo,
        PELLITH_OPERATORS(PELLITH_HANDLER)
#undef PELLITH_HANDLER
        &&Invert,
        &&Store,
        &&StoreAt,
        &&StoreAtFetchAt,
        &&Fetch,
        &&FetchAt,
        &&Newline,
        &&WriteNumber,
        &&WriteChar,
        &&WriteString,
        &&Jump,
        &&JumpTo,
        &&JumpToMissing,
        &&Goto,
        &&Stop,
        &&EndOfText,
    };
    static_assert(std::size(kHandlers) == kOpCodeCount);

    OperandStack s = m.stack;
    uint16_t* const memory = m.memory.data();
    const Op* const ops = program.ops.data();
    const uint32_t* const labelEntry = program.labelEntry.data();
    const Op* ip = ops + program.start;
    bool limitReached = false;
    uint32_t jumpsUntilSignalCheck = kJumpsPerSignalCheck;

#define DISPATCH() goto* kHandlers[static_cast<uint8_t>(ip->code)]
#define NEXT()   \
    do {         \
        ++ip;    \
        DISPATCH(); \
    } while (0)
// A taken jump: S0 (the label) goes, the condition in S1 becomes the top.
#define TAKE_JUMP(target)                                       \
    do {                                                        \
        if constexpr (kLimited) {                               \
            if (jumpsLeft == 0) {                               \
                limitReached = true;                            \
                goto end;                                       \
            }                                                   \
            --jumpsLeft;                                        \
        }                                                       \
        if (--jumpsUntilSignalCheck == 0) {                     \
            jumpsUntilSignalCheck = kJumpsPerSignalCheck;       \
            if (platform::signalsPending()) platform::serviceSignals(); \
        }                                                       \
        dropTop(s);                                             \
        ip = ops + (target);                                    \
        DISPATCH();                                             \
    } while (0)
// An operator on S1 (left) and S0 (right), in its four families.
#define OPERATOR(name, result)   \
    name:                        \
    s.S0 = (result);             \
    pop(s);                      \
    NEXT();                      \
    name##Const:                 \
    push(s);                     \
    s.S0 = ip->value;            \
    s.S0 = (result);             \
    pop(s);                      \
    NEXT();                      \
    Fetch##name##Const:          \
    push(s);                     \
    s.S0 = memory[ip->value];    \
    push(s);                     \
    s.S0 = static_cast<uint16_t>(ip->arg); \
    s.S0 = (result);             \
    pop(s);                      \
    NEXT();                      \
    name##ConstJumpTo:           \
    push(s);                     \
    s.S0 = ip->value;            \
    s.S0 = (result);             \
    pop(s);                      \
    push(s);                     \
    s.S0 = ip->label;            \
    if (s.S1 != 0) TAKE_JUMP(ip->arg); \
    NEXT();

    DISPATCH();

PushConst:
    push(s);
    s.S0 = ip->value;
    NEXT();
Extend:
    s.S0 = static_cast<uint16_t>(uint32_t{s.S0} * ip->value + ip->arg);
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
    push(s);
    s.S0 = ip->value;
    memory[s.S0] = s.S1;
    dropTwo(s);
    NEXT();
StoreAtFetchAt:
    push(s);
    s.S0 = ip->value;
    memory[s.S0] = s.S1;
    dropTwo(s);
    push(s);
    s.S0 = memory[ip->arg];
    NEXT();
Fetch:
    s.S0 = memory[s.S0];
    NEXT();
FetchAt:
    push(s);
    s.S0 = memory[ip->value];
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
WriteString: {
    const TextSpan& span = program.strings[ip->arg];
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
    push(s);
    s.S0 = ip->value;
    if (s.S1 != 0) TAKE_JUMP(ip->arg);
    NEXT();
JumpToMissing:
    push(s);
    s.S0 = ip->value;
    if (s.S1 != 0) goto end;
    NEXT();
Goto:
    ip = ops + ip->arg;
    DISPATCH();
Stop:
EndOfText:
end:
    m.stack = s;
    return {static_cast<uint32_t>(ip - ops), limitReached};

#undef OPERATOR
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
