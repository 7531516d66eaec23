/*
 * Interprets a program straight from its text, keeping all progress in the MachineState. The loop
 * in runByteRules deals with strings, comments and label definitions itself and gives other bytes
 * to command, which works on the stack, memory and console and tells whether to go on. Pc counts
 * from 1 and moves on only after a byte is done, so a run stopped by command leaves Pc on that
 * byte.
 */
#include "tests/reference_run.h"

#include <cmath>

#include "console/fields.h"
#include "console/line_input.h"
#include "console/output.h"

namespace pellith::interpreter {
namespace {

enum class Step { Next, End, Limit };

// All 16 bits set for true, so that ^, & and | work on outcomes as logical operators.
uint16_t truth(bool b) {
    return b ? 65535 : 0;
}

// The two-operand commands: the result from S1 (left) and S0 (right), then pop.
bool twoOperands(MachineState& m, uint8_t b) {
    // In 32 bits a difference may wrap: 12 - 34 still gives 65514 once reduced modulo 65536.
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
        // The stack is untouched here, so command can go on to its other cases.
        default: return false;
    }
    m.stack.S0 = static_cast<uint16_t>(result % 65536);
    pop(m);
    return true;
}

// The first "[" followed by the label byte, searched from position 1.
uint64_t labelPosition(std::string_view text, uint8_t label) {
    // Strings and comments are searched too. A "[" as the last byte has no label and is not found.
    for (uint64_t p = 1; p + 1 <= text.size(); ++p)
        if (text[p - 1] == '[' && static_cast<uint8_t>(text[p]) == label) return p;
    return 0;
}

Step command(MachineState& m, std::string_view text, uint8_t b, uint64_t& jumpsLeft) {
    OperandStack& s = m.stack;
    if (b >= '0' && b <= '9') {
        // Extends whatever S0 holds: after "a", which is 97, a "1" makes 971.
        s.S0 = static_cast<uint16_t>((s.S0 * 10u + (b - '0')) % 65536);
    } else if (b == '#' || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) {
        push(m);
        s.S0 = b == '#' ? 0 : b <= 'Z' ? b - 65 : b;
    } else if (b == '?') {
        push(m);
        console::readPromptedLine("", true, false);
        s.S0 = console::takeNumberField();
    } else if (twoOperands(m, b)) {
    } else if (b == '^') {
        s.S0 = static_cast<uint16_t>(65535 - s.S0);
    } else if (b == '!') {
        m.memory[s.S0] = s.S1;
        dropTwo(m);
    } else if (b == '@') {
        s.S0 = m.memory[s.S0];
    } else if (b == ';') {
        console::writeNewline();
    } else if (b == '.') {
        console::writeUnsigned(s.S0);
        dropTop(m);
    } else if (b == '\\') {
        // Compares the whole cell, so 268 is written as byte 12 and clears nothing.
        if (s.S0 == 12)
            console::clearScreen();
        else
            console::writeText(console::byteText(s.S0));
        dropTop(m);
    } else if (b == '}') {
        return Step::End;
    } else if (b == ']' && s.S1 != 0) {
        const uint64_t p = labelPosition(text, static_cast<uint8_t>(s.S0 % 256));
        // Tested before the limit, so a missing label counts as an end even with no jumps left.
        if (p == 0) return Step::End;
        if (jumpsLeft == 0) return Step::Limit;
        --jumpsLeft;
        // On the label byte; the loop's own step then reaches the byte after it. The mode flags
        // stay as they were.
        m.Pc = p + 1;
        dropTop(m);
    }
    return Step::Next;
}

}  // namespace

bool runByteRules(MachineState& m, std::string_view text, uint64_t maxJumps) {
    uint64_t jumpsLeft = maxJumps;
    while (m.Pc <= text.size()) {
        const uint8_t b = static_cast<uint8_t>(text[m.Pc - 1]);
        // Quotes come before comments, so a string inside a comment is still written and its
        // parens are not seen.
        if (b == '"' && !m.StringMode) {
            m.StringMode = true;
        } else if (b == '"' && m.StringMode) {
            m.StringMode = false;
        } else if (m.StringMode) {
            console::writeText(console::byteText(b));
        } else if (b == '(' && !m.CommentMode) {
            m.CommentMode = true;
        } else if (b == ')' && m.CommentMode) {
            m.CommentMode = false;
        } else if (m.CommentMode) {
        } else if (b == '[') {
            // Passes over the label byte as well; after a final "[" Pc ends at the text's length +
            // 2.
            m.Pc += 1;
        } else {
            const Step step = command(m, text, b, jumpsLeft);
            if (step != Step::Next) return step == Step::End;
        }
        m.Pc += 1;
    }
    return true;
}

}  // namespace pellith::interpreter
