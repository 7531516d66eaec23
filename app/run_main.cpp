// pellith-run: loads a Pellith program file as pellith loads it and runs it
// as pellith runs it, with no dialogue around the run: no file-name prompt,
// no line end before the program's output, no closing prompt or key wait.
#include <getopt.h>

#include <clocale>
#include <string>

#include "app/tool_support.h"
#include "interpreter/dialogue/session.h"
#include "interpreter/engine/run.h"
#include "platform/tty.h"

namespace {

constexpr const char* kTool = "pellith-run";
constexpr const char* kUsage = "Usage: pellith-run [OPTION]... FILE";
constexpr const char* kHelp =
    "Loads the Pellith program FILE as pellith loads it and runs it as pellith runs it,\n"
    "without the dialogue: no file-name prompt, no closing prompt, no key wait.\n"
    "On a terminal the program has pellith's console: its screen rules, the line editor\n"
    "for the answers to its number questions, the bell. Redirected, the answers come\n"
    "from standard input and standard output receives exactly the program's own bytes.\n"
    "\n"
    "      --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Exit status: 0 when the program has ended; 2 for a usage error or a file that\n"
    "cannot be read; 1 when memory runs out; a signal ends it by that signal.\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace pellith;
    std::setlocale(LC_ALL, "");
    platform::startProcess(kTool);
    static const option kOptions[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'v'},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    // Options come before the file: what follows it is no business of ours.
    if (const int code = getopt_long(argc, argv, "+:", kOptions, nullptr); code != -1)
        return tools::answerOption(code, argv, kTool, kUsage, kHelp);
    if (optind == argc) return tools::usageError(kTool, "no program file given", kUsage);
    if (optind + 1 < argc) return tools::usageError(kTool, "one program file at a time", kUsage);

    const std::string path = argv[optind];
    std::string reason;
    const auto text = tools::loadProgram(path, reason);
    if (!text) {
        tools::reportProblem(kTool, path, reason);
        return 2;
    }
    // From here on the process is pellith's at its run: the terminal's modes,
    // its signals and every way out.
    platform::startTerminal();
    interpreter::runLoadedProgram(*text, &interpreter::runProgram);
    interpreter::endProcess();
}
