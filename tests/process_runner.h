#pragma once
// Runs the pellith binary as a script would: standard input from given bytes,
// standard output captured, in a given working folder, with no controlling
// terminal.

#include <string>

namespace pellith::testing {

struct ProcessResult {
    std::string output;  // every byte written to standard output
    int status = -1;     // the wait status
    bool timedOut = false;
};

// `stdinBytes` becomes the whole of standard input. When `outputLimit` is
// not 0, standard output is a pipe that is closed after that many bytes.
// When `asUser` is not -1 and the tests run as root, the program runs as that user id.
ProcessResult runRedirected(const std::string& stdinBytes, const std::string& workDir,
                            std::size_t outputLimit = 0, int timeoutSeconds = 60, int asUser = -1);

// A fresh folder under /tmp, removed by removeTree.
std::string makeTempDir();
void removeTree(const std::string& dir);
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

}  // namespace pellith::testing
