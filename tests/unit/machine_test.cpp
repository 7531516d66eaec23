/*
 * Checks how the stack cells, memory, Pc and mode flags of a MachineState change under its basic
 * operations. The stack tests load or push known values, run the operation and compare all six
 * cells as one array, S0 first. The stack keeps no depth, so a push loses the bottom cell and a
 * drop leaves a repeated value at the bottom. The last test turns to the comparison helper, which
 * must return an empty string for equal states.
 */
#include <gtest/gtest.h>

#include <array>

#include "interpreter/engine/machine.h"
#include "tests/support/machine_difference.h"

namespace pellith::interpreter {
namespace {

using Cells = std::array<uint16_t, 6>;

Cells cells(const MachineState& m) {
    const OperandStack& s = m.stack;
    return {s.S0, s.S1, s.S2, s.S3, s.S4, s.S5};
}

void load(MachineState& m, Cells c) {
    m.stack = {c[0], c[1], c[2], c[3], c[4], c[5]};
}

// The loaded cells are 1 to 6; x and r lie outside that range, so a written value cannot pass for
// a moved one.
constexpr uint16_t a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, x = 99, r = 77;

TEST(MachineState, StackMovesAsTabled) {
    struct Case {
        const char* what;
        void (*op)(MachineState&);
        Cells expected;
    };
    // pop keeps S0 and removes S1, so a result written to S0 beforehand survives it. dropTwo moves
    // the cells up by two and leaves S4 and S5 as they were: 1 2 3 4 5 6 becomes 3 4 5 6 5 6.
    const Case cases[] = {
        {"push", [](MachineState& m) { push(m); }, {a, a, b, c, d, e}},
        {"push then write x", [](MachineState& m) { push(m), m.stack.S0 = x; }, {x, a, b, c, d, e}},
        {"write r then pop", [](MachineState& m) { m.stack.S0 = r, pop(m); }, {r, c, d, e, f, f}},
        {"dropTop", [](MachineState& m) { dropTop(m); }, {b, c, d, e, f, f}},
        {"dropTwo", [](MachineState& m) { dropTwo(m); }, {c, d, e, f, e, f}},
    };
    for (const Case& t : cases) {
        MachineState m;
        load(m, {a, b, c, d, e, f});
        t.op(m);
        EXPECT_EQ(cells(m), t.expected) << t.what;
    }
}

TEST(MachineState, SevenValuesKeepTheLastSix) {
    MachineState m;
    for (uint16_t v = 1; v <= 7; ++v) {
        push(m);
        m.stack.S0 = v;
    }
    EXPECT_EQ(cells(m), (Cells{7, 6, 5, 4, 3, 2}));
}

TEST(MachineState, RepeatedDropsSpreadTheBottomCellUpward) {
    MachineState m;
    load(m, {a, b, c, d, e, f});
    // S5 keeps its value on a drop, so the 6 climbs one cell per round and fills all six after
    // five.
    for (int i = 0; i < 5; ++i) dropTop(m);
    EXPECT_EQ(cells(m), (Cells{f, f, f, f, f, f}));
}

TEST(MachineState, ResetClearsEverything) {
    MachineState m;
    load(m, {a, b, c, d, e, f});
    // The first, an inner and the last cell are set, so a reset that clears only part of the
    // memory shows.
    m.memory[0] = 1;
    m.memory[1024] = 2;
    m.memory[65535] = 3;
    m.Pc = 500;
    m.StringMode = m.CommentMode = true;
    resetMachine(m);
    EXPECT_EQ(cells(m), (Cells{0, 0, 0, 0, 0, 0}));
    for (std::size_t addr = 0; addr < m.memory.size(); ++addr) ASSERT_EQ(m.memory[addr], 0) << addr;
    EXPECT_EQ(m.Pc, 1u);
    EXPECT_FALSE(m.StringMode);
    EXPECT_FALSE(m.CommentMode);
}

// The differential tests' one comparison names each kind of difference, and
// finds none between equal states.
TEST(MachineDifference, NamesWhatDiffers) {
    MachineState expected;
    load(expected, {a, b, c, d, e, f});
    const struct {
        const char* name;
        void (*change)(MachineState&);
        const char* says;
    } cases[] = {
        {"a stack cell", [](MachineState& m) { m.stack.S5 = 7; }, "stack S0..S5"},
        {"Pc", [](MachineState& m) { m.Pc = 2; }, "Pc"},
        {"a flag", [](MachineState& m) { m.CommentMode = true; }, "StringMode, CommentMode"},
        {"the last cell", [](MachineState& m) { m.memory[65535] = 1; }, "memory cell 65535"},
    };
    EXPECT_EQ(harness::machineDifference(expected, expected), "");
    for (const auto& row : cases) {
        MachineState actual = expected;
        row.change(actual);
        EXPECT_TRUE(harness::machineDifference(expected, actual).starts_with(row.says)) << row.name;
    }
}

}  // namespace
}  // namespace pellith::interpreter
