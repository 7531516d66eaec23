/*
 * Shifts the operand stack's cells, S0 being the top, and resets a machine to its starting state.
 */
#include "interpreter/machine.h"

namespace pellith::interpreter {

// Copies from the deep end, so each cell is read before it is overwritten; S0 keeps its value.
void push(MachineState& m) {
    OperandStack& s = m.stack;
    s.S5 = s.S4;
    s.S4 = s.S3;
    s.S3 = s.S2;
    s.S2 = s.S1;
    s.S1 = s.S0;
}

void pop(MachineState& m) {
    OperandStack& s = m.stack;
    s.S1 = s.S2;
    s.S2 = s.S3;
    s.S3 = s.S4;
    s.S4 = s.S5;
}

void dropTop(MachineState& m) {
    m.stack.S0 = m.stack.S1;
    pop(m);
}

void dropTwo(MachineState& m) {
    OperandStack& s = m.stack;
    s.S0 = s.S2;
    s.S1 = s.S3;
    s.S2 = s.S4;
    s.S3 = s.S5;
}

void resetMachine(MachineState& m) {
    m.stack = OperandStack{};
    m.memory.fill(0);
    m.Pc = 1;
    m.StringMode = false;
    m.CommentMode = false;
}

}  // namespace pellith::interpreter
