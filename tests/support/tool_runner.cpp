/*
 * Splits argv into binary and arguments for runProgram, then reduces the resulting wait status to
 * a plain exit number.
 */
#include "tests/support/tool_runner.h"

#include <sys/wait.h>

#include "tests/support/process_runner.h"

namespace pellith::harness {

ToolResult runTool(const std::vector<std::string>& argv, const std::string& input,
                   const std::string& workDir, int timeoutSeconds) {
    // argv must not be empty: the arguments start one past argv[0].
    const ProcessResult run = runProgram(workDir, {.stdinBytes = input,
                                                   .timeoutSeconds = timeoutSeconds,
                                                   .binary = argv[0],
                                                   .args = {argv.begin() + 1, argv.end()}});
    // WEXITSTATUS has meaning only after a normal exit, so a timeout or death by signal gives -1,
    // while exit(3) gives 3.
    const bool exited = !run.timedOut && WIFEXITED(run.status);
    return {run.output, run.errors, exited ? WEXITSTATUS(run.status) : -1};
}

}  // namespace pellith::harness
