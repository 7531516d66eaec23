// pellith-check: reads Pellith programs as pellith loads them and reports
// likely mistakes in the form compilers use, or as JSON.
#include <getopt.h>

#include <array>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app/tool_support.h"
#include "interpreter/analysis/check.h"
#include "interpreter/analysis/report.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/tty.h"

namespace {

using namespace pellith;
using interpreter::WarningKind;

constexpr const char* kTool = "pellith-check";
constexpr const char* kUsage = "Usage: pellith-check [OPTION]... FILE...";
constexpr const char* kHelp =
    "Reads each Pellith program FILE as pellith loads it (- for standard input) and\n"
    "reports likely mistakes as FILE:LINE:COLUMN: warning: MESSAGE [-WNAME], with the\n"
    "source line and a caret under the byte. Columns count bytes.\n"
    "\n"
    "      --color[=WHEN]      colour the reports: auto (on a terminal, unless NO_COLOR\n"
    "                          is set), always or never; without WHEN, always\n"
    "      --format=FORMAT     text (the default, on standard error) or json (one\n"
    "                          object a line, on standard output)\n"
    "      --max-warnings=N    show at most N warnings of each kind a file, then say\n"
    "                          how many more there were (100 unless given; 0: all)\n"
    "  -WNAME, -Wno-NAME       report, or do not report, the warnings named NAME:\n"
    "                          missing-label, label-in-text, open-string,\n"
    "                          code-in-string, open-comment, quote-in-comment,\n"
    "                          extended-number, stray-paren, cut-text\n"
    "      --help              show this help and exit\n"
    "      --version           show the version and exit\n"
    "\n"
    "Exit status: 0 when nothing was found, 1 when something was, 2 for a usage\n"
    "error or a file that cannot be read.\n";

// The help text states this default as 100 as well, so the two have to be changed together.
constexpr uint64_t kDefaultMaxWarnings = 100;

enum class Format { Text, Json };

struct Options {
    interpreter::CheckOptions check;
    Format format = Format::Text;
    uint64_t maxWarnings = kDefaultMaxWarnings;
    interpreter::ReportStyle style;
};

// The long options' codes start at 256, above every single character, so none can be mistaken for
// 'W', 'h', 'v' or the ':' and '?' that getopt_long returns for errors.
enum OptionCode { kColor = 256, kFormat, kMaxWarnings };

// Colour as asked, or for auto: a terminal on standard error, not a dumb
// one, and no NO_COLOR in the environment.
bool colorFor(std::string_view when) {
    if (when == "always") return true;
    if (when == "never") return false;
    // An empty NO_COLOR counts as unset, and so the first byte is looked at as well as the
    // pointer. The terminal test is on descriptor 2 because text reports, the ones that can have
    // colour, go to standard error.
    const char* noColor = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    return platform::isTerminal(2) && (noColor == nullptr || *noColor == '\0') &&
           !(term != nullptr && std::strcmp(term, "dumb") == 0);
}

// Parses the command line; returns -1 to go on, else the exit status.
int parseOptions(int argc, char** argv, Options& o) {
    static const option kOptions[] = {
        {"color", optional_argument, nullptr, kColor},
        {"colour", optional_argument, nullptr, kColor},
        {"format", required_argument, nullptr, kFormat},
        {"max-warnings", required_argument, nullptr, kMaxWarnings},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'v'},
        {nullptr, 0, nullptr, 0},
    };
    // Kept as a word until all options are read, since a later --color replaces an earlier one and
    // --format may come after either. The view stays valid because optarg points into argv.
    std::string_view color = "auto";
    // getopt_long prints no messages of its own. With the leading ':' in the option string, a
    // missing argument comes back as ':' and an unknown option as '?', and both fall to
    // tools::answerOption in the default case.
    opterr = 0;
    for (int code; (code = getopt_long(argc, argv, ":W:", kOptions, nullptr)) != -1;) {
        switch (code) {
            case kColor:
                // The argument is optional, so it counts only when joined with '='. In "--color
                // never" optarg is null, the colour becomes always, and "never" is left as a file
                // name.
                color = optarg == nullptr ? "always" : optarg;
                if (color != "auto" && color != "always" && color != "never")
                    return tools::usageError(kTool, "--color takes auto, always or never", kUsage);
                break;
            case kFormat:
                if (std::strcmp(optarg, "text") == 0)
                    o.format = Format::Text;
                else if (std::strcmp(optarg, "json") == 0)
                    o.format = Format::Json;
                else
                    return tools::usageError(kTool, "--format takes text or json", kUsage);
                break;
            case kMaxWarnings:
                // The 0 that asks for all warnings is stored as it is. FileReport tests for it
                // before it counts or compares anything.
                if (!tools::parseCount(optarg, o.maxWarnings))
                    return tools::usageError(kTool, "--max-warnings takes a number, 0 for all",
                                             kUsage);
                break;
            case 'W': {
                std::string_view name = optarg;
                // For -Wno-open-string the name arrives as "no-open-string": on becomes false and
                // the first three bytes are dropped, which leaves "open-string" to look up. When a
                // kind is named twice, the later option wins.
                const bool on = !name.starts_with("no-");
                if (!on) name.remove_prefix(3);
                const auto kind = interpreter::warningKindNamed(name);
                // The message quotes optarg and not the shortened name, so the user sees the
                // option as typed, "no-" included.
                if (!kind)
                    return tools::usageError(
                        kTool, "unknown warning '-W" + std::string(optarg) + "'", kUsage);
                o.check.enabled[static_cast<std::size_t>(*kind)] = on;
                break;
            }
            default: return tools::answerOption(code, argv, kTool, kUsage, kHelp);
        }
    }
    // getopt_long leaves optind at the first operand, which is where main's loop over the files
    // starts. A lone "-" is an operand too, so it is enough to get past this test.
    if (optind == argc) return tools::usageError(kTool, "no program file given", kUsage);
    // Decided after the loop so that the order of --format and --color makes no difference. JSON
    // stays free of escape sequences even under --color=always.
    o.style.color = o.format == Format::Text && colorFor(color);
    o.style.utf8 = platform::localeCodeset() == platform::Codeset::Utf8;
    return -1;
}

