/*
 * Runs the pellith binary in a forked child and collects what it writes to standard output, with
 * small file helpers around that. The input bytes first go to a file in the working folder, so
 * that folder must exist and be writable. The parent then reads a pipe until it ends, the output
 * limit is reached or the deadline passes, and afterwards reaps the child for its wait status.
 * Both phases share one deadline.
 */
#include "tests/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pellith::testing {

std::string makeTempDir() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/pellith-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

void removeTree(const std::string& dir) {
    std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("rm failed");
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

ProcessResult runRedirected(const std::string& stdinBytes, const std::string& workDir,
                            std::size_t outputLimit, int timeoutSeconds, int asUser) {
    ProcessResult result;
    std::string inPath = workDir + "/.stdin";
    writeFile(inPath, stdinBytes);
    int outPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        setsid();  // no controlling terminal: nothing reaches the tester's terminal
        int in = open(inPath.c_str(), O_RDONLY);
        // dup2 leaves close-on-exec off on the copies: 0 and 1 survive execl, while the pipe's own
        // descriptors close there.
        if (in < 0 || dup2(in, 0) < 0 || dup2(outPipe[1], 1) < 0 || chdir(workDir.c_str()) != 0)
            _exit(127);
        // The group changes first, since after setuid the process may no longer change it.
        if (asUser != -1 && geteuid() == 0 && (setgid(asUser) != 0 || setuid(asUser) != 0))
            _exit(127);
        setenv("LC_ALL", "C.UTF-8", 1);
        execl(PELLITH_BINARY, "pellith", static_cast<char*>(nullptr));
        _exit(127);
    }
    // While the parent held this write end, read would never report the end of the output.
    close(outPipe[1]);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    char buffer[65536];
    bool open = true;
    while (open) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{outPipe[0], POLLIN, 0};
        // Waits at most a second at a time. A quiet or interrupted wait goes back to the deadline
        // check.
        if (poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 1000))) <= 0) continue;
        ssize_t n = read(outPipe[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(n));
        if (outputLimit != 0 && result.output.size() >= outputLimit) {
            // One read may overshoot: with a limit of 10 and 4096 bytes read, 10 are kept.
            result.output.resize(outputLimit);
            open = false;  // the reader goes away, like `head -c`
        }
    }
    // From here on, a child that still writes gets SIGPIPE or a write error.
    close(outPipe[0]);
    for (;;) {
        int status = 0;
        // WNOHANG returns 0 while the child runs, so the deadline still applies to one that has
        // closed its output but not ended.
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            result.status = status;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            result.timedOut = true;
            kill(pid, SIGKILL);
        }
        usleep(10000);
    }
    return result;
}

}  // namespace pellith::testing
