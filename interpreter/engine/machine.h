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

// The stack moves, written once for every holder of six cells: the machine's
// OperandStack, the run loop's locals (any width) and the native compiler's
// description of the cells. cellOf<i> is the cell Si: the member Si, or S[i]
// where the cells are an array.
template <int kCell, typename Stack>
constexpr auto& cellOf(Stack& s) {
    static_assert(kCell >= 0 && kCell < 6);
    if constexpr (requires { s.S[kCell]; })
        return s.S[kCell];
    else if constexpr (kCell == 0)
        return s.S0;
    else if constexpr (kCell == 1)
        return s.S1;
    else if constexpr (kCell == 2)
        return s.S2;
    else if constexpr (kCell == 3)
        return s.S3;
    else if constexpr (kCell == 4)
        return s.S4;
    else
        return s.S5;
}

// Every cell moves one place down; the old S5 is lost and S0 keeps its value.
template <typename Stack>
constexpr void push(Stack& s) {
    cellOf<5>(s) = cellOf<4>(s);
    cellOf<4>(s) = cellOf<3>(s);
    cellOf<3>(s) = cellOf<2>(s);
    cellOf<2>(s) = cellOf<1>(s);
    cellOf<1>(s) = cellOf<0>(s);
}
// S1 to S4 take the values below them; S0 is untouched and S5 keeps its value.
template <typename Stack>
constexpr void pop(Stack& s) {
    cellOf<1>(s) = cellOf<2>(s);
    cellOf<2>(s) = cellOf<3>(s);
    cellOf<3>(s) = cellOf<4>(s);
    cellOf<4>(s) = cellOf<5>(s);
}
// S0 <- S1, then pop.
template <typename Stack>
constexpr void dropTop(Stack& s) {
    cellOf<0>(s) = cellOf<1>(s);
    pop(s);
}
// The top two go and the rest moves up two places; S4 and S5 keep theirs.
template <typename Stack>
constexpr void dropTwo(Stack& s) {
    cellOf<0>(s) = cellOf<2>(s);
    cellOf<1>(s) = cellOf<3>(s);
    cellOf<2>(s) = cellOf<4>(s);
    cellOf<3>(s) = cellOf<5>(s);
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