// One file's diagnostics on their way out: each written as it is found, up
// to the most of each kind, the rest counted.
struct FileReport {
    // The options, the name and the sink are borrowed, so all three must outlive the report. The
    // members are filled in this order by the braces in checkFile.
    const Options& options;
    std::string_view name;
    tools::Sink& sink;
    // Per kind, the warnings met, including those not written. It stays at 0 when there is no
    // limit, because write then skips the increment.
    std::array<uint64_t, interpreter::kWarningKindCount> count{};
    uint64_t found = 0;

    void write(const interpreter::Diagnostic& d) {
        // checkCut is not given the options, so this test is what makes -Wno-cut-text work for its
        // diagnostic.
        if (!options.check.reports(d.kind)) return;
        ++found;
        // The count goes on past the limit, because writeOmitted needs the total. With a limit of
        // 2, the third warning of a kind makes the count 3 and is dropped, and writeOmitted later
        // reports 3 - 2 = 1 more. It has already been added to found, so it still affects the exit
        // status.
        if (options.maxWarnings != 0 &&
            ++count[static_cast<std::size_t>(d.kind)] > options.maxWarnings)
            return;
        if (options.format == Format::Json)
            interpreter::appendDiagnosticJson(sink.buffer, name, d);
        else
            interpreter::appendDiagnosticText(sink.buffer, name, d, options.style);
    }

