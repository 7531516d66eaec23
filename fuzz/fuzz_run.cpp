// The instruction set on an arbitrary program with arbitrary answers to "?":
// no crash, no undefined behaviour, and from the interpreter, from the native
// code (where the build has it) and from a run that begins on the interpreter
// and goes on in native code after a chosen taken jump, the same output,
// stack, memory, Pc and flags as the byte rules run one byte at a time.
//
// Input: the low seven bits of byte 0 are the length n of the answers; byte 1
// chooses the taken jump after which the switching run goes on in native code
// (1 + byte 1 modulo kMaxJumps: wherever that jump lands, in a string, a
// comment, with part of an answer still unread) and, by its top two bits,
// how its regions are chosen (kRegionWays: regions of a few ops, which the
// run leaves and comes back to, the later ones compiled at once or when
// asked twice); bytes 2 to n + 1 are the
// answers (the standard input stream "?" reads from), the rest the program
// text. With the high bit of byte 0, every run begins with the signal flag up,
// as when a signal that needs nothing done has just come. At most kMaxJumps
// jumps are taken.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "console/input_mode.h"
#include "console/input_source.h"
#include "console/output.h"
#include "fuzz/fuzz_support.h"
#include "interpreter/analysis/describe.h"
#include "interpreter/engine/decode.h"
#include "interpreter/engine/machine.h"
#include "interpreter/engine/run.h"
#include "interpreter/reference/step.h"
#include "platform/signals.h"
#include "tests/support/console_fixture.h"
#include "tests/support/machine_difference.h"

using namespace pellith;
using namespace pellith::interpreter;
using pellith::fuzz::check;

namespace {

constexpr uint64_t kMaxJumps = 64;
struct RegionWay {
    uint32_t regionOps;
    int asksBeforeCompiling;
};
constexpr RegionWay kRegionWays[] = {
    {kRegionOps, kAsksBeforeCompiling}, {1, 1}, {3, kAsksBeforeCompiling}, {8, 1}};
#ifdef PELLITH_NATIVE
constexpr Engine kEngines[] = {Engine::Interpreter, Engine::Native, Engine::Fastest};
#else
constexpr Engine kEngines[] = {Engine::Interpreter};
#endif

const char* nameOf(Engine engine) {
    return engine == Engine::Native        ? "the native code"
           : engine == Engine::Interpreter ? "the interpreter"
                                           : "the switch to native code";
}

// The answers are read from the memory file, from its start.
void readAnswersFromStart(int fd) {
    check(::lseek(fd, 0, SEEK_SET) == 0);
    console::setInputStreamFdForTesting(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t n = std::min<std::size_t>(data[0] & 0x7F, size - 2);
    const bool signalWaiting = (data[0] & 0x80) != 0;
    const uint64_t switchAfter = 1 + data[1] % kMaxJumps;
    const RegionWay regions = kRegionWays[data[1] / 64];
    const std::string_view answers(reinterpret_cast<const char*>(data) + 2, n);
    const std::string_view text(reinterpret_cast<const char*>(data) + 2 + n, size - 2 - n);

    static std::string output;
    static auto expected = std::make_unique<MachineState>();
    static auto actual = std::make_unique<MachineState>();
    harness::attachStream(&output);
    console::useInputMode(console::InputMode::Stream);
    const int answersFd = fuzz::memoryFileHolding(answers);

    resetMachine(*expected);
    readAnswersFromStart(answersFd);
    platform::gSignalsPending = signalWaiting;
    const bool expectedFinished = runByteRules(*expected, text, kMaxJumps);
    console::flushOutput();
    const std::string expectedOutput = std::exchange(output, {});

    for (const Engine engine : kEngines) {
        resetMachine(*actual);
        readAnswersFromStart(answersFd);
        platform::gSignalsPending = signalWaiting;
        const bool actualFinished =
            runProgram(*actual, text,
                       {.engine = engine,
                        .maxJumps = kMaxJumps,
                        .jumpsBeforeNative = switchAfter,
                        .regionOps = regions.regionOps,
                        .asksBeforeCompiling = regions.asksBeforeCompiling});
        console::flushOutput();
        const std::string difference = harness::machineDifference(*expected, *actual);
        if (output != expectedOutput || actualFinished != expectedFinished || !difference.empty()) {
            std::fprintf(stderr, "%s", nameOf(engine));
            if (engine == Engine::Fastest)
                std::fprintf(stderr, " after %llu jumps, regions of at most %u ops",
                             static_cast<unsigned long long>(switchAfter), regions.regionOps);
            std::fprintf(stderr, " and the byte rules differ:\n%sthe decoded program:\n%s",
                         difference.c_str(),
                         describe(decodeProgramWithPositions(text, 1, false, false)).c_str());
            std::abort();
        }
        output.clear();
    }
    platform::gSignalsPending = 0;
    return 0;
}
