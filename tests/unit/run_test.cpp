#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "console/input_mode.h"
#include "console/input_source.h"
#include "console/output.h"
#include "interpreter/analysis/describe.h"
#include "interpreter/engine/decode.h"
#include "interpreter/engine/machine.h"
#include "interpreter/engine/run.h"
#include "interpreter/reference/step.h"
#include "platform/signals.h"
#include "platform/tty.h"
#include "tests/support/console_fixture.h"
#include "tests/support/machine_difference.h"
#include "tests/support/op_samples.h"

namespace pellith::interpreter {
namespace {

// Output collected as redirected output, answers to "?" read from a file as
// redirected input.
class Console {
  public:
    explicit Console(std::string_view answers = "") : file_(std::tmpfile()) {
        std::fwrite(answers.data(), 1, answers.size(), file_);
        std::fflush(file_);
        harness::attachStream(&output_);
        console::useInputMode(console::InputMode::Stream);
        rewind();
    }
    ~Console() {
        harness::attachStream(nullptr);
        std::fclose(file_);
    }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // The answers are read again from their start.
    void rewind() {
        ::lseek(fileno(file_), 0, SEEK_SET);
        console::setInputStreamFdForTesting(fileno(file_));
    }
    // Everything written since the last call.
    std::string takeOutput() {
        console::flushOutput();
        return std::exchange(output_, {});
    }

