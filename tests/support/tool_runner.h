#pragma once
// Runs a companion tool as a shell would: arguments, standard input from
// given bytes, standard output and standard error kept apart.

#include <string>
#include <vector>

namespace pellith::harness {

struct ToolResult {
    std::string out;      // standard output
    std::string err;      // standard error
    int exitStatus = -1;  // -1 when the tool did not exit by itself within the time
};

// Runs `argv` (argv[0] the binary) in `workDir` with `input` as the whole of
// standard input. Ends it after `timeoutSeconds`.
ToolResult runTool(const std::vector<std::string>& argv, const std::string& input,
                   const std::string& workDir, int timeoutSeconds = 60);

}  // namespace pellith::harness
