// The step engine: what each step reports, held jumps, its agreement with the
// fast run loop on every example, and with the units the text reads as.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "console/input_mode.h"
#include "console/input_source.h"
#include "console/output.h"
#include "files/program_file.h"
#include "files/program_text.h"
#include "interpreter/engine/machine.h"
#include "interpreter/engine/run.h"
#include "interpreter/reference/step.h"
#include "interpreter/reference/units.h"
#include "tests/support/console_fixture.h"
#include "tests/support/process_runner.h"

namespace pellith::interpreter {
namespace {

// Redirected output collected in `output`; "?" answers from `answers`, read
// again from their start by each run.
struct RedirectedConsole {
    std::string output;
    // An anonymous file in memory: the answers need no path on disk, and unlike a pipe it can be
    // rewound for a second run. On failure this is -1, and the write in the constructor fails its
    // expectation.
    int answersFd = memfd_create("answers", 0);

    explicit RedirectedConsole(const std::string& answers) {
        EXPECT_EQ(::write(answersFd, answers.data(), answers.size()),
                  static_cast<ssize_t>(answers.size()));
        harness::attachStream(&output);
        console::useInputMode(console::InputMode::Stream);
    }
    ~RedirectedConsole() {
        // Detached in the destructor's body, which runs before the string member is destroyed, so
        // the stream is not left pointing at a dead string.
        harness::attachStream(nullptr);
        ::close(answersFd);
    }
    void readAnswersFromStart() {
        ::lseek(answersFd, 0, SEEK_SET);
        console::setInputStreamFdForTesting(answersFd);
    }
    std::string take() {
        // Flushed first, or bytes still waiting would turn up in the next run's output. The
        // exchange then empties the string in place, so the attached address stays good.
        console::flushOutput();
        return std::exchange(output, {});
    }
};

// Gives a step as one line that the tests compare whole, such as "command ] 6-6 jump a to 1":
// kind, byte, first and last position, then what it stored or where it jumped, then why the run
// ended.
std::string describe(const Step& s) {
    // Indexed by the enumerator's number, so this list and kEnds below must keep the order of
    // UnitKind and StopReason.
    static const char* const kKinds[] = {"none", "command", "label", "string", "comment"};
    std::string d = kKinds[static_cast<int>(s.kind)];
    // A "[" at the very end of the text has no label byte to show: it gives "label 1-1", while
    // "[a" gives "label a 1-2".
    if (s.kind == UnitKind::Command || (s.kind == UnitKind::Label && s.last > s.position))
        d += std::string(" ") + static_cast<char>(s.byte);
    if (s.kind != UnitKind::None)
        d += " " + std::to_string(s.position) + "-" + std::to_string(s.last);
    if (s.stored) d += " [" + std::to_string(s.address) + "]=" + std::to_string(s.value);
    if (s.jumped)
        d += std::string(" jump ") + static_cast<char>(s.label) + " to " + std::to_string(s.target);
    static const char* const kEnds[] = {"", " end of text", " stop", " missing label", " held"};
    d += kEnds[static_cast<int>(s.stop)];
    if (s.stop == StopReason::MissingLabel) d += std::string(" ") + static_cast<char>(s.label);
    return d;
}

std::vector<std::string> steps(const std::string& text) {
    const StepEngine engine = makeStepEngine(text);
    auto m = std::make_unique<MachineState>();
    resetMachine(*m);
    std::vector<std::string> seen;
    // The limit ends programs that never do: "[a#1a]" jumps back with S1 at 1 each time round.
    for (int i = 0; i < 100; ++i) {
        const Step s = step(engine, *m);
        seen.push_back(describe(s));
        if (s.stop != StopReason::None) break;
    }
    return seen;
}

TEST(Step, ReportsEachUnitOnce) {
    RedirectedConsole console("");
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> steps;
    };
    // Positions count from 1 and blanks take one too, so in " #5 A!" the A stands at 5. It pushes
    // address 0 above the 5, and '!' stores S1 at S0: [0]=5.
    const Case cases[] = {
        {"commands, with blanks passed on the way",
         " #5 A!",
         {"command # 2-2", "command 5 3-3", "command A 5-5", "command ! 6-6 [0]=5",
          "none end of text"}},
        {"a string is one step, its line end too",
         "\"a\r\nb\";",
         {"string 1-6", "command ; 7-7", "none end of text"}},
        {"a comment with a string in it is one step",
         "(x\"y)\"z)#",
         {"comment 1-8", "command # 9-9", "none end of text"}},
        {"an open string ends the run with it",
         "#\"ab",
         {"command # 1-1", "string 2-4 end of text"}},
        {"a label passed, a jump taken, a jump not taken",
         "[a#1a]",
         {"label a 1-2", "command # 3-3", "command 1 4-4", "command a 5-5",
          "command ] 6-6 jump a to 1", "command # 3-3", "command 1 4-4", "command a 5-5",
          "command ] 6-6 jump a to 1", "command # 3-3"}},
        {"a jump not taken",
         "#0a][a",
         {"command # 1-1", "command 0 2-2", "command a 3-3", "command ] 4-4", "label a 5-6",
          "none end of text"}},
        {"} and a missing label end the run",
         "#1z]",
         {"command # 1-1", "command 1 2-2", "command z 3-3", "command ] 4-4 missing label z"}},
        {"}", ")}#", {"command } 2-2 stop"}},
        {"a label definition at the very end", "[", {"label 1-1", "none end of text"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> seen = steps(c.text);
        // The looping case yields 100 steps against 10 expected, so just its start is compared. A
        // trace that is too short is not padded and still fails.
        if (seen.size() > c.steps.size()) seen.resize(c.steps.size());
        EXPECT_EQ(seen, c.steps) << c.what;
    }
}

TEST(Step, AHeldJumpChangesNothingAndTheNextStepTakesIt) {
    RedirectedConsole console("");
    // The ']' is byte 6 and its label is at 9 and 10. When the run reaches it the stack holds 'a',
    // 1 and 7 from the top, and a taken jump skips the "#9".
    const std::string text = "#7#1a]#9[a";
    const StepEngine engine = makeStepEngine(text);
    auto m = std::make_unique<MachineState>();
    resetMachine(*m);
    for (int i = 0; i < 5; ++i) step(engine, *m, true);
    const Step held = step(engine, *m, true);
    EXPECT_EQ(held.stop, StopReason::JumpHeld);
    // Pc still names the ']' itself, so the next call reads the same jump again, with its label
    // and condition untouched.
    EXPECT_EQ(m->Pc, 6u);
    EXPECT_EQ(m->stack.S0, 'a');
    EXPECT_EQ(m->stack.S1, 1);
    const Step taken = step(engine, *m, false);
    EXPECT_TRUE(taken.jumped);
    EXPECT_EQ(m->Pc, 11u);  // after the label byte: the end of the text
    // Taking the jump drops the label alone: the condition 1 moves up to S0 and the 7 to S1.
    EXPECT_EQ(m->stack.S0, 1);
    EXPECT_EQ(m->stack.S1, 7);
    EXPECT_EQ(labelEntry(engine, 'a'), 11u);
    // Positions start at 1, which leaves 0 free to say that the label is not defined.
    EXPECT_EQ(labelEntry(engine, 'b'), 0u);
}

// Returns paths without their extension, so that the caller can add ".pel" or ".in". A directory
// that cannot be opened gives an empty list, which the caller must not take for success.
std::vector<std::string> exampleNames() {
    const std::string dir = std::string(PELLITH_SOURCE_DIR) + "/examples";
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = d != nullptr ? readdir(d) : nullptr) {
        const std::string n = e->d_name;
        if (n.ends_with(".pel")) names.push_back(dir + "/" + n.substr(0, n.size() - 4));
    }
    if (d != nullptr) closedir(d);
    return names;
}

std::string loadText(const std::string& path) {
    files::ProgramFile file;
    EXPECT_TRUE(files::openForInput(file, path)) << path;
    return files::loadProgramText(file);
}

TEST(Step, AgreesWithTheRunLoopAtTheEndOfEveryExample) {
    const std::vector<std::string> names = exampleNames();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        const std::string text = loadText(name + ".pel");
        const std::string answersPath = name + ".in";
        RedirectedConsole console(access(answersPath.c_str(), R_OK) == 0
                                      ? harness::readFile(answersPath)
                                      : std::string());
        auto stepped = std::make_unique<MachineState>();
        auto fast = std::make_unique<MachineState>();
        resetMachine(*stepped);
        resetMachine(*fast);

        console.readAnswersFromStart();
        const StepEngine engine = makeStepEngine(text);
        while (step(engine, *stepped).stop == StopReason::None) {
        }
        const std::string steppedOutput = console.take();
        console.readAnswersFromStart();
        runProgram(*fast, text);
        const std::string fastOutput = console.take();

        // Two empty outputs would agree without proving anything.
        EXPECT_FALSE(fastOutput.empty()) << name;
        EXPECT_EQ(steppedOutput, fastOutput) << name;
        const OperandStack &a = stepped->stack, &b = fast->stack;
        EXPECT_EQ((std::array{a.S0, a.S1, a.S2, a.S3, a.S4, a.S5}),
                  (std::array{b.S0, b.S1, b.S2, b.S3, b.S4, b.S5}))
            << name;
        EXPECT_TRUE(stepped->memory == fast->memory) << name;
        EXPECT_EQ(stepped->Pc, fast->Pc) << name;
    }
}

// With no jump, stop or input, a run's steps are the units the text reads as.
TEST(Units, AreTheStepsOfARunWithoutJumps) {
    RedirectedConsole console("");
    std::mt19937 rng(7);
    // ']', '}' and '?' are left out, so nothing jumps, stops or asks. Quotes, parentheses and '['
    // appear twice to come up more often, which makes nested and unclosed units likelier.
    const std::string alphabet = "#1aA+.;\\\"\"(()) [[x\r\n\xff";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1), length(0, 40);
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        for (std::size_t n = length(rng); n > 0; --n) text += alphabet[pick(rng)];
        const StepEngine engine = makeStepEngine(text);
        auto m = std::make_unique<MachineState>();
        resetMachine(*m);
        for (uint64_t pos = 1;;) {
            // nextUnit moves pos past the unit it returns, which is why the loop has no increment.
            const TextUnit u = nextUnit(text, pos);
            const Step s = step(engine, *m);
            ASSERT_EQ(s.kind, u.kind) << text;
            ASSERT_EQ(s.position, u.position) << text;
            ASSERT_EQ(s.last, u.last) << text;
            // The end of the text comes in two forms: with kind None when nothing is left, or with
            // a string or comment that was never closed, which the reader marks as open.
            ASSERT_EQ(s.stop == StopReason::EndOfText && s.kind != UnitKind::None, u.open) << text;
            if (u.kind == UnitKind::None || u.open) break;
        }
        console.take();
    }
}

}  // namespace
}  // namespace pellith::interpreter
