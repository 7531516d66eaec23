/*
 * Runs a program text straight from its bytes, with one table made beforehand: the place of each
 * label. step walks on from m.Pc, keeps string and comment state in m's flags, and hands a command
 * byte to command, which tries twoOperands before most other commands. Pc, the stack and the flags
 * live in MachineState, so a step picks up where the last one ended; runByteRules repeats steps
 * until one reports a stop reason.
 */
#include "interpreter/reference/step.h"

#include <cmath>

#include "console/fields.h"
#include "console/line_input.h"
#include "console/output.h"

namespace pellith::interpreter {
namespace {

uint16_t truth(bool b) {
    return b ? 65535 : 0;
}

// The two-operand commands: the result from S1 (left) and S0 (right), then pop.
bool twoOperands(MachineState& m, uint8_t b) {
    const uint32_t l = m.stack.S1, r = m.stack.S0;
    uint32_t result;
    switch (b) {
        case '+': result = l + r; break;
        case '-': result = l - r; break;
        case '*': result = l * r; break;
        // Exact for 16-bit operands: no quotient that is not a tie lies
        // within a rounding error of one.
        case '/': result = r == 0 ? 0 : static_cast<uint32_t>(std::nearbyint(double(l) / r)); break;
        case '<': result = truth(l < r); break;
        case '>': result = truth(l > r); break;
        case '=': result = truth(l == r); break;
        case '&': result = l & r; break;
        case '|': result = l | r; break;
        // Nothing has been changed yet, so command can go on to its other branches with the same
        // byte.
        default: return false;
    }
    // The 32-bit result wraps to a cell: 3 - 5 gives 4294967294, stored as 65534. The largest
    // product, 65535 * 65535, still fits 32 bits.
    m.stack.S0 = static_cast<uint16_t>(result % 65536);
    pop(m);
    return true;
}

// The command byte b at m.Pc. Leaves Pc on b; a taken jump sets it to the
// label byte, which the caller's step then passes.
void command(const StepEngine& e, MachineState& m, uint8_t b, bool holdJumps, Step& s) {
    OperandStack& st = m.stack;
    if (b >= '0' && b <= '9') {
        // A digit extends the number on top, wrapping at 65536: 6553 followed by 6 gives 0.
        st.S0 = static_cast<uint16_t>((st.S0 * 10u + (b - '0')) % 65536);
    } else if (b == '#' || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) {
        push(m);
        st.S0 = b == '#' ? 0 : b <= 'Z' ? b - 65 : b;
    } else if (b == '?') {
        push(m);
        console::readPromptedLine("", console::AfterPrompt::QuestionMark,
                                  console::AfterLine::Nothing);
        st.S0 = console::takeNumberField();
    } else if (twoOperands(m, b)) {
    } else if (b == '^') {
        st.S0 = static_cast<uint16_t>(65535 - st.S0);
    } else if (b == '!') {
        s.stored = true;
        s.address = st.S0;
        s.value = st.S1;
        m.memory[st.S0] = st.S1;
        dropTwo(m);
    } else if (b == '@') {
        st.S0 = m.memory[st.S0];
    } else if (b == ';') {
        console::writeNewline();
    } else if (b == '.') {
        console::writeUnsigned(st.S0);
        dropTop(m);
    } else if (b == '\\') {
        if (st.S0 == 12)
            console::clearScreen();
        else
            console::writeByte(st.S0);
        dropTop(m);
    } else if (b == '}') {
        s.stop = StopReason::Stop;
    } else if (b == ']' && st.S1 != 0) {
        // Only the low byte names the label, so 321 jumps to the same place as 65. With S1 at 0 no
        // branch runs and both cells stay on the stack.
        const uint8_t label = static_cast<uint8_t>(st.S0 % 256);
        const uint64_t p = e.labelAt[label];
        s.label = label;
        if (p == 0) {
            s.stop = StopReason::MissingLabel;
        } else if (holdJumps) {
            s.stop = StopReason::JumpHeld;
        } else {
            s.jumped = true;
            s.target = p;
            // step adds one more, so execution goes on at p + 2. Only the label is dropped; the
            // condition becomes the new top.
            m.Pc = p + 1;
            dropTop(m);
        }
    }
}

}  // namespace

StepEngine makeStepEngine(std::string_view text) {
    StepEngine e{text, {}};
    // The first "[" followed by each label byte, searched from position 1.
    for (uint64_t p = 1; p < text.size(); ++p) {
        // Index p of the label byte equals the 1-based position of the "[" before it, so 0 is free
        // to mean not found. Quotes and parentheses are not looked at: a "[" inside a string
        // counts too.
        uint64_t& at = e.labelAt[static_cast<uint8_t>(text[p])];
        if (text[p - 1] == '[' && at == 0) at = p;
    }
    return e;
}

uint64_t labelEntry(const StepEngine& engine, uint8_t label) {
    const uint64_t p = engine.labelAt[label];
    return p == 0 ? 0 : p + 2;
}

Step step(const StepEngine& e, MachineState& m, bool holdJumps) {
    const std::string_view text = e.text;
    Step s;
    while (m.Pc <= text.size()) {
        const uint64_t pc = m.Pc;
        const uint8_t b = static_cast<uint8_t>(text[pc - 1]);
        const bool inString = m.StringMode, inComment = m.CommentMode;
        // Quotes are tested before parentheses, so a string inside a comment is still written out
        // and a ")" in it closes nothing.
        if (b == '"' && !m.StringMode) {
            m.StringMode = true;
        } else if (b == '"' && m.StringMode) {
            m.StringMode = false;
        } else if (m.StringMode) {
            console::writeByte(b);
        } else if (b == '(' && !m.CommentMode) {
            m.CommentMode = true;
        } else if (b == ')' && m.CommentMode) {
            m.CommentMode = false;
        } else if (m.CommentMode) {
        } else if (b == '[') {
            s.kind = UnitKind::Label;
            s.position = pc;
            s.last = pc + 1 <= text.size() ? pc + 1 : pc;
            s.byte = pc + 1 <= text.size() ? static_cast<uint8_t>(text[pc]) : 0;
            m.Pc += 2;  // the label byte is passed over unseen
            return s;
        } else if (isCommandByte(b)) {
            s.kind = UnitKind::Command;
            s.position = s.last = pc;
            s.byte = b;
            command(e, m, b, holdJumps, s);
            if (s.stop == StopReason::None) m.Pc += 1;
            return s;
        } else {
            m.Pc += 1;  // a byte that does nothing
            continue;
        }
        // A byte of a string or a comment: the unit is whole once both flags
        // are off again.
        if (s.kind == UnitKind::None) {
            // The flags from before this byte decide: a quote that opens inside a comment belongs
            // to the comment.
            const bool string = inString || (!inComment && b == '"');
            s.kind = string ? UnitKind::String : UnitKind::Comment;
            s.position = pc;
        }
        m.Pc += 1;
        if (!m.StringMode && !m.CommentMode) {
            s.last = pc;
            return s;
        }
    }
    if (s.kind != UnitKind::None) s.last = text.size();
    s.stop = StopReason::EndOfText;
    return s;
}

bool runByteRules(MachineState& m, std::string_view text, uint64_t maxJumps) {
    const StepEngine engine = makeStepEngine(text);
    uint64_t jumpsLeft = maxJumps;
    for (;;) {
        // With maxJumps 2 the third jump is held; holding at 0 also keeps jumpsLeft from wrapping
        // around.
        const Step s = step(engine, m, jumpsLeft == 0);
        if (s.jumped) --jumpsLeft;
        if (s.stop == StopReason::JumpHeld) return false;
        if (s.stop != StopReason::None) return true;
    }
}

}  // namespace pellith::interpreter
