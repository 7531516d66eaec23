/*
 * Puts a used machine back to the values a new MachineState starts with.
 */
#include "interpreter/engine/machine.h"

namespace pellith::interpreter {

void resetMachine(MachineState& m) {
    m.stack = OperandStack{};
    m.memory.fill(0);
    m.Pc = 1;
    m.StringMode = false;
    m.CommentMode = false;
}

}  // namespace pellith::interpreter
