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
// What is compiled is the region of the label's entry the last jump came to
// (interpreter/engine/region.h): its loop, not the whole program.
inline constexpr uint64_t kJumpsBeforeNative = 1024;

// The most ops a region's blocks are chosen among: a loop of that many (a
// program text of some 5 MB) compiles in a tenth of a second or so.
inline constexpr uint32_t kRegionOps = uint32_t{1} << 20;

// Once the run has left native code, the next taken jump asks whether the
// label's entry it came to has code; while the entries it comes to have none,
// it asks after twice as many jumps each time, up to kJumpsBeforeNative. An
// entry asked at this many times has shown it is hot: its region is compiled.
inline constexpr int kAsksBeforeCompiling = 2;

// What a run on Engine::Fastest did between the interpreter and the native
// code, for the tests that take its rarer ways.
struct RunReport {
    int regionsCompiled = 0;
    uint64_t nativeRuns = 0;  // times the run went on in native code
    uint64_t exits = 0;       // times it left native code for the interpreter
};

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
    // On Engine::Fastest, the most ops a region is chosen among, and how
    // many times the run asks for code at an entry before it compiles its
    // region (the first region: at once).
    uint32_t regionOps = kRegionOps;
    int asksBeforeCompiling = kAsksBeforeCompiling;
    // Filled in with what the run did, when given.
    RunReport* report = nullptr;
};

// Runs the text from m.Pc (1 after resetMachine) until it has run past its last
// byte or executed "}"; a jump to a label that no "[" defines ends it too. The
// stack, Pc and the flags are left in m as the run ended.
void runProgram(MachineState& m, std::string_view text);

// The same as `options` say; false when the jump limit ended the run.
bool runProgram(MachineState& m, std::string_view text, const RunOptions& options);

}  // namespace pellith::interpreter
