/*
 * Compares two machine states part by part and adds one line of text for each part found to
 * differ, so that an empty text means no difference. Values are turned to text first, each with a
 * blank before it, and the lines are put together in one place.
 */
#include "tests/support/machine_difference.h"

#include <array>
#include <cstddef>

namespace pellith::harness {
namespace {

// " 12": appended rather than made by " " + to_string, on which gcc 12 at -O3
// warns of an overlapping copy that cannot happen (-Wrestrict).
std::string spaced(unsigned value) {
    std::string out(1, ' ');
    out += std::to_string(value);
    return out;
}

// The six cells become one text such as " 1 2 3 4 5 6", so one comparison covers the stack and a
// difference shows it whole.
std::string cellsOf(const interpreter::OperandStack& s) {
    std::string out;
    for (const uint16_t cell : std::array{s.S0, s.S1, s.S2, s.S3, s.S4, s.S5}) out += spaced(cell);
    return out;
}

}  // namespace

std::string machineDifference(const interpreter::MachineState& expected,
                              const interpreter::MachineState& actual) {
    std::string out;
    // The values bring their own blank: Pc 3 against 4 reads "Pc: expected 3, got 4".
    const auto differ = [&out](const std::string& what, const std::string& e,
                               const std::string& a) {
        out += what + ": expected" + e + ", got" + a + "\n";
    };
    if (cellsOf(expected.stack) != cellsOf(actual.stack))
        differ("stack S0..S5", cellsOf(expected.stack), cellsOf(actual.stack));
    if (expected.Pc != actual.Pc) differ("Pc", spaced(expected.Pc), spaced(actual.Pc));
    if (expected.StringMode != actual.StringMode || expected.CommentMode != actual.CommentMode)
        differ("StringMode, CommentMode",
               spaced(expected.StringMode) + spaced(expected.CommentMode),
               spaced(actual.StringMode) + spaced(actual.CommentMode));
    for (std::size_t a = 0; a < expected.memory.size(); ++a)
        if (expected.memory[a] != actual.memory[a]) {
            differ("memory cell " + std::to_string(a), spaced(expected.memory[a]),
                   spaced(actual.memory[a]));
            // One wrong step can spoil many cells, so the lowest one stands for them.
            break;
        }
    return out;
}

}  // namespace pellith::harness