  private:
    std::FILE* file_;
    std::string output_;
};

std::unique_ptr<MachineState> freshMachine() {
    auto m = std::make_unique<MachineState>();
    resetMachine(*m);
    return m;
}

struct Result {
    std::string output;
    std::unique_ptr<MachineState> m;
};

// Every engine: runProgram as pellith runs it (the native code where the
// build has it), then each by name, which runs with a jump limit.
std::vector<Engine> engines() {
#ifdef PELLITH_NATIVE
    return {Engine::Fastest, Engine::Interpreter, Engine::Native};
#else
    return {Engine::Fastest, Engine::Interpreter};
#endif
}

std::string nameOf(Engine engine) {
    return engine == Engine::Fastest       ? "runProgram"
           : engine == Engine::Interpreter ? "the interpreter"
                                           : "the native code";
}

Result run(std::string_view program, Engine engine, std::string_view answers = "") {
    Console console(answers);
    Result r{{}, freshMachine()};
    if (engine == Engine::Fastest)
        runProgram(*r.m, program);
    else
        runProgram(*r.m, program, {.engine = engine, .maxJumps = UINT64_MAX});
    r.output = console.takeOutput();
    return r;
}

// The program run from a fresh machine by the byte rules, the reference.
Result runByTheByteRules(std::string_view program) {
    Console console;
    Result r{{}, freshMachine()};
    runByteRules(*r.m, program, UINT64_MAX);
    r.output = console.takeOutput();
    return r;
}

TEST(RunProgram, WritesWhatTheBytesSay) {
    struct Case {
        const char* what;
        std::string program;
        std::string output;
    };
    const Case cases[] = {
        {"addition", "#12#34+.", "46"},
        {"subtraction wraps", "#12#34-.", "65514"},
        {"product keeps the low 16 bits", "#300#300*.", "24464"},
        {"addition wraps", "#65535#1+.", "0"},
        {"digits wrap as they are added", "#70000.", "4464"},
        {"a digit extends a letter's value", "a1.", "971"},
        {"a digit extends a fetched value", "#3A!A@5.", "35"},
        {"a digit extends a sum", "#2#3+4.", "54"},
        {"digits across blanks and a label", "#1 2[x3.", "123"},
        {"7 / 2 rounds up to even", "#7#2/.", "4"},
        {"5 / 2 rounds down to even", "#5#2/.", "2"},
        {"1 / 2 is 0", "#1#2/.", "0"},
        {"3 / 2 is 2", "#3#2/.", "2"},
        {"65535 / 2", "#65535#2/.", "32768"},
        {"not a tie rounds to nearest", "#9#4/.#11#4/.", "23"},
        {"a divisor of 0 gives 0", "#9#0/.", "0"},
        {"below", "#1#2<.#2#1<.", "655350"},
        {"comparisons are unsigned", "#65535#1>.", "65535"},
        {"equal", "#5#5=.#5#6=.", "655350"},
        {"and, or", "#12#10&.#12#10|.", "814"},
        {"invert", "#0^.", "65535"},
        {"store and fetch", "#5A!A@.", "5"},
        {"Z is cell 25", "#7Z!#25@.", "7"},
        {"a store at 65535", "#9#65535!#65535@.#0^@.", "99"},
        {"a line end", "#1.;", "1\r\n"},
        {"a run of line ends", "#1.;;;", "1\r\n\r\n\r\n"},
        {"more line ends than a run holds", std::string(5000, ';'),
         [] {
             std::string lines;
             for (int i = 0; i < 5000; ++i) lines += "\r\n";
             return lines;
         }()},
        {"nine pushes leave the last six", "#1#2#3#4#5#6#7#8#9+++++.", "39"},
        {"the last of many pushes takes digits", "ABCDEFGH12.", "712"},
        {"backslash 65 writes A and drops it", "#7#65\\.", "A7"},
        {"backslash 268 writes byte 12", "#268\\", "\x0c"},
        {"backslash 12 clears: nothing when redirected", "#3#12\\.", "3"},
        {"backslash 256 writes one NUL", "#256\\", std::string(1, '\0')},
        {"a string keeps its parens", "\"a(b)c\"", "a(b)c"},
        {"commands in a string are written", "\"#1.[x]}\"#2.", "#1.[x]}2"},
        {"a string runs over line ends", "\"a\r\nb\"", "a\r\nb"},
        {"an open string runs to the end", "\"ab", "ab"},
        {"a comment is passed over", "(#1.)#2.", "2"},
        {"a comment writes a string it holds", "(x\"cd\"y)#1.", "cd1"},
        {"a paren in a string in a comment", "(\"a)b\"c)#1.", "a)b1"},
        {"comments do not nest", "((#1.)#3.", "3"},
        {"a lone close paren does nothing", ")#4.", "4"},
        {"a label byte is passed over", "[.#5.", "5"},
        {"high bytes and blanks do nothing", "\x80\xff \r\n\t#6.", "6"},
        {"} ends the run", "#1.}#2.", "1"},
        {"Hello", "\"Hello\";}", "Hello\r\n"},
        {"counting to ten", "#1A![aA@.;A@#1+A!A@#11<a]}",
         "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n"},
        {"a countdown", "#3A![aA@.A@#1-A!A@a]", "321"},
        {"the label in a comment wins", "#1b](x[b#2.)[b#3.", "23"},
        {"a jump into a string writes it", "#1c]\"[c\"#4.", "#4."},
        {"a jump into a comment runs it", "#1d](x[d#6.)", "6"},
        {"a jump after the label's last byte", "#1e]#7.[e", ""},
        {"a jump out of a comment into another label's number", "#5b]}[b(x[a#1)2.", "52"},
        {"a label computed at run time", "#1#98]#1.[b#2.", "2"},
        {"the label is S0 mod 256", "#1#354]#1.[b#2.", "2"},
        {"a jump to a missing label ends the run", "#1z]#5.", ""},
        {"a computed jump to a missing label ends the run", "#1#200]#5.", ""},
        {"a jump not taken runs on", "#0z]#5.", "5"},
    };
    for (const Engine engine : engines())
        for (const Case& c : cases)
            EXPECT_EQ(run(c.program, engine).output, c.output)
                << c.what << " on " << nameOf(engine);
}

TEST(RunProgram, NumberInputGoesOnWithoutALineEnd) {
    // Redirected, "?" writes no prompt and the typed line no echo: what comes
    // next goes on right after.
    for (const Engine engine : engines())
        EXPECT_EQ(run("?.\"!\"?#1+.", engine, "12\n41\n").output, "12!42") << nameOf(engine);
}

TEST(RunProgram, LeavesTheStateAsTheRunEnded) {
    struct Case {
        const char* what;
        std::string program;
        uint16_t S0 = 0, S1 = 0, S2 = 0;
        uint64_t Pc = 0;  // 0: the text's length + 1
        bool StringMode = false, CommentMode = false;
    };
    const Case cases[] = {
        {.what = "the counting program ends on the jump not taken",
         .program = "#1A![aA@.;A@#1+A!A@#11<a]}",
         .S0 = 97,
         .S2 = 65535,
         .Pc = 26},
        {.what = "a jump not taken leaves label and condition",
         .program = "#7#0a]}[a",
         .S0 = 97,
         .S2 = 7,
         .Pc = 7},
        {.what = "a taken jump drops the label", .program = "#7#1a]}[a", .S0 = 1, .S1 = 7},
        {.what = "a missing label leaves both, Pc on the ]",
         .program = "#7#1z]#5.",
         .S0 = 122,
         .S1 = 1,
         .S2 = 7,
         .Pc = 6},
        {.what = "} leaves Pc on it", .program = "#4#5}", .S0 = 5, .S1 = 4, .Pc = 5},
        {.what = "an open string", .program = "#3\"ab", .S0 = 3, .StringMode = true},
        {.what = "an open comment", .program = "#3(a\"b\"c", .S0 = 3, .CommentMode = true},
        {.what = "a string open in a comment",
         .program = "(\"",
         .StringMode = true,
         .CommentMode = true},
        {.what = "a label definition at the very end", .program = "#2[", .S0 = 2, .Pc = 5},
    };
    for (const Engine engine : engines()) {
        for (const Case& c : cases) {
            Result r = run(c.program, engine);
            const uint64_t pc = c.Pc == 0 ? c.program.size() + 1 : c.Pc;
            const std::string what = c.what + (" on " + nameOf(engine));
            EXPECT_EQ(r.m->stack.S0, c.S0) << what;
            EXPECT_EQ(r.m->stack.S1, c.S1) << what;
            EXPECT_EQ(r.m->stack.S2, c.S2) << what;
            EXPECT_EQ(r.m->Pc, pc) << what;
            EXPECT_EQ(r.m->StringMode, c.StringMode) << what;
            EXPECT_EQ(r.m->CommentMode, c.CommentMode) << what;
        }
    }
}

TEST(RunProgram, RunsTextsLongerThan65535Bytes) {
    const std::string gap(70000, ' ');
    std::string skipped;
    while (skipped.size() < 70000) skipped += "#9.";
    for (const Engine engine : engines()) {
        // A loop whose body lies past position 65536.
        Result back = run("#3A!" + gap + "[xA@.A@#1-A!A@x]", engine);
        EXPECT_EQ(back.output, "321");
        EXPECT_EQ(back.m->Pc, 4 + gap.size() + 16 + 1);
        // A jump forward over more than 65535 bytes that would write.
        EXPECT_EQ(run("#1y]" + skipped + "[y#5.", engine).output, "5");
    }
}

TEST(FindLabels, FindsTheFirstBracketFollowedByEachLabel) {
    struct Case {
        std::string_view text;
        uint8_t label;
        uint64_t position;  // 0: none
    };
    const Case cases[] = {
        {.text = "a[b[a[a", .label = 'a', .position = 4},
        {.text = "\"[x\"(x)[x", .label = 'x', .position = 2},
        {.text = "[[a", .label = '[', .position = 1},
        {.text = "[[a", .label = 'a', .position = 2},
        {.text = "ab[", .label = 'a', .position = 0},
        {.text = std::string_view("[\0", 2), .label = 0, .position = 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findLabels(c.text)[c.label], c.position) << c.text << " " << int{c.label};
}

// A random program that leans towards commands and the sequences the run
// loop fuses, with strings, comments, labels and jumps among them. Besides the
// pieces written here, the text of every op of the table is one, so that each
// fusion is tried in every kind of company.
std::string randomProgram(std::mt19937& rng, int maxPieces) {
    static const std::vector<std::string> kPieces = [] {
        std::vector<std::string> pieces = {
            "#",  "0",   "1",   "7",  "9",  "A",   "B",   "C",       "Z",     "a",
            "b",  "c",   "?",   "+",  "-",  "*",   "/",   "<",       ">",     "=",
            "&",  "|",   "^",   "!",  "@",  ";",   ".",   "\\",      "}",     "]",
            "\"", "(",   ")",   "[",  "[a", "[b",  "[c",  " ",       "\r\n",  "A@",
            "A!", "#1+", "#1-", "a]", "b]", "#3<", "#0=", "A@#1+A!", "#12\\", "#65535",
            "(",  ")",   "\"",  "[a", "[b", "[c",  "}",   "#1c]",
        };
        for (int c = 0; c < kOpCodeCount; ++c)
            if (auto text = sampleText(static_cast<OpCode>(c))) pieces.push_back(*text);
        return pieces;
    }();
    std::uniform_int_distribution<int> length(0, maxPieces);
    std::uniform_int_distribution<std::size_t> piece(0, kPieces.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255), percent(0, 99);
    std::string text;
    for (int n = length(rng); n > 0; --n) {
        if (percent(rng) < 3)
            text += static_cast<char>(byte(rng));
        else
            text += kPieces[piece(rng)];
    }
    return text;
}

struct StartState {
    uint64_t Pc;
    bool StringMode, CommentMode;
};

// The program and what the decoder made of it, for a failure message.
std::string programAndOps(std::string_view text, const StartState& start) {
    return "program: " + std::string(text) + "\nfrom Pc " + std::to_string(start.Pc) +
           (start.StringMode ? " StringMode" : "") + (start.CommentMode ? " CommentMode" : "") +
           "\n" +
           describe(
               decodeProgramWithPositions(text, start.Pc, start.StringMode, start.CommentMode));
}

// The run as pellith makes it, from the interpreter to the native code, with
// the switch right after the given taken jump, each region chosen among at
// most `regionOps` ops.
RunOptions switchingAfter(uint64_t jumps, uint32_t regionOps = kRegionOps) {
    return {.engine = Engine::Fastest, .jumpsBeforeNative = jumps, .regionOps = regionOps};
}

// The engines of their own, beside the byte rules; and, given a number of
// jumps, the switch from one to the other after them.
std::vector<RunOptions> ownEngines(std::optional<uint64_t> switchAfter = std::nullopt,
                                   uint32_t regionOps = kRegionOps) {
#ifdef PELLITH_NATIVE
    std::vector<RunOptions> ways = {{.engine = Engine::Interpreter}, {.engine = Engine::Native}};
    if (switchAfter) ways.push_back(switchingAfter(*switchAfter, regionOps));
    return ways;
#else
    (void)switchAfter;
    (void)regionOps;
    return {{.engine = Engine::Interpreter}};
#endif
}

std::string nameOf(const RunOptions& way) {
    if (way.engine != Engine::Fastest) return nameOf(way.engine);
    return "runProgram, native after " + std::to_string(way.jumpsBeforeNative) + " jumps" +
           (way.regionOps != kRegionOps
                ? ", regions of at most " + std::to_string(way.regionOps) + " ops"
                : "");
}

// Runs the text from the state `start` by the byte rules, then each of the
// `ways` (an engine, and for Engine::Fastest where it goes on in native code),
// at most maxJumps jumps taken, and expects from each the same output, result,
// stack, Pc, flags and memory. With signalWaiting, every run begins with the
// signal flag up, as when a signal that needs nothing done (a resize) has just
// come: acting on it at the first taken jump must leave the run as it was.
void expectSameAsTheByteRules(Console& console, const MachineState& start, MachineState& expected,
                              MachineState& actual, std::string_view text, bool signalWaiting,
                              uint64_t maxJumps = 50,
                              const std::vector<RunOptions>& ways = ownEngines()) {
    const StartState from{start.Pc, start.StringMode, start.CommentMode};
    const auto runOn = [&](MachineState& m, const auto& runner) {
        m = start;
        console.rewind();
        platform::gSignalsPending = signalWaiting;
        const bool finished = runner(m);
        platform::gSignalsPending = 0;
        return std::pair{finished, console.takeOutput()};
    };
    const auto [expectedFinished, expectedOutput] =
        runOn(expected, [&](MachineState& m) { return runByteRules(m, text, maxJumps); });
    for (RunOptions way : ways) {
        way.maxJumps = maxJumps;
        const auto [actualFinished, actualOutput] =
            runOn(actual, [&](MachineState& m) { return runProgram(m, text, way); });
        const auto context = [&] { return "on " + nameOf(way) + "\n" + programAndOps(text, from); };
        ASSERT_EQ(actualOutput, expectedOutput) << context();
        ASSERT_EQ(actualFinished, expectedFinished) << context();
        ASSERT_EQ(harness::machineDifference(expected, actual), "") << context();
    }
}

// Each of `programs` from a fresh machine, the signal flag down, the answers
// to `?` from `answers`.
template <std::size_t N>
void expectEachSameAsTheByteRules(const std::string (&programs)[N], std::string_view answers = "") {
    Console console(answers);
    auto start = freshMachine();
    auto expected = freshMachine();
    auto actual = freshMachine();
    for (const std::string& text : programs)
        ASSERT_NO_FATAL_FAILURE(
            expectSameAsTheByteRules(console, *start, *expected, *actual, text, false));
}

// Many short programs, and a few long ones with no "}" to end them early, in
// which the decoder puts signal checks among the ops. The switch to native
// code comes after a random number of taken jumps, half the time among the
// first four; half the time the regions are chosen among a few ops only, so
// that the run leaves them for the interpreter, comes back and compiles more.
TEST(RunProgram, AgreesWithTheByteRulesOnRandomPrograms) {
    std::mt19937 rng(20240611);
    std::mt19937 switchRng(7);
    std::uniform_int_distribution<int> cell(0, 65535), percent(0, 99);
    Console console("5\n-3\n&HFF\n70000\n1e3\n2,7\n");
    auto start = freshMachine();
    auto expected = freshMachine();
    auto actual = freshMachine();
    struct Batch {
        int programs, maxPieces;
        bool stops;
    };
    int signalChecks = 0, moreRegions = 0;
    uint64_t exits = 0, reentries = 0;
    for (const Batch batch : {Batch{20000, 60, true}, Batch{24, 40000, false}}) {
        for (int i = 0; i < batch.programs; ++i) {
            std::string text = randomProgram(rng, batch.maxPieces);
            if (!batch.stops) std::erase(text, '}');
            // resetMachine, quicker in a debug build
            std::memset(start->memory.data(), 0, sizeof start->memory);
            start->Pc = 1;
            start->StringMode = start->CommentMode = false;
            OperandStack& s = start->stack;
            s = {uint16_t(cell(rng)), uint16_t(cell(rng) % 3), uint16_t(cell(rng)),
                 uint16_t(cell(rng)), uint16_t(cell(rng)),     uint16_t(cell(rng))};
            for (int a = 0; a < 26; ++a) start->memory[a] = uint16_t(cell(rng) % 4);
            if (percent(rng) < 10 && !text.empty()) {
                // Any state the run may start from, not only the first byte.
                start->Pc = 1 + cell(rng) % text.size();
                start->StringMode = percent(rng) < 50;
                start->CommentMode = percent(rng) < 50;
            }
            const DecodedProgram program =
                decodeProgram(text, start->Pc, start->StringMode, start->CommentMode);
            forEachOp(program, [&](uint32_t op) {
                signalChecks += program.codeAt(op) == OpCode::CheckSignals;
            });
            const uint64_t switchAfter =
                1 + (switchRng() % 2 == 0 ? switchRng() % 4 : switchRng() % 50);
            const uint32_t regionOps =
                switchRng() % 2 == 0 ? kRegionOps : 1 + static_cast<uint32_t>(switchRng() % 6);
            std::vector<RunOptions> ways = ownEngines(switchAfter, regionOps);
            RunReport report;
            for (RunOptions& way : ways) {
                way.report = &report;
                way.asksBeforeCompiling = 1 + static_cast<int>(switchRng() % 2);
            }
            ASSERT_NO_FATAL_FAILURE(expectSameAsTheByteRules(console, *start, *expected, *actual,
                                                             text, percent(rng) < 20, 50, ways));
            exits += report.exits;
            reentries += report.nativeRuns - std::min<uint64_t>(report.nativeRuns, 1);
            moreRegions += report.regionsCompiled > 1;
        }
    }
    EXPECT_GT(signalChecks, 0) << "no program was long enough to have signal checks";
#ifdef PELLITH_NATIVE
    // The runs took every way between the tiers (of some 2000 programs that
    // went on in native code, a few hundred left it, most of those came
    // back, a few dozen compiled a second region).
    EXPECT_GT(exits, 1000u) << "the runs seldom left native code for the interpreter";
    EXPECT_GT(reentries, 1000u) << "the runs seldom went on in native code again";
    EXPECT_GT(moreRegions, 10) << "the runs seldom compiled a second region";
#endif
}

// Programs that take the native code's rarer ways: a computed store or
// fetch reaching a cell kept in a register (also while a stack cell holds the
// value it had), computed jumps with a signal waiting, a block entry reached
// in more states than it has versions, every register in use at once, more
// cells in loops than registers for them, calls out inside loops, a
// comparison's outcome held by several cells. Among the computed addresses,
// those that are a cell plus or less a constant, which the native code takes
// in one access: walking over a kept cell, reaching one through a base that
// stays put, wrapping around 65536 at both ends, across the 1024th cell, a
// cell plus 65527 (less 9) counting down through a kept cell's address and
// below 9, and
// with every register in use; and where a loop's condition rules out a
// wrap-around, until a store, direct or computed, changes the cell. What is
// known of a cell's least value too: from a constant, a branch, a copy of
// another cell, a step down from a cell known to be at least the step, and a
// step up that cannot wrap, each followed by one that can, whose access must
// wrap around to the cells near 0 or 65535. Loops that fill cells with a
// constant, done but for their last round at once: from a stack that
// matters, over kept cells (some rounds at once, the rest one by one), of
// no, one and two rounds, up to the last cell, in a loop whose counter is no
// kept cell, and entered with a jump limit reached within them. The same
// computed fetch twice, which takes the cell once where nothing between can
// change it: with a store at that address, a store into its base, a store
// into the cell by its constant address, an operator or an inversion on the
// value fetched, output, a fetch at the fetched value, and across a branch
// on it into a block that stores. Loops the browser's tier lays out as
// loops, entered in the middle: nested three deep, overlapping, deeper than
// it nests them, one whose middle a jump from the loop around it reaches, and
// computed jumps to the loop's own header, to labels after it and before it
// in the loop.
const std::string kSlowWays[] = {
    "#7#31!#9#32!#1N![aN@#30+@.N@#30+@#1+N@#30+!N@#30+@.;N@#1+N!N@#3<a]",
    "#7#31!#9#32!#1N![aN@#30+@.N@#1+N!N@#29+@.;N@#3<a]",
    "#7#31!#1N![aN@#30+@.#5#31!N@#30+@.;#8#31!N@#1+N!N@#2<a]",
    "#7#31!#1N![aN@#30+@#5N@#30+!N@#30+@..;N@#1+N!N@#2<a]",
    "#7#31!#1N![aN@#30+@#1+N@#30+@..N@#30+@^N@#30+@..N@#30+@#3*N@#30+@..;N@#1+N!N@#2<a]",
    "#7#31!#1N![aN@#30+@#3&N@#30+@..N@#30+@#8|N@#30+@..N@#30+@#2-N@#30+@..;N@#1+N!N@#2<a]",
    "#31#31!#1N![aN@#30+@#65\\N@#30+@.N@#30+@@.N@#30+@.;N@#1+N!N@#2<a]",
    "#4#31!#2#32!#1J![aJ@#30+@#3>b]J@#30+@.;#1c][bJ@#30+@#1+J@#30+!J@#30+@.;#1c][cJ@#1+J!J@#3<a]",
    "#1#2#3#4#5#6#3N![z#7N@#30+!N@#1+N!N@#20<z]+++++.N@.#35@.#49@.#50@.",
    "#9A!#9B!#9Z!#0N![z#5N@!N@#1+N!N@#30<z]A@.B@.N@.Z@.#25@.#29@.#30@.",
    "#4C!#0N![z#5N@#3+!N@#1+N!N@#9<z]A@.B@.C@.D@.#3@.#11@.#12@.",
    "#8N![z#6N@#40+!N@#1+N!N@#9<z]#9N![y#6N@#60+!N@#1+N!N@#9<y]#10N![x#6N@#70+!N@#1+N!N@#9<x]"
    "#48@.#49@.#69@.#70@.#79@.#80@.#81@.N@.",
    "#65000N![z#3N@#500+!N@#1+N!N@#65035<z]#65534@.#65535@.#0@.#1@.",
    "#65500N![z#3N@!N@#1+N!N@#65535<z]#65534@.#65535@.N@.",
    "#2P![a#0N![z#1N@#100+!N@#1+N!N@#20<z]P@#1-P!P@a]#100@.#119@.#120@.",
    "#1000P![z#7P@#10+!P@#1+P!P@#1001<z]#1010@.#1009@.",
    "#0N![z#4N@#900+!N@#1+N!N@#45<z]#900@.#943@.#944@.#945@.",
    "#0N!#0M![z#3M@#10+!M@#1+M!M@#5<z]#9@.#10@.#14@.#15@.",
    "#7#65534!#9#65535!#0I![aI@J!J@#2-@.;I@#1+I!I@#5<a]",
    "#7#98!#4J![aJ@#0>^z]J@#99+@.;J@#1-J!#1a][zJ@#1-J!J@#99+@.}",
    "#5#65533!#6#65534!#7#65535!#3I![aI@#3-@.;I@#1-I!I@#9<a]",
    "#3D!#65533I!#0K![aI@#65533-@.;I@#1+I!K@#1+K!K@#5<a]",
    "#1I![aI@J![bJ@#1-J!J@#1-@.;J@#0>b]#9#65535!I@#1+I!I@#4<a]",
    "#3A![aB@A@#9A@A@-!..B@#1+B!B@#3<a]",
    "#4A![aA@A@-@.A@#1-A!A@a]",
    "#2B![aA@B@+A!B@A@B@--@.B@#1-B!B@a]",
    "#0I![aI@#3+@.;I@#1+I!I@#12<a]",
    "#0I![aI@#5+I@#2+!I@.;I@#1+I!I@#12<a]",
    "#0I![aI@#2-@.;A@B@+.;#9I@#2-!I@#1+I!I@#5<a]",
    "#20I![aI@#65527+@.;I@I@#65527+!I@#1-I!I@#5>a]",
    "#65530X![aX@#5+@.;X@X@#5+!A@#1+A!B@.X@#1+X!X@#65535<a]",
    "#1020P![aP@#4+@.;P@P@#4+!P@#1+P!P@#1030<a]P@#65535+@.",
    "#0P!#0I![a#3P@#9+!J@I@+J!J@.;I@#1+I!I@#5<a]",
    "#4P![aP@#4+@.;P@#4+@#2+P@#4+!I@#9<a]",
    "#1A!#2B!#3C!#4D!#5E!#6F![aA@B@C@D@E@F@#1+@+++++.A@B@C@D@E@F@#1-!+++.G@#1+G!G@#3<a]",
    "#77E!#0I![aI@#60000+@.;I@J!#65535I!I@#5+@.;J@I!I@#1+I!I@#3<a]",
    "#77E!#0I!#0P![aI@J!#65535P@#8+!I@#5+@.;J@I!I@#1+I!I@#3<a]",
    "#0I![aI@#65534+@.;I@#1+I!I@#2>z#1a][zI@#65534+@.}",
    "#77E!#0I!#0K![aK@#3<b]}[bI@.#65535I@#10+!K@#5+@.;I@#1+I!#0K!I@#3<a]",
    "#0A![aA@#1+A!A@#6=z]#1#98A@#1&+][bA@.#1a][cA@.;#1a][z}",
    "#0A![aA@#1+A!A@#11>z]#1A@#97+][b#2#1a][c#3#1a][d#4#1a][e#5#1a][f#6#1a][g#7#1a]"
    "[h#8#1a][i#9#1a][j#10#1a][k#11#1a][l#12#1a][zA@.}",
    "#1A!#2B!#3C!#4D!#5E!#6F![aA@B@C@D@E@F@+*-/|A@&.G@#1+G!G@#3<a]",
    "#1A![aA@#3*B!B@#5+C!C@#7/D!D@E@+E!E@F@|F!F@#2*G!G@H@-H!A@#1+A!A@#9<a]H@.G@.",
    "#7#8#9[aA@.;A@#1+A!A@#5<a]",
    "[a?A@+A!B@#1+B!B@#4<a]A@.",
    "#1[a#0#1#2#3#4A@.A@#1+A!A@#3<a]",
    "#1A!#2B!A@B@<#1#1#1#1#1+++++}",
    "#3A!#2B!A@B@<#0#0#0#0#0+++++^}",
    "#1A!#2B!A@B@<#0#0#0#0#0+++++A@+}",
    "#0I![a#0J![b#0K![cK@#1+K!K@#3<c][dJ@#1+J!J@#3<b][eI@#1+I!I@#3<a]I@.J@.K@.",
    "#0A![aA@#1+A![bB@#1+B!B@#2<a]A@#1+A!A@#9<b]A@.B@.",
    "#0A![a#0B![b#0C![c#0D![d#0E![eE@#1+E!E@#2<e]D@#1+D!D@#2<d]C@#1+C!C@#2<c]B@#1+B!B@#2<b]"
    "A@#1+A!A@#2<a]A@.E@.",
    "#0B![zB@#1+B!#0A!#1c][aA@#1+A![cA@#1+A!A@#5<a]B@#3<z]A@.B@.",
    "#0A![aA@#1+A!A@#20<z]#1A@#3&#97+][bB@#1+B!#1a][cC@#1+C!#1d][dD@#1+D!D@#1&c]#1a]"
    "[zA@.B@.C@.D@.}",
};

TEST(RunProgram, AgreesWithTheByteRulesWhereTheNativeCodeTakesItsSlowWays) {
    Console console("5\n-3\n&HFF\n70000\n");
    auto start = freshMachine();
    auto expected = freshMachine();
    auto actual = freshMachine();
    for (const std::string& text : kSlowWays)
        for (const bool signalWaiting : {false, true})
            ASSERT_NO_FATAL_FAILURE(
                expectSameAsTheByteRules(console, *start, *expected, *actual, text, signalWaiting));
}

// The switch from the interpreter to the native code right after each taken
// jump in turn: of programs whose jumps land in a string, in a comment, in a
// string in a comment (by a computed jump too), between two fields of one
// answer and before the rest of the answers, and right before the whole
// stack is summed, from a stack and memory that all matter; and of the
// programs above that take the native code's slow ways. Each under jump
// limits from the switch on, and with regions of a few ops too, which the
// run leaves and comes back to.
TEST(RunProgram, GoesOnInNativeCodeAfterAnyTakenJump) {
    const std::string programs[] = {
        "#5A!\"ab[scd\"A@.A@#1-A!A@s]+++++.",             // into a string
        "#5A!(x[cy#9.)A@.A@#1-A!A@c]+++++.",              // into a comment
        "#5A!(x\"[dq\"y)A@.A@#1-A!A@d]+++++.",            // into a string in a comment
        "#6A!(\"x[e\"y[fz)A@.;A@#1-A!A@#1&#101+]+++++.",  // computed, into either
        "#0B![a?A@+A!B@#1+B!B@#5<a]A@.+++++.",            // between answers
        "#6A![aA@#1-A!A@#0=b]#1a]}[b+++++.",              // before the sum
    };
#ifndef PELLITH_NATIVE
    GTEST_SKIP() << "a build without the native tier";
#endif
    Console console("2,7\n1,3\n  70000 , &HFF\n5\n");
    auto live = freshMachine();
    for (int c = 0; c < 26; ++c) live->memory[c] = static_cast<uint16_t>(c * 1000);
    live->stack = {11, 13, 17, 19, 23, 29};
    const auto fresh = freshMachine();
    auto expected = freshMachine();
    auto actual = freshMachine();
    // A jump limit that the switch leaves spent, or nearly, or far off.
    const auto atEveryJump = [&](const MachineState& start, const std::string& text) {
        for (const bool signalWaiting : {false, true})
            for (uint64_t jumps = 1; jumps <= 24; ++jumps)
                for (const uint64_t limit : {jumps, jumps + 1, jumps + 2, uint64_t{50}})
                    ASSERT_NO_FATAL_FAILURE(expectSameAsTheByteRules(
                        console, start, *expected, *actual, text, signalWaiting, limit,
                        {switchingAfter(jumps), switchingAfter(jumps, 3)}))
                        << "at most " << limit << " jumps";
    };
    for (const std::string& text : programs) ASSERT_NO_FATAL_FAILURE(atEveryJump(*live, text));
    for (const std::string& text : kSlowWays) ASSERT_NO_FATAL_FAILURE(atEveryJump(*fresh, text));
}

// Every free page within reach of a 32-bit displacement from `near` taken,
// inaccessible, for as long as it lives.
class AddressesTaken {
  public:
    explicit AddressesTaken(const void* near) {
        const intptr_t page = ::sysconf(_SC_PAGESIZE), chunk = intptr_t{1} << 20;
        const intptr_t target = reinterpret_cast<intptr_t>(near), reach = intptr_t{1} << 31;
        for (intptr_t at = std::max(chunk, (target - reach) / chunk * chunk); at < target + reach;
             at += chunk)
            if (!take(at, chunk))
                for (intptr_t p = at; p < at + chunk; p += page) take(p, page);
    }
    ~AddressesTaken() {
        for (const auto& [at, size] : taken_) ::munmap(reinterpret_cast<void*>(at), size);
    }
    AddressesTaken(const AddressesTaken&) = delete;
    AddressesTaken& operator=(const AddressesTaken&) = delete;

  private:
    bool take(intptr_t at, intptr_t size) {
        void* p = ::mmap(reinterpret_cast<void*>(at), size, PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
        if (p == MAP_FAILED) return false;
        if (p != reinterpret_cast<void*>(at)) {
            ::munmap(p, size);
            return false;
        }
        taken_.push_back({at, static_cast<std::size_t>(size)});
        return true;
    }
    std::vector<std::pair<intptr_t, std::size_t>> taken_;
};

// Every loop of native code looks at the signal flag on its way round. Each
// program sounds a tone, which raises the flag in the middle of the run, and
// then loops for ever: by a jump back, by one whose label is computed, and
// only by a chain joining another (to a label in a comment by a jump forward,
// and back from there by the join). The loop must have served the signal
// before the jump limit ends the run. The code reaches the flag by a
// displacement, and by its whole address where no memory near it is free.
TEST(RunProgram, ServesASignalInEveryLoopOfNativeCode) {
#ifndef PELLITH_NATIVE
    GTEST_SKIP() << "a build without the native tier";
#endif
    // The x86-64 code serves the flag at the first loop's entry that sees it
    // up; the browser's tier leaves for the run loop at the 64th look that
    // finds it up (the page keeps it up while output waits to be shown).
#ifdef __EMSCRIPTEN__
    constexpr uint64_t kJumps = 200;
#else
    constexpr uint64_t kJumps = 20;
#endif
    for (const bool far : {false, true}) {
        std::optional<AddressesTaken> taken;
        if (far) taken.emplace(const_cast<const sig_atomic_t*>(&platform::gSignalsPending));
        for (const char* text :
             {"#7\\[a#1a]", "#7\\[a#1#97]", "#97A!#7\\[a#1A@]", "#7\\(x[c)#1c]"}) {
            Console console;
            harness::attachScreen(80, 25, 1, 1, nullptr);
            harness::raiseSignalsAtTones();
            auto m = freshMachine();
            runProgram(*m, text, {.engine = Engine::Native, .maxJumps = kJumps});
            EXPECT_EQ(harness::tones(), 1) << text;
            EXPECT_EQ(platform::gSignalsPending, 0) << text << (far ? ", far from the flag" : "");
            platform::gSignalsPending = 0;
        }
    }
}

// What Pellith writes for xor and for shifts, which the native code turns
// into one instruction each, in loops (so that the cells are in registers),
// and near misses that it must leave as they are.
TEST(RunProgram, AgreesWithTheByteRulesOnTheIdiomsForXorAndShifts) {
    const std::string programs[] = {
        "#27X!#6T![aX@T@|X@T@&^&X!X@.;X@#3*T!N@#1+N!N@#9<a]",
        "#27X!#6T![aX@T@|T@X@&^&.X@#5+X!N@#1+N!N@#9<a]",
        "#27X!#6T!#4Y![aX@T@|X@Y@&^&.X@#5+X!N@#1+N!N@#9<a]",
        "#65535X![aX@X@#511&-#512/.;X@#7*#3+X!N@#1+N!N@#9<a]",
        "#65535X![aX@X@#511&-#256/.;X@X@#1&-#2/.;X@#7*#3+X!N@#1+N!N@#9<a]",
        "#65535X![aX@X@#15&-.;X@Y@#15&-.;X@#0&X@-.;X@#7*#3+X!N@#1+N!N@#9<a]",
        // With the stack full of values in registers and more cells in the
        // loop than registers for them: the idioms' operands fetched into
        // registers of their own.
        "#1A!#2B!#3C!#4D!#5E!#6F!#9P!#12Q![aA@B@+C@D@+E@F@+A@C@+P@Q@|P@Q@&^&++++.;"
        "P@P@#7&-#8/.;A@B@+A!B@C@+B!C@D@+C!D@E@+D!E@F@+E!F@A@+F!N@#1+N!N@#9<a]",
    };
    expectEachSameAsTheByteRules(programs);
}

// Comparisons anded and ored with truth values, and a comparison anded with a
// single bit, which the native code keeps in the flags or makes in one
// instruction; and results stored back into the cell they came from after
// more operators, or made straight into the cell they are stored into, in
// the cell's own register. In loops, so that the cells are in registers.
TEST(RunProgram, AgreesWithTheByteRulesOnTruthsAndCellsChangedInPlace) {
    const std::string programs[] = {
        "[aA@#3>A@#6<&B@+B!A@#1+A!A@#9<a]B@.",
        "[aA@#3>A@#6<|B@+B!A@#2<A@#7>|C@+C!A@#1+A!A@#9<a]B@.;C@.",
        "[aA@#2<A@#3*#10>&^eB@#1+B![eA@#1+A!A@#9<a]B@.",
        "[aA@#2>A@#6<&A@#4=|.A@#1+A!A@#9<a]",
        "[aA@#1&#0=A@#3<^&X!X@.;X@A@#5>&.;A@#3<A@#5>^&.;A@#1+A!A@#9<a]",
        "[aA@#3>#1&B@+B!A@#4<#128&C@+C!A@#2=#32768&D@+D!A@#5>#3&E@+E!A@#1+A!A@#9<a]"
        "B@.;C@.;D@.;E@.",
        "[aB@A@#3>#1&+B!C@A@#4<#1&-C!D@#2A@<#1&+D!E@A@#4=#1&-E!F@#65535A@<#1&+F!"
        "A@#1+A!A@#9<a]B@.;C@.;D@.;E@.;F@.",
        "[aX@#75*#74+X!X@#3-#5*#7|#255&X!X@.;X@X@#3*#1+X!.X@.;A@#1+A!A@#9<a]",
        "#5#100!#7#101![aA@#1&#100+@S!S@.;S@@S!S@.;A@#1+A!A@#9<a]",
        // Results made straight in the register of the cell they are stored
        // into: of operators, a division, a constant fetch, input, a truth
        // anded with a bit, an idiom; and where the cell is an operand or
        // still on the stack, so that its register must not take them.
        "#9#100![aA@B@*C!A@#3/D!#100@E!A@#3<#4&F!A@B@|A@B@&^&G!C@D@E@F@G@++++.;"
        "A@#0=#1&H@+H!A@B@-B!B@A@B@-B!+.;A@#1+A!A@#9<a]H@.",
        "[a?T!T@.;T@#3*#1+T!T@.;N@#1+N!N@#4<a]",
        // Comparisons anded into a jump's condition, and nothing else made
        // on the way to it, which the native code branches on one by one.
        "#7#102!#1#104![aA@#1+A!A@#1>A@#100+@#5<&^b]C@#1+C![bA@#9<a]C@.",
        "#1#3![aA@#1+A!A@#4<A@#2=|A@@#0>&b]C@#1+C![bA@#9<a]C@.",
    };
    expectEachSameAsTheByteRules(programs, "5\n-3\n&HFF\n70000\n");
}

// Computed jumps, which the native code takes through a table of each jump's
// own while it makes them, and then through the one table of every label's
// canonical entry: to a cell plus a constant, to labels that no "[" defines,
// to entries reached in more states than they have versions, and a chain of
// more computed jumps than there are tables of their own, each to the label
// before the next, under jump limits that end the run at each of them.
TEST(RunProgram, AgreesWithTheByteRulesOnComputedJumpsThroughTables) {
    std::string chain = "#0A!";
    for (int k = 0; k < 80; ++k)
        chain += "[" + std::string(1, static_cast<char>(0x80 + k)) + "#1A@#" +
                 std::to_string(0x81 + k) + "+]";
    chain += "[" + std::string(1, static_cast<char>(0x80 + 80)) + "A@.}";
    const std::string programs[] = {
        "#0A![aA@#1+A!#1A@#97+][b#1a][c#1a][e#1a]A@.",
        "[aB@A@#1+A!#1A@#1&#98+][bB@#1+B!#1a][cB@#3+B!#1a]",
        "#3A![a#1A@#97+][b#2A!#1a][c#1A!#7#1a][d#0A!B@#1+B!B@#9<a]B@.}",
        "#103A![a#1A@#3-][b#102A!#1a][c#101A!#7#1a][d#100A!B@#1+B!B@#9<a]B@.}",
        "#65534A![aA@#1+A!#1A@#100+][b#1a][c#1a][d#1a]A@.",
        "#0A![aB@#1+B![bA@#1+A!A@#9<A@#1&#97+]B@.}",  // back to its own label and one before
        // Labels made of a comparison's outcome, which the native code
        // branches on before the computed jump: anded with a bit, as the
        // jump's condition, and of a kept cell whose range it tells.
        "#9X![aX@#75*#74+X!#1X@#32767>#1&S@#2*+#98+][bK@#1+K!#1d][cK@#3+K!#1d]"
        "[dS@#1&S!N@#1+N!N@#60<a]K@.;S@.}",
        "[aN@#1+N!N@#3<N@#1&#98+]B@#1+B!N@#9<a}[bB@#5+B!#1a][cB@#7+B!#1a]",
        "[aI@#1+I!#1I@#20<#1&#98+][bI@#65520+@.;I@#30<a}[cI@#65530+@.;I@#30<a}",
        chain,
    };
    Console console;
    auto start = freshMachine();
    auto expected = freshMachine();
    auto actual = freshMachine();
    for (const std::string& text : programs)
        for (const uint64_t limit : {uint64_t{3}, uint64_t{40}, uint64_t{79}, uint64_t{200}})
            ASSERT_NO_FATAL_FAILURE(
                expectSameAsTheByteRules(console, *start, *expected, *actual, text, false, limit))
                << "at most " << limit << " jumps";
}

// Programs that take more jumps than the interpreter runs before it hands
// the run to the native code, cut short by a limit before that, at it, soon
// after it, and not at all.
TEST(RunProgram, GoesOnInNativeCodeWithTheSameStateAfterManyJumps) {
    const std::string programs[] = {
        "#0A![aA@#1+A!A@#3000<a]A@.}",
        "#7#8#9[aA@.;A@#1+A!A@#1200<a]}",
        "#0A![aA@#1+A!A@#3000=z]#1A@#1&#98+][bB@#1+B!#1a][cC@#3+C!#1a][zA@.B@.C@.}",
        "#2A![a#1A@+A!A@#0=z]#1a][zB@#1+B!B@#3<a]B@.}",
    };
    auto start = freshMachine();
    auto expected = freshMachine();
    auto actual = freshMachine();
    {
        Console console;
        for (const std::string& text : programs)
            for (const uint64_t maxJumps :
                 {uint64_t{1000}, uint64_t{1024}, uint64_t{1100}, UINT64_MAX})
                ASSERT_NO_FATAL_FAILURE(
                    expectSameAsTheByteRules(console, *start, *expected, *actual, text, false,
                                             maxJumps, {switchingAfter(kJumpsBeforeNative)}))
                    << "at most " << maxJumps << " jumps";
    }
    // And runProgram, with no limit at all.
    for (const std::string& text : programs) {
        const Result byRules = runByTheByteRules(text);
        const Result r = run(text, Engine::Fastest);
        EXPECT_EQ(r.output, byRules.output) << text;
        EXPECT_EQ(r.m->stack.S0, byRules.m->stack.S0) << text;
        EXPECT_EQ(r.m->Pc, byRules.m->Pc) << text;
    }
}

// The run between the interpreter and the regions of native code: a loop
// compiled without the code after it, which runs on the interpreter; a
// second loop compiled later; a loop cut short by the region's bound, left
// and entered again at every turn; computed jumps to labels whose code the
// region does not hold, compiled when they show hot; a program far over the
// size that was once compiled whole, of which only the loop is. Each under
// jump limits that end the run in native code, on the interpreter and not at
// all, and expected to take its way.
TEST(RunProgram, GoesBetweenTheInterpreterAndRegionsOfNativeCode) {
#ifndef PELLITH_NATIVE
    GTEST_SKIP() << "a build without the native tier";
#endif
    std::string big;
    for (int i = 0; i < 600000; ++i) big += "#1A!";  // 1.2 million ops
    const std::string states =
        "#0A![aA@#1+A!A@#3000=z]#1A@#3&#98+][bB@#1+B!#1a][cC@#3+C!#1a][dD@#5+D!#1a][e#1a]"
        "[zA@.B@.C@.D@.}";
    struct Case {
        const char* what;
        std::string program;
        uint32_t regionOps;
        int regions;                 // compiled
        uint64_t exits, nativeRuns;  // at least
    };
    const Case cases[] = {
        {"a loop, then the interpreter", "#0A![aA@#1+A!A@#3000<a]A@.#7B!B@.", kRegionOps, 1, 1, 1},
        {"a second loop compiled later", "#0A![aA@#1+A!A@#3000<a]#0B![bB@#1+B!B@#3000<b]A@.B@.",
         kRegionOps, 2, 2, 2},
        {"a loop cut short, left and entered at each turn", "#0A![aB@#1+B!A@#1+A!A@#3000<a]A@.", 1,
         1, 1000, 1000},
        {"computed jumps out of the region, to four states each compiled in turn", states, 3, 5,
         1000, 1000},
        {"a program of 1.2 million ops", big + "#0A![aA@#1+A!A@#3000<a]A@.", kRegionOps, 1, 1, 1},
    };
    Console console;
    auto start = freshMachine();
    auto expected = freshMachine();
    auto actual = freshMachine();
    for (const Case& c : cases) {
        for (const uint64_t limit : {uint64_t{1500}, uint64_t{2999}, uint64_t{4500}, UINT64_MAX}) {
            RunReport report;
            RunOptions way = switchingAfter(kJumpsBeforeNative, c.regionOps);
            way.report = &report;
            ASSERT_NO_FATAL_FAILURE(expectSameAsTheByteRules(console, *start, *expected, *actual,
                                                             c.program, false, limit, {way}))
                << c.what << ", at most " << limit << " jumps";
            if (limit != UINT64_MAX) continue;
            EXPECT_EQ(report.regionsCompiled, c.regions) << c.what;
            EXPECT_GE(report.exits, c.exits) << c.what;
            EXPECT_GE(report.nativeRuns, c.nativeRuns) << c.what;
        }
    }
}

// Each operator on operands of every shape the native code knows (both in
// registers, the right one a constant, the left one a constant, both
// constants) and of values at the edges of the 16 bits.
TEST(RunProgram, ComputesEachOperatorOnEveryShapeOfOperands) {
    const uint16_t values[] = {0,  1,   2,   3,    4,     5,     6,     7,     10,    11,
                               12, 255, 256, 1000, 32767, 32768, 32769, 65533, 65534, 65535};
    for (const char op : std::string_view("+-*/<>=&|")) {
        std::string program;
        for (const uint16_t l : values) {
            for (const uint16_t r : values) {
                const std::string left = "#" + std::to_string(l), right = "#" + std::to_string(r);
                program += left + "A!" + right + "B!A@B@" + op + ".;A@" + right + op + ".;" + left +
                           "B@" + op + ".;" + left + right + op + ".;";
            }
        }
        const std::string expected = runByTheByteRules(program).output;
        for (const Engine engine : engines())
            EXPECT_EQ(run(program, engine).output, expected) << op << " on " << nameOf(engine);
    }
}

// The rounded division of every dividend by divisors of each kind (0, 1,
// powers of two, odd, even), by a divisor in a cell and by a constant one,
// each folded into a checksum that a single wrong quotient changes.
TEST(RunProgram, DividesEveryDividendAsTheByteRulesDo) {
    const uint16_t divisors[] = {0, 1, 2, 3, 4, 6, 7, 10, 11, 255, 256, 1000, 32768, 32769, 65535};
    std::string program;
    int label = 0x80;
    for (const uint16_t d : divisors) {
        for (const std::string& divisor : {std::string("D@"), "#" + std::to_string(d)}) {
            const std::string l(1, static_cast<char>(label)), jump = "#" + std::to_string(label++);
            program += "#" + std::to_string(d) + "D!#0N!#0S![" + l + "S@#3*N@" + divisor +
                       "/+S!N@#1+N!N@" + jump + "]S@.;";
        }
    }
    const std::string expected = runByTheByteRules(program).output;
    for (const Engine engine : engines())
        EXPECT_EQ(run(program, engine).output, expected) << nameOf(engine);
}

}  // namespace
}  // namespace pellith::interpreter
