// pellith-trace: runs a Pellith program as pellith runs it and writes what
// every step did, or how often each line ran; or shows what the decoder and
// the native tier make of the program.
#include <getopt.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/tool_support.h"
#include "console/output.h"
#include "interpreter/analysis/describe.h"
#include "interpreter/analysis/source_lines.h"
#include "interpreter/analysis/trace.h"
#include "interpreter/engine/decode.h"
#include "interpreter/engine/machine.h"
#include "interpreter/reference/step.h"
#include "interpreter/reference/units.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "platform/tty.h"

namespace {

using namespace pellith;

constexpr const char* kTool = "pellith-trace";
constexpr const char* kUsage = "Usage: pellith-trace [OPTION]... FILE";
constexpr const char* kHelp =
    "Runs the Pellith program FILE as pellith runs it: the answers to its number\n"
    "questions come from standard input, its output goes to standard output (on a\n"
    "terminal, the program has pellith's console and line editor). Writes a trace to\n"
    "standard error: one line per step (a command, a label passed, a string or a\n"
    "comment) with its line and column and the stack after it.\n"
    "\n"
    "  -o, --output=FILE    write the trace (or what --profile, --ops, --asm write) to\n"
    "                       FILE instead; never the program file itself\n"
    "      --steps=N        stop after tracing N steps\n"
    "      --max-steps=N    stop after N steps of the whole run, traced or not\n"
    "                       (10000000 unless given)\n"
    "      --from=LABEL     trace only from the first time the entry of LABEL is\n"
    "                       reached; LABEL is one byte, or #N for the byte N\n"
    "      --profile        no trace: at the end, how often each line ran\n"
    "      --ops            do not run: the program as the decoder makes it, one op a\n"
    "                       line with its lines and columns\n"
    "      --asm            do not run: the machine code the native tier makes of the\n"
    "                       program, each op's code after the op (only on builds with\n"
    "                       the native tier)\n"
    "      --help           show this help and exit\n"
    "      --version        show the version and exit\n";

constexpr uint64_t kDefaultMaxSteps = 10'000'000;

enum OptionCode { kSteps = 256, kMaxSteps, kFrom, kProfile, kOps, kAsm };

struct Options {
    std::optional<std::string> outputPath;
    uint64_t steps = 0;  // traced steps; 0: no bound but the run's
    uint64_t maxSteps = kDefaultMaxSteps;
    bool from = false;
    uint8_t fromLabel = 0;
    bool profile = false;
    bool ops = false;
    bool asmListing = false;
    std::string programPath;
};

bool parseLabel(std::string_view s, uint8_t& label) {
    if (s.size() == 1) {
        label = static_cast<uint8_t>(s[0]);
        return true;
    }
    uint64_t n = 0;
    if (s.size() < 2 || s[0] != '#' || !tools::parseCount(std::string(s.substr(1)).c_str(), n) ||
        n > 255)
        return false;
    label = static_cast<uint8_t>(n);
    return true;
}

// Parses the command line; returns -1 to go on, else the exit status.
int parseOptions(int argc, char** argv, Options& o) {
    static const option kOptions[] = {
        {"output", required_argument, nullptr, 'o'},
        {"steps", required_argument, nullptr, kSteps},
        {"max-steps", required_argument, nullptr, kMaxSteps},
        {"from", required_argument, nullptr, kFrom},
        {"profile", no_argument, nullptr, kProfile},
        {"ops", no_argument, nullptr, kOps},
        {"asm", no_argument, nullptr, kAsm},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'v'},
        {nullptr, 0, nullptr, 0},
    };
    bool runOptions = false;
    opterr = 0;
    for (int code; (code = getopt_long(argc, argv, ":o:", kOptions, nullptr)) != -1;) {
        switch (code) {
            case 'o':
                if (*optarg == '\0')
                    return tools::usageError(kTool, "-o takes a file name, not an empty one",
                                             kUsage);
                o.outputPath = optarg;
                break;
            case kSteps:
            case kMaxSteps:
                runOptions = true;
                if (uint64_t& n = code == kSteps ? o.steps : o.maxSteps;
                    !tools::parseCount(optarg, n) || n == 0)
                    return tools::usageError(
                        kTool,
                        std::string(code == kSteps ? "--steps" : "--max-steps") +
                            " takes a number of steps, 1 or more",
                        kUsage);
                break;
            case kFrom:
                runOptions = true;
                o.from = true;
                if (!parseLabel(optarg, o.fromLabel))
                    return tools::usageError(kTool, "--from takes one byte, or #N for the byte N",
                                             kUsage);
                break;
            case kProfile:
                runOptions = true;
                o.profile = true;
                break;
            case kOps: o.ops = true; break;
            case kAsm: o.asmListing = true; break;
            default: return tools::answerOption(code, argv, kTool, kUsage, kHelp);
        }
    }
    if ((o.ops || o.asmListing) && runOptions)
        return tools::usageError(kTool,
                                 "--ops and --asm show the program without running it: no --steps, "
                                 "--max-steps, --from or --profile with them",
                                 kUsage);
    if (optind == argc) return tools::usageError(kTool, "no program file given", kUsage);
    if (optind + 1 < argc) return tools::usageError(kTool, "one program file at a time", kUsage);
    o.programPath = argv[optind];
    return -1;
}

