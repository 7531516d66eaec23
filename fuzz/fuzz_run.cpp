// The instruction set on an arbitrary program with arbitrary answers to "?":
// no crash, no undefined behaviour, and the same output, stack, memory, Pc
// and flags as the byte rules run one byte at a time.
//
// Input: byte 0 is the length n of the answers, bytes 1 to n the answers (the
// standard input stream "?" reads from), the rest the program text. At most
// kMaxJumps jumps are taken.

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
#include "interpreter/decode.h"
#include "interpreter/describe.h"
#include "interpreter/machine.h"
#include "interpreter/run.h"
#include "interpreter/step.h"
#include "tests/console_fixture.h"

using namespace pellith;
using namespace pellith::interpreter;
using pellith::fuzz::check;

namespace {

constexpr uint64_t kMaxJumps = 64;

// The answers are read from the memory file, from its start.
void readAnswersFromStart(int fd) {
    check(::lseek(fd, 0, SEEK_SET) == 0);
    console::setInputStreamFdForTesting(fd);
}

bool sameState(const MachineState& a, const MachineState& b) {
    const OperandStack &x = a.stack, &y = b.stack;
    return x.S0 == y.S0 && x.S1 == y.S1 && x.S2 == y.S2 && x.S3 == y.S3 && x.S4 == y.S4 &&
           x.S5 == y.S5 && a.Pc == b.Pc && a.StringMode == b.StringMode &&
           a.CommentMode == b.CommentMode && a.memory == b.memory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t n = std::min<std::size_t>(data[0], size - 1);
    const std::string_view answers(reinterpret_cast<const char*>(data) + 1, n);
    const std::string_view text(reinterpret_cast<const char*>(data) + 1 + n, size - 1 - n);

    static std::string output;
    static auto expected = std::make_unique<MachineState>();
    static auto actual = std::make_unique<MachineState>();
    harness::attachStream(&output);
    console::useInputMode(console::InputMode::Stream);
    const int answersFd = fuzz::memoryFileHolding(answers);

    resetMachine(*expected);
    readAnswersFromStart(answersFd);
    const bool expectedFinished = runByteRules(*expected, text, kMaxJumps);
    console::flushOutput();
    const std::string expectedOutput = std::exchange(output, {});

    resetMachine(*actual);
    readAnswersFromStart(answersFd);
    const bool actualFinished = runProgramWithJumpLimit(*actual, text, kMaxJumps);
    console::flushOutput();

    if (output != expectedOutput || actualFinished != expectedFinished ||
        !sameState(*actual, *expected)) {
        std::fprintf(stderr, "the run and the byte rules differ; the decoded program:\n%s",
                     describe(decodeProgramWithPositions(text, 1, false, false)).c_str());
        std::abort();
    }
    output.clear();
    return 0;
}
