// The native tier's compile time beside the decoding before it, in ms, best
// of 3. The whole program, as the tier once compiled it, for program texts of
// a few shapes:
//   code      ordinary code with strings, comments, a label and jumps
//   loops     a thousand labels, each a loop of arithmetic on cells
//   straight  one long run of arithmetic on cells, no jump
// and the region the run compiles for a hot label's entry, its loop (the
// choice of its blocks and their compiling), in texts of the same size:
//   small loop  a loop of 300 bytes or so before all the straight code
//   1 MB loop   a loop of 1 MB of code, the straight code after it
// and, with 50 MB or more, the whole run of such a text: its straight code
// once, then a counter loop of 600 million steps at its end, on the
// interpreter and on the fastest engine, which compiles the loop's region
// and runs it in native code; the time a step leaves out that of the same
// text without the loop (its decoding and its straight code).
// Usage: bench_native_compile [megabytes]   (the size of every text; 1 unless
// given; the whole programs only up to 10)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "interpreter/engine/decode.h"
#include "interpreter/engine/native/compile.h"
#include "interpreter/engine/region.h"
#include "interpreter/engine/run.h"

namespace {

using namespace pellith::interpreter;

std::string repeated(const std::string& head, const std::string& line, std::size_t size) {
    std::string text = head;
    while (text.size() < size) text += line;
    return text;
}

std::string loops(std::size_t size) {
    std::string text;
    for (int n = 0; text.size() < size; ++n) {
        const char label = static_cast<char>(n % 256);
        text += std::string("#0I![") + label + "I@#3*J@+J!K@J@&K!I@#1+I!I@#100<#" +
                std::to_string(static_cast<unsigned char>(label)) + "]\r\n";
    }
    return text;
}

const std::string kStraight = "A@#1+A!B@#3*B!C@A@B@+-C!#12#34#56++D!\r\n";

// A loop of `body` bytes of straight code or so on label l, counted down in
// cell Y, then straight code up to `size`.
std::string loopBefore(std::size_t body, std::size_t size) {
    const std::string loop = repeated("#9Y![l", kStraight, body) + "Y@#1-Y!Y@l]\r\n";
    return repeated(loop, kStraight, size);
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::size_t opsOf(const DecodedProgram& program) {
    std::size_t ops = 0;
    forEachOp(program, [&](uint32_t) { ++ops; });
    return ops;
}

// The decoding, and the compiling of the region of `entry` (the start: the
// whole program).
void measure(const char* name, const std::string& text, char entry) {
    double decodeBest = 1e9, compileBest = 1e9;
    std::size_t ops = 0, regionOps = 0, codeBytes = 0;
    for (int run = 0; run < 3; ++run) {
        auto start = std::chrono::steady_clock::now();
        const DecodedProgram program = decodeProgram(text, 1, false, false);
        decodeBest = std::min(decodeBest, seconds(start));
        start = std::chrono::steady_clock::now();
        const Region region =
            entry == 0 ? chooseRegion(program, program.start, {UINT32_MAX, true})
                       : chooseRegion(program, program.labelEntry[static_cast<uint8_t>(entry)],
                                      {kRegionOps, false});
        const auto native = native::translateRegion(program, text, region, false);
        compileBest = std::min(compileBest, seconds(start));
        if (!native) {
            std::printf("%-10s no native code\n", name);
            return;
        }
        ops = opsOf(program);
        regionOps = 0;
        for (const RegionBlock& b : region.blocks)
            for (uint32_t op = b.first; op < b.end; op = program.next(op)) ++regionOps;
        codeBytes = native->code.size;
    }
    std::printf(
        "%-10s %6.1f MB %8zu ops  decode %7.1f ms  compile %8zu ops %7.1f ms  code %8.1f KB\n",
        name, text.size() / 1e6, ops, decodeBest * 1e3, regionOps, compileBest * 1e3,
        codeBytes / 1e3);
}

// The straight code up to `size`, then the counter loop and its end.
const char kCounterLoop[] = "#0B![o#0A![iA@#1+A!A@#60000<i]B@#1+B!B@#10000<o]}";

double runSeconds(const std::string& text, Engine engine, RunReport& report) {
    auto m = std::make_unique<MachineState>();
    resetMachine(*m);
    RunOptions options;
    options.engine = engine;
    options.report = &report;
    const auto start = std::chrono::steady_clock::now();
    runProgram(*m, text, options);
    return seconds(start);
}

void measureRun(std::size_t size) {
    const std::string straight = repeated("", kStraight, size);
    const std::string text = straight + kCounterLoop;
    const std::size_t ops = opsOf(decodeProgram(text, 1, false, false));
    const double steps = 600e6;
    for (const Engine engine : {Engine::Interpreter, Engine::Fastest}) {
        double run = 1e9, without = 1e9;
        RunReport report, ignored;
        for (int round = 0; round < 3; ++round) {
            without = std::min(without, runSeconds(straight + "}", engine, ignored));
            report = {};
            run = std::min(run, runSeconds(text, engine, report));
        }
        std::printf(
            "hot loop   %6.1f MB %8zu ops  %-11s run %5.2f s (%5.2f s without the loop)  "
            "%5.2f ns a step  %d regions compiled, %llu exits\n",
            text.size() / 1e6, ops, engine == Engine::Interpreter ? "interpreter" : "fastest", run,
            without, (run - without) * 1e9 / steps, report.regionsCompiled,
            static_cast<unsigned long long>(report.exits));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1;
    const std::size_t size = megabytes * 1000 * 1000;
    if (megabytes <= 10) {
        measure("code",
                repeated("#0A![a", "A@#1+A!A@#9<a]B@.;\"text\"(a note)#12345C!C@#3*.\r\n", size),
                0);
        measure("loops", loops(size), 0);
        measure("straight", repeated("", kStraight, size), 0);
    }
    measure("small loop", loopBefore(300, size), 'l');
    if (size > 1000 * 1000) measure("1 MB loop", loopBefore(1000 * 1000, size), 'l');
    if (megabytes >= 50) measureRun(size);
    return 0;
}