struct Run {
    const Options& options;
    interpreter::StepEngine engine{};
    interpreter::SourceLines lines{};
    std::unique_ptr<interpreter::MachineState> machine =
        std::make_unique<interpreter::MachineState>();
    std::optional<interpreter::Profile> profile{};
    std::string programOutput{};  // what the console collected of the program's bytes
    tools::Sink out{1, {}, false, 0};
    tools::Sink trace{2, {}, false, 0};
    // Standard output is a terminal: the program's bytes go through the
    // console there, as pellith's do.
    bool onConsole = false;
    // The trace shares that terminal: its lines go through the console too,
    // in their order with the program's output.
    bool traceViaConsole = false;
    // The trace goes to a terminal that the console keeps in raw mode
    // without drawing on it: its line ends need their CR.
    bool traceCrLf = false;
    bool eager = false;    // someone watches: everything goes out after each step
    bool shared = false;   // standard output and the trace go to the same file
    bool midLine = false;  // there, the program's output has left a line unfinished
    uint64_t steps = 0;    // of the whole run
    uint64_t traced = 0;
    bool tracing = false;
};

// The run a signal may end, for the last words.
Run* gRun = nullptr;

// The trace's buffer, to append to. Where the trace shares a file with the
// program's output, its lines start on lines of their own.
std::string& traceText(Run& run) {
    if (run.midLine) run.trace.buffer += '\n';
    run.midLine = false;
    return run.trace.buffer;
}

// Sends the trace that has collected.
void sendTrace(Run& run) {
    std::string& text = run.trace.buffer;
    if (text.empty()) return;
    if (run.traceViaConsole) {
        if (console::cursorPosition().column != 1) console::writeNewline();
        for (std::size_t from = 0; from < text.size();) {
            const std::size_t lf = text.find('\n', from);
            const std::size_t end = lf == std::string::npos ? text.size() : lf;
            console::writeText(std::string_view(text).substr(from, end - from));
            if (lf != std::string::npos) console::writeNewline();
            from = end + 1;
        }
        text.clear();
        return;
    }
    if (run.traceCrLf) {
        std::string withCr;
        for (char c : text) {
            if (c == '\n') withCr += '\r';
            withCr += c;
        }
        text.swap(withCr);
    }
    tools::flush(run.trace);
}

// The program's output goes on its way when it is collected: at once when
// someone watches, in large writes otherwise.
void passProgramOutput(Run& run, bool now) {
    if (run.onConsole) return;
    if (run.eager || now) console::flushOutput();
    if (run.programOutput.empty() ||
        (!run.eager && !now && run.programOutput.size() < tools::kLargeWrite))
        return;
    // What the trace has said comes before the new output.
    sendTrace(run);
    if (run.shared) run.midLine = run.programOutput.back() != '\n';
    run.out.buffer += run.programOutput;
    run.programOutput.clear();
    if (run.eager || now)
        tools::flush(run.out);
    else
        tools::flushWhenFull(run.out);
}

// The profile, a note when --from's label was never reached, and the end
// line, which says why the run ended; all of it sent.
void finishTrace(Run& run, const std::string& endLine) {
    // Once it is finishing, a signal ends the process without another ending.
    platform::setLastWords(nullptr);
    if (run.profile)
        appendProfile(traceText(run), run.lines, *run.profile,
                      [&](std::string&) { sendTrace(run); });
    if (run.options.from && !run.tracing)
        traceText(run) +=
            "label " + interpreter::traceLabelName(run.options.fromLabel) + " was never reached\n";
    traceText(run) += endLine;
    sendTrace(run);
}

// A signal ends the process: the trace ends with what the run had done,
// the profile among it, on the trace's own descriptor (the console's buffer
// is gone, and the terminal is back in its own modes).
void lastWords(int) {
    Run& run = *gRun;
    passProgramOutput(run, true);
    run.traceViaConsole = false;
    run.traceCrLf = false;
    finishTrace(run, "end: interrupted after " + std::to_string(run.steps) + " steps\n");
}

std::string stepLimit(uint64_t steps, std::string_view option) {
    std::string line;
    interpreter::appendStepLimit(line, steps, option);
    return line;
}

