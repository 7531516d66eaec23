#pragma once
// Runs the pellith binary as a script would: standard input from given bytes,
// a file, an endless command or a pipe the test writes into; standard output
// captured or sent to a file; in a given working folder, with no controlling
// terminal.

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"

namespace pellith::harness {

// The closing prompt as the program writes it: 何かキーを押してください in
// Shift_JIS.
inline const std::string kPressAnyKey =
    "\x89\xbd\x82\xa9\x83\x4c\x81\x5b\x82\xf0\x89\x9f\x82\xb5\x82\xc4\x82\xad\x82\xbe"
    "\x82\xb3\x82\xa2";

struct ProcessResult {
    std::string output;  // every byte written to standard output
    std::string errors;  // every byte written to standard error
    int status = -1;     // the wait status
    bool timedOut = false;
};

struct RunOptions {
    // Standard input is these bytes, unless one of the next three says otherwise.
    std::string stdinBytes = {};
    std::string stdinPath = {};                  // this file (for instance /dev/zero)
    std::vector<std::string> stdinCommand = {};  // the output of this command (path and arguments)
    bool stdinPipe = false;                      // a pipe the test writes into (Spawned::input)
    std::string stdoutPath = {};  // standard output goes to this file instead of being captured
    int stdoutFd = -1;            // or, when not -1, to this descriptor of the test's
    int stderrFd = -1;  // standard error goes to this descriptor instead of being captured
    // When not 0, standard output is a pipe that is closed after that many bytes.
    std::size_t outputLimit = 0;
    int timeoutSeconds = 60;
    int asUser = -1;  // when not -1 and the tests run as root, the program runs as that user
    std::string binary = {};             // the program to run; the pellith binary when empty
    std::vector<std::string> args = {};  // its arguments
    // A session of its own (no terminal can reach it); when false, a process
    // group of its own in the test's session, where a stop signal stops it.
    bool ownSession = true;
    rlim_t addressSpaceLimit = 0;  // bytes, when not 0
    rlim_t fileSizeLimit = 0;      // bytes, when not 0
};

// A started program and the test's ends of its pipes (-1 when there is none).
// It owns what it started: a program still running when it goes (a test
// that failed part way, an assertion that returned early) is killed with its
// process group and reaped. Each child and its process group also die with
// the test process.
struct Spawned {
    pid_t pid = -1;
    pid_t feeder = -1;  // the stdinCommand
    int input = -1;
    int output = -1;
    int errors = -1;
    bool ended = false;
    int status = -1;
    GroupWatch watch;  // the program's and the feeder's groups

    Spawned() = default;
    Spawned(Spawned&& other) noexcept;
    Spawned& operator=(Spawned&& other) noexcept;
    ~Spawned();  // finish
};

Spawned spawnProgram(const std::string& workDir, const RunOptions& options);
// Reads standard output onto `got` until it holds `want` (true), it ends or
// timeoutMs pass (false).
bool readOutputUntil(Spawned& program, std::string& got, std::string_view want, int timeoutMs);
// Waits until the program has installed a handler for the signal (so that
// the signal tests what the program does with it, not the default action).
bool waitUntilCatching(const Spawned& program, int signal, int timeoutMs);
// Waits for the program to end (or, with `stops`, to stop); true with its
// wait status in `status`, false after timeoutMs.
bool waitForStatus(Spawned& program, int timeoutMs, bool stops = false);
// Kills what still runs (the program's process group with it), waits for
// it and closes the pipes.
void finish(Spawned& program);

// Runs the program to its end and collects what it wrote.
ProcessResult runProgram(const std::string& workDir, const RunOptions& options);
// The same with standard input `stdinBytes` (which replaces the options' own)
// and the other options as given: runRedirected(input, dir, {.outputLimit = 100}).
ProcessResult runRedirected(const std::string& stdinBytes, const std::string& workDir,
                            RunOptions options = {});

// A fresh folder under /tmp, removed by removeTree.
std::string makeTempDir();
void removeTree(const std::string& dir);
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

}  // namespace pellith::harness
