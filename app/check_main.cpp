// pellith-check: reads Pellith programs as pellith loads them and reports
// likely mistakes in the form compilers use.
#include <getopt.h>

#include <string>

#include "app/tool_support.h"
#include "interpreter/analysis/check.h"

namespace {

constexpr const char* kTool = "pellith-check";
constexpr const char* kUsage = "Usage: pellith-check [OPTION]... FILE...";
constexpr const char* kHelp =
    "Reads each Pellith program FILE as pellith loads it and reports likely mistakes as\n"
    "FILE:LINE:COLUMN: warning: MESSAGE, with the source line and a caret under the byte.\n"
    "Columns count bytes.\n"
    "\n"
    "      --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Exit status: 0 when nothing was reported, 1 when something was, 2 for a usage\n"
    "error or a file that cannot be read.\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace pellith;
    static const option kOptions[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'v'},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    // Its only options, --help and --version, answer and end the run; so does a wrong one.
    if (const int code = getopt_long(argc, argv, ":", kOptions, nullptr); code != -1)
        return tools::answerOption(code, argv, kTool, kUsage, kHelp);
    if (optind == argc) return tools::usageError(kTool, "no program file given", kUsage);

    int status = 0;
    tools::Sink err{2, {}, false, 0};
    for (int i = optind; i < argc; ++i) {
        const std::string path = argv[i];
        std::string reason;
        const auto text = tools::loadProgram(path, reason);
        const auto bytes = text ? tools::readFileBytes(path) : std::nullopt;
        if (!text || !bytes) {
            tools::flush(err);
            tools::reportProblem(kTool, path, text ? "Cannot be read" : reason);
            status = 2;
            continue;
        }
        auto diagnostics = interpreter::checkProgram(*text);
        if (auto cut = interpreter::checkCut(*bytes)) diagnostics.push_back(*cut);
        for (const interpreter::Diagnostic& d : diagnostics) {
            interpreter::appendDiagnostic(err.buffer, path, d);
            tools::flushWhenFull(err);
        }
        if (!diagnostics.empty() && status == 0) status = 1;
    }
    tools::flush(err);
    return status;
}