// Runs to the end, or to a step limit. With --from, tracing starts at
// fromEntry, the entry of the label.
void traceRun(Run& run, uint64_t fromEntry) {
    using namespace interpreter;
    MachineState& m = *run.machine;
    const std::string_view text = run.engine.text;
    const Options& o = run.options;
    Step last;
    for (;;) {
        if (platform::signalsPending()) platform::serviceSignals();
        const bool tracedAll = o.steps != 0 && run.traced == o.steps;
        if (tracedAll || run.steps == o.maxSteps) {
            // The limit, unless nothing but the end of the text is left.
            uint64_t pos = m.Pc;
            if (m.StringMode || m.CommentMode || nextUnit(text, pos).kind != UnitKind::None) {
                finishTrace(run, tracedAll ? stepLimit(run.traced, "--steps")
                                           : stepLimit(run.steps, "--max-steps"));
                return;
            }
        }
        if (!run.tracing && (!o.from || (m.Pc == fromEntry && !m.StringMode && !m.CommentMode))) {
            run.tracing = true;
            if (!o.profile) appendTraceHeader(traceText(run));
            if (run.eager) sendTrace(run);  // before the step's output
        }
        last = step(run.engine, m);
        if (last.kind != UnitKind::None) {
            ++run.steps;
            if (run.tracing) ++run.traced;
        }
        passProgramOutput(run, false);
        if (run.tracing && last.kind != UnitKind::None) {
            if (run.profile)
                countStep(*run.profile, last);
            else
                appendTraceLine(traceText(run), run.lines, last, m.stack);
        }
        if (run.eager || run.trace.buffer.size() >= tools::kLargeWrite) sendTrace(run);
        // A trace that can no longer go anywhere (a full disk, a reader gone)
        // ends the run: going on would only spend the steps left.
        if (run.trace.failed) return;
        if (last.stop != StopReason::None) break;
    }
    std::string end;
    appendStopReason(end, run.lines, last);
    finishTrace(run, end);
}

// --ops and --asm: what the decoder and the native tier make of the program.
int showProgram(const Options& options, const std::string& text, tools::Sink& sink) {
    const interpreter::SourceLines lines = interpreter::indexLines(text);
    const interpreter::DecodedProgram program =
        interpreter::decodeProgramWithPositions(text, 1, false, false);
    if (options.ops) sink.buffer += interpreter::describe(program, &lines);
    if (options.asmListing) {
        const std::optional<std::string> code = interpreter::describeNative(program, text, &lines);
        if (!code) {
            tools::flush(sink);
            tools::reportProblem(kTool, "--asm", "this build has no native tier");
            return 2;
        }
        if (options.ops) sink.buffer += '\n';
        sink.buffer += *code;
    }
    tools::flush(sink);
    return 0;
}

// Opens the trace's file, refusing the program file itself: writing the
// trace would replace the program. -1 with the reason told when it cannot.
int openOutput(const Options& options) {
    const std::string& path = *options.outputPath;
    if (platform::namesSameFile(options.programPath, path)) {
        tools::reportProblem(kTool, path, "is the program file; the trace would replace it");
        return -1;
    }
    std::string problem;
    const int fd = platform::createFileForWriting(path, problem);
    if (fd < 0) tools::reportProblem(kTool, path, problem);
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    platform::startProcess(kTool);
    Options options;
    if (const int status = parseOptions(argc, argv, options); status >= 0) return status;

    std::string reason;
    const auto text = tools::loadProgram(options.programPath, reason);
    if (!text) {
        tools::reportProblem(kTool, options.programPath, reason);
        return 2;
    }
    tools::Sink trace{2, {}, false, 0};
    if (options.outputPath && (trace.fd = openOutput(options)) < 0) return 2;
    if (options.ops || options.asmListing) return showProgram(options, *text, trace);

    Run run{options};
    run.engine = interpreter::makeStepEngine(*text);
    run.lines = interpreter::indexLines(*text);
    run.trace.fd = trace.fd;
    const uint64_t fromEntry =
        options.from ? interpreter::labelEntry(run.engine, options.fromLabel) : 0;
    if (options.from && fromEntry == 0) {
        tools::reportProblem(
            kTool, options.programPath,
            "no '[' defines label " + interpreter::traceLabelName(options.fromLabel));
        return 2;
    }
    if (options.profile) run.profile = interpreter::makeProfile(run.lines);

    // As pellith: standard output a terminal is the console's screen, and
    // standard input a terminal gives the line editor at every "?".
    run.onConsole = platform::isTerminal(1);
    if (!run.onConsole) console::collectOutputIn(&run.programOutput);
    const platform::TerminalInfo& terminal = platform::startTerminal();
    run.traceViaConsole = run.onConsole && platform::sameTerminal(1, run.trace.fd);
    run.traceCrLf = !run.traceViaConsole && terminal.rawOutput && terminal.inputFd >= 0 &&
                    platform::sameTerminal(run.trace.fd, terminal.inputFd);
    run.shared = !run.onConsole && platform::sameFile(1, run.trace.fd);
    run.eager = run.shared || run.traceViaConsole || platform::isTerminal(0) ||
                platform::isTerminal(run.trace.fd);
    gRun = &run;
    platform::setLastWords(lastWords);

    interpreter::resetMachine(*run.machine);
    traceRun(run, fromEntry);

    passProgramOutput(run, true);
    tools::flush(run.out);
    sendTrace(run);
    console::flushOutput();
    if (run.trace.failed) {
        tools::reportProblem(kTool, options.outputPath ? *options.outputPath : "standard error",
                             std::strerror(run.trace.error));
        return 2;
    }
    return 0;
}
