#pragma once
// The data a Pellith program works on: six stack cells, the cell memory, the
// position in the program text and the two mode flags.

#include <array>
#include <cstdint>

namespace pellith::interpreter {

// Six fixed cells, S0 the top. There is no depth: every cell always holds a
// value, and values never travel from the bottom back to the top.
struct OperandStack {
    uint16_t S0 = 0, S1 = 0, S2 = 0, S3 = 0, S4 = 0, S5 = 0;
};

// One cell for every 16-bit address, so that store and fetch need no check.
using CellMemory = std::array<uint16_t, 65536>;

struct MachineState {
    OperandStack stack;
    CellMemory memory{};
    uint64_t Pc = 1;  // 1-based position in the program text; wide, never wraps
    bool StringMode = false;
    bool CommentMode = false;
};

// The stack moves. They act on the stack alone, so that the run loop can
// apply them to cells it keeps in locals (of any width: S0 to S5 by name).

// Every cell moves one place down; the old S5 is lost and S0 keeps its value.
template <typename Stack>
inline void push(Stack& s) {
    s.S5 = s.S4;
    s.S4 = s.S3;
    s.S3 = s.S2;
    s.S2 = s.S1;
    s.S1 = s.S0;
}
// S1 to S4 take the values below them; S0 is untouched and S5 keeps its value.
template <typename Stack>
inline void pop(Stack& s) {
    s.S1 = s.S2;
    s.S2 = s.S3;
    s.S3 = s.S4;
    s.S4 = s.S5;
}
// S0 <- S1, then pop.
template <typename Stack>
inline void dropTop(Stack& s) {
    s.S0 = s.S1;
    pop(s);
}
// The top two go and the rest moves up two places; S4 and S5 keep theirs.
template <typename Stack>
inline void dropTwo(Stack& s) {
    s.S0 = s.S2;
    s.S1 = s.S3;
    s.S2 = s.S4;
    s.S3 = s.S5;
}

inline void push(MachineState& m) {
    push(m.stack);
}
inline void pop(MachineState& m) {
    pop(m.stack);
}
inline void dropTop(MachineState& m) {
    dropTop(m.stack);
}
inline void dropTwo(MachineState& m) {
    dropTwo(m.stack);
}

// All cells and memory 0, both flags off, Pc 1.
void resetMachine(MachineState& m);

}  // namespace pellith::interpreter
