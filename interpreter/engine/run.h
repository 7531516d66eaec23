#pragma once
// The instruction set: runs a program text on the machine state.

#include <cstdint>
#include <optional>
#include <string_view>

#include "interpreter/engine/machine.h"

namespace pellith::interpreter {

// What carries out the decoded program. Fastest: its native code where the
// build has the native tier and the system gives executable memory, else the
// interpreter. Native: the native code only; a run it cannot have throws
// std::runtime_error before anything ran.
enum class Engine : uint8_t { Fastest, Interpreter, Native };

// A run on Engine::Fastest goes on in native code after this many taken
// jumps: a program that has taken them has shown that it loops, and one that
// takes fewer (a long straight one among them) never pays for compiling.
inline constexpr uint64_t kJumpsBeforeNative = 1024;

// How a run is carried out. pellith runs with the defaults; the tests and the
// fuzz targets choose the engine, a jump limit and the point of the switch.
struct RunOptions {
    Engine engine = Engine::Fastest;
    // A jump about to be taken after this many taken jumps ends the run
    // before it (Pc on its "]"); none: no limit.
    std::optional<uint64_t> maxJumps = std::nullopt;
    // On Engine::Fastest, the run goes on in native code right after this
    // many taken jumps, at the label's entry the last one came to (from 1; 0:
    // never).
    uint64_t jumpsBeforeNative = kJumpsBeforeNative;
};

// Runs the text from m.Pc (1 after resetMachine) until it has run past its last
// byte or executed "}"; a jump to a label that no "[" defines ends it too. The
// stack, Pc and the flags are left in m as the run ended.
void runProgram(MachineState& m, std::string_view text);

// The same as `options` say; false when the jump limit ended the run.
bool runProgram(MachineState& m, std::string_view text, const RunOptions& options);

}  // namespace pellith::interpreter
