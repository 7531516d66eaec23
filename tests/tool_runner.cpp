/*
 * Runs a tool in a given directory and returns its exit status with all it wrote. Input, output
 * and error are files in that directory, opened by spawn actions in the child, so the parent just
 * polls for the exit and then reads the two output files. A tool still running at the deadline is
 * killed, and what it wrote until then is returned.
 */
#include "tests/tool_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "tests/process_runner.h"

extern char** environ;

namespace pellith::harness {

ToolResult runTool(const std::vector<std::string>& argv, const std::string& input,
                   const std::string& workDir, int timeoutSeconds) {
    // Files rather than pipes: nothing to drain while the tool runs.
    const std::string in = workDir + "/.tool-in", out = workDir + "/.tool-out",
                      err = workDir + "/.tool-err";
    // The names are fixed, so two runs at the same time need different directories.
    writeFile(in, input);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + argv[0]);

    ToolResult r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child, so that no zombie is left.
            waitpid(pid, &status, 0);
            status = -1;
            break;
        }
        usleep(2000);
    }
    // A tool ended by a signal or at the deadline leaves exitStatus as ToolResult sets it.
    if (status != -1 && WIFEXITED(status)) r.exitStatus = WEXITSTATUS(status);
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

}  // namespace pellith::harness
