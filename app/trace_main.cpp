// pellith-trace: runs a Pellith program as pellith runs it with redirected
// input and writes what every step did, or how often each line ran.
#include <getopt.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>

#include "app/tool_support.h"
#include "console/input_mode.h"
#include "console/output.h"
#include "interpreter/analysis/source_lines.h"
#include "interpreter/analysis/trace.h"
#include "interpreter/engine/machine.h"
#include "interpreter/reference/step.h"
#include "interpreter/reference/units.h"
#include "platform/files.h"

namespace {

using namespace pellith;

constexpr const char* kTool = "pellith-trace";
constexpr const char* kUsage = "Usage: pellith-trace [OPTION]... FILE";
constexpr const char* kHelp =
    "Runs the Pellith program FILE as pellith runs it with redirected input: the answers\n"
    "to its number questions come from standard input, its output goes to standard\n"
    "output. Writes a trace to standard error: one line per step (a command, a label\n"
    "passed, a string or a comment) with its line and column and the stack after it.\n"
    "\n"
    "  -o, --output=FILE  write the trace to FILE instead\n"
    "      --steps=N      stop after N steps (10000000 unless given)\n"
    "      --from=LABEL   trace only from the first time the entry of LABEL is\n"
    "                     reached; LABEL is one byte, or #N for the byte N\n"
    "      --profile      no trace: at the end, how often each line ran\n"
    "      --help         show this help and exit\n"
    "      --version      show the version and exit\n";

constexpr uint64_t kDefaultSteps = 10'000'000;

volatile sig_atomic_t gInterrupted = 0;

void onInterrupt() {
    gInterrupted = 1;
}

struct Options {
    std::string outputPath;
    uint64_t steps = kDefaultSteps;
    bool from = false;
    uint8_t fromLabel = 0;
    bool profile = false;
    std::string programPath;
};

bool parseCount(const char* s, uint64_t& n) {
    if (*s < '0' || *s > '9') return false;
    errno = 0;
    char* end = nullptr;
    n = std::strtoull(s, &end, 10);
    return errno == 0 && *end == '\0';
}

bool parseLabel(std::string_view s, uint8_t& label) {
    if (s.size() == 1) {
        label = static_cast<uint8_t>(s[0]);
        return true;
    }
    uint64_t n = 0;
    if (s.size() < 2 || s[0] != '#' || !parseCount(std::string(s.substr(1)).c_str(), n) || n > 255)
        return false;
    label = static_cast<uint8_t>(n);
    return true;
}

// Parses the command line; returns -1 to go on, else the exit status.
int parseOptions(int argc, char** argv, Options& o) {
    static const option kOptions[] = {
        {"output", required_argument, nullptr, 'o'},
        {"steps", required_argument, nullptr, 's'},
        {"from", required_argument, nullptr, 'f'},
        {"profile", no_argument, nullptr, 'p'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'v'},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    for (int code; (code = getopt_long(argc, argv, ":o:", kOptions, nullptr)) != -1;) {
        switch (code) {
            case 'o': o.outputPath = optarg; break;
            case 's':
                if (!parseCount(optarg, o.steps) || o.steps == 0)
                    return tools::usageError(kTool, "--steps takes a number of steps, 1 or more",
                                             kUsage);
                break;
            case 'f':
                o.from = true;
                if (!parseLabel(optarg, o.fromLabel))
                    return tools::usageError(kTool, "--from takes one byte, or #N for the byte N",
                                             kUsage);
                break;
            case 'p': o.profile = true; break;
            default: return tools::answerOption(code, argv, kTool, kUsage, kHelp);
        }
    }
    if (optind == argc) return tools::usageError(kTool, "no program file given", kUsage);
    if (optind + 1 < argc) return tools::usageError(kTool, "one program file at a time", kUsage);
    o.programPath = argv[optind];
    return -1;
}

// The program's bytes, for standard output. A terminal gets its control
// bytes, but for tab, CR and LF, shown as <xx>, so that no program can send
// it escape sequences.
void passOutput(std::string& programOutput, tools::Sink& out, bool toTerminal) {
    if (toTerminal) {
        for (char c : programOutput) {
            if (c == '\r' || c == '\n')
                out.buffer += c;
            else
                interpreter::appendShownBytes(out.buffer, std::string_view(&c, 1));
        }
    } else {
        out.buffer += programOutput;
    }
    programOutput.clear();
}

struct Run {
    const Options& options;
    interpreter::StepEngine engine;
    interpreter::SourceLines lines;
    std::unique_ptr<interpreter::MachineState> machine;
    std::string programOutput;  // what the console collected of the program's bytes
    tools::Sink out;
    tools::Sink trace;
    bool outToTerminal = false;
    bool eager = false;    // someone watches: everything goes out after each step
    bool shared = false;   // standard output and the trace go to the same place
    bool midLine = false;  // there, the program's output has left a line unfinished
};

// The trace's buffer, to append to. Where the trace shares its place with
// the program's output, its lines start on lines of their own.
std::string& traceText(Run& run) {
    if (run.midLine) run.trace.buffer += '\n';
    run.midLine = false;
    return run.trace.buffer;
}

// The program's output goes on its way: at once when someone watches, in
// large writes otherwise.
void passProgramOutput(Run& run) {
    if (run.eager) {
        console::flushOutput();
        if (run.programOutput.empty()) return;
        // What the trace has said comes before the new output.
        tools::flush(run.trace);
        if (run.shared) run.midLine = run.programOutput.back() != '\n';
        passOutput(run.programOutput, run.out, run.outToTerminal);
        tools::flush(run.out);
    } else if (run.programOutput.size() >= tools::kLargeWrite) {
        passOutput(run.programOutput, run.out, run.outToTerminal);
        tools::flushWhenFull(run.out);
    }
}

// Runs to the end, or to the step limit; the trace or profile, and how the run
// ended, collect in run.trace. With --from, tracing starts at fromEntry, the
// entry of the label.
void traceRun(Run& run, uint64_t fromEntry) {
    using namespace interpreter;
    MachineState& m = *run.machine;
    const std::string_view text = run.engine.text;
    bool tracing = false;
    Profile profile = makeProfile(run.lines);
    uint64_t steps = 0;
    Step last;
    for (;;) {
        if (gInterrupted != 0) {
            traceText(run) += "end: interrupted after " + std::to_string(steps) + " steps\n";
            return;
        }
        if (steps == run.options.steps) {
            // The limit, unless nothing but the end of the text is left.
            uint64_t pos = m.Pc;
            if (m.StringMode || m.CommentMode || nextUnit(text, pos).kind != UnitKind::None) {
                if (run.options.profile) appendProfile(traceText(run), run.lines, profile);
                appendStepLimit(traceText(run), steps);
                return;
            }
        }
        if (!tracing &&
            (!run.options.from || (m.Pc == fromEntry && !m.StringMode && !m.CommentMode))) {
            tracing = true;
            if (!run.options.profile) appendTraceHeader(traceText(run));
        }
        last = step(run.engine, m);
        if (last.kind != UnitKind::None) ++steps;
        passProgramOutput(run);
        if (tracing && last.kind != UnitKind::None) {
            if (run.options.profile)
                countStep(profile, last);
            else
                appendTraceLine(traceText(run), run.lines, last, m.stack);
        }
        if (run.eager)
            tools::flush(run.trace);
        else
            tools::flushWhenFull(run.trace);
        if (last.end != RunEnd::None) break;
    }
    if (run.options.profile) appendProfile(traceText(run), run.lines, profile);
    if (!tracing)
        traceText(run) += "label " + traceLabelName(run.options.fromLabel) + " was never reached\n";
    appendRunEnd(traceText(run), run.lines, last);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int status = parseOptions(argc, argv, options); status >= 0) return status;

    std::string reason;
    const auto text = tools::loadProgram(options.programPath, reason);
    if (!text) {
        tools::reportProblem(kTool, options.programPath, reason);
        return 2;
    }
    Run run{options,
            interpreter::makeStepEngine(*text),
            interpreter::indexLines(*text),
            std::make_unique<interpreter::MachineState>(),
            {},
            {1, {}, false, 0},
            {2, {}, false, 0}};
    const uint64_t fromEntry =
        options.from ? interpreter::labelEntry(run.engine, options.fromLabel) : 0;
    if (options.from && fromEntry == 0) {
        tools::reportProblem(
            kTool, options.programPath,
            "no '[' defines label " + interpreter::traceLabelName(options.fromLabel));
        return 2;
    }
    if (!options.outputPath.empty()) {
        std::string problem;
        run.trace.fd = platform::createFileForWriting(options.outputPath, problem);
        if (run.trace.fd < 0) {
            tools::reportProblem(kTool, options.outputPath, problem);
            return 2;
        }
    }
    run.outToTerminal = platform::isTerminal(1);
    run.shared = platform::sameFile(1, run.trace.fd);
    run.eager = run.shared || run.outToTerminal || platform::isTerminal(0) ||
                platform::isTerminal(run.trace.fd);

    platform::catchInterrupt(onInterrupt);

    console::collectOutputIn(&run.programOutput);
    console::useInputMode(console::InputMode::Stream);
    interpreter::resetMachine(*run.machine);
    traceRun(run, fromEntry);

    console::flushOutput();
    passOutput(run.programOutput, run.out, run.outToTerminal);
    tools::flush(run.out);
    tools::flush(run.trace);
    if (run.trace.failed) {
        tools::reportProblem(kTool,
                             options.outputPath.empty() ? "standard error" : options.outputPath,
                             std::strerror(run.trace.error));
        return 2;
    }
    return gInterrupted != 0 ? 130 : 0;
}