    // One line for each kind that had more than the most shown.
    void writeOmitted() {
        for (std::size_t k = 0; k < count.size(); ++k) {
            // Going on only when the count is above the limit also keeps the unsigned subtraction
            // below from wrapping.
            if (options.maxWarnings == 0 || count[k] <= options.maxWarnings) continue;
            const uint64_t more = count[k] - options.maxWarnings;
            const std::string kind(interpreter::warningName(static_cast<WarningKind>(k)));
            const std::string message =
                std::to_string(more) + " more warning" + (more == 1 ? "" : "s") +
                " of this kind were not shown (--max-warnings=0 shows them all)";
            std::string& out = sink.buffer;
            if (options.format == Format::Json) {
                out += "{\"file\":";
                interpreter::appendJsonString(out, name);
                // The kind is put in without escaping, which relies on warning names being plain
                // letters and hyphens. The file name and the message go through appendJsonString.
                out += ",\"severity\":\"note\",\"name\":\"" + kind + "\",\"message\":";
                interpreter::appendJsonString(out, message);
                out += ",\"omitted\":" + std::to_string(more) + "}\n";
            } else {
                const bool color = options.style.color;
                out += color ? "\033[1m" : "";
                out += name;
                out += color ? ":\033[m \033[1;36mnote:\033[m " : ": note: ";
                out += message;
                out += color ? " \033[1;35m[-W" + kind + "]\033[m\n" : " [-W" + kind + "]\n";
            }
        }
    }
};

// Checks one file; false when it cannot be read.
bool checkFile(const Options& options, const std::string& path, std::string_view name,
               tools::Sink& sink, bool& foundSomething) {
    std::string reason;
    const auto text = tools::loadProgram(path, reason);
    if (!text) {
        // Reports of earlier files may still be in the buffer. Writing them out first keeps them
        // ahead of this problem message.
        tools::flush(sink);
        tools::reportProblem(kTool, name, reason);
        return false;
    }
    FileReport report{options, name, sink};
    // The cut is found in the file's bytes, which are let go before the
    // text is checked; its report comes last, where its place is.
    std::string cutReport;
    {
        // The file is read a second time, as raw bytes, so this can fail although loadProgram
        // succeeded.
        const auto bytes = tools::readFileBytes(path);
        if (!bytes) {
            tools::flush(sink);
            tools::reportProblem(kTool, name, "Cannot be read");
            return false;
        }
        if (const auto cut = interpreter::checkCut(*bytes)) {
            // This sink only lends its buffer: it has no real descriptor, -1, and must not be
            // flushed. The second FileReport has its own counts, so the cut takes no place from
            // the limit of the main report, and being the first of its kind there it is within any
            // limit.
            tools::Sink held{-1, {}, false, 0};
            FileReport heldReport{options, name, held};
            heldReport.write(*cut);
            cutReport = std::move(held.buffer);
            report.found += heldReport.found;
        }
    }
    interpreter::checkProgram(*text, options.check, [&](const interpreter::Diagnostic& d) {
        // The buffer is offered for flushing after each warning, so a file with very many of them
        // does not have to be held in memory whole.
        report.write(d);
        tools::flushWhenFull(sink);
    });
    sink.buffer += cutReport;
    report.writeOmitted();
    tools::flushWhenFull(sink);
    foundSomething = foundSomething || report.found != 0;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Takes the locale from the environment, and has to come before parseOptions, which asks for
    // the locale's codeset.
    std::setlocale(LC_ALL, "");
    platform::startProcess(kTool);
    Options options;
    if (const int status = parseOptions(argc, argv, options); status >= 0) return status;

    bool unreadable = false;
    bool foundSomething = false;
    tools::Sink sink{options.format == Format::Json ? 1 : 2, {}, false, 0};
    std::string standardInput;  // the file that holds it, once read
    for (int i = optind; i < argc; ++i) {
        std::string path = argv[i];
        std::string_view name = path;
        if (path == "-") {
            std::string reason;
            // Standard input can be read through only once, so a second "-" among the operands
            // uses the same file again. An empty path means that it has not been read yet or that
            // the attempt failed.
            if (standardInput.empty()) standardInput = tools::standardInputAsFile(reason);
            if (standardInput.empty()) {
                tools::flush(sink);
                tools::reportProblem(kTool, "<stdin>", reason);
                unreadable = true;
                continue;
            }
            path = standardInput;
            // The name was a view of path, whose characters the assignment above has replaced, so
            // it must be set anew. Reports then show <stdin> and not the path of the file that
            // holds it.
            name = "<stdin>";
        }
        if (!checkFile(options, path, name, sink, foundSomething)) unreadable = true;
    }
    tools::flush(sink);
    // An unreadable file does not stop the loop, but its status 2 takes precedence over the 1 for
    // warnings found in other files.
    return unreadable ? 2 : foundSomething ? 1 : 0;
}
