#include "tests/support/machine_difference.h"

#include <cstddef>

namespace pellith::harness {
namespace {

// Each number after a space. (Appended in turn: " " + std::to_string(n)
// trips a false -Wrestrict of GCC 12 at -O3.)
template <typename... Numbers>
std::string spaced(Numbers... numbers) {
    std::string out;
    ((out += ' ', out += std::to_string(numbers)), ...);
    return out;
}

std::string cellsOf(const interpreter::OperandStack& s) {
    return spaced(s.S0, s.S1, s.S2, s.S3, s.S4, s.S5);
}

}  // namespace

std::string machineDifference(const interpreter::MachineState& expected,
                              const interpreter::MachineState& actual) {
    std::string out;
    const auto differ = [&out](const std::string& what, const std::string& e,
                               const std::string& a) {
        out.append(what).append(": expected").append(e).append(", got").append(a) += '\n';
    };
    if (cellsOf(expected.stack) != cellsOf(actual.stack))
        differ("stack S0..S5", cellsOf(expected.stack), cellsOf(actual.stack));
    if (expected.Pc != actual.Pc) differ("Pc", spaced(expected.Pc), spaced(actual.Pc));
    if (expected.StringMode != actual.StringMode || expected.CommentMode != actual.CommentMode)
        differ("StringMode, CommentMode",
               spaced(int{expected.StringMode}, int{expected.CommentMode}),
               spaced(int{actual.StringMode}, int{actual.CommentMode}));
    for (std::size_t a = 0; a < expected.memory.size(); ++a)
        if (expected.memory[a] != actual.memory[a]) {
            differ("memory cell" + spaced(a), spaced(expected.memory[a]), spaced(actual.memory[a]));
            break;
        }
    return out;
}

}  // namespace pellith::harness
