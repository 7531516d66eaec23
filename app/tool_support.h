#pragma once
// What the companion tools share: their command-line conventions, loading a
// program file as pellith loads it but with the system's reason when it
// cannot be, and writing to a file descriptor through a buffer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pellith::tools {

// "NAME VERSION", the project's version, for --version.
std::string versionLine(std::string_view toolName);

// The program text of the file as pellith loads it, or in `reason` why it
// cannot be loaded ("No such file or directory", "Is a directory").
std::optional<std::string> loadProgram(const std::string& path, std::string& reason);

// The file's bytes as they are stored, or nothing when it cannot be read.
std::optional<std::string> readFileBytes(const std::string& path);

// Standard input, read to its end into a file in memory, for a program given
// as "-": the name that loadProgram and readFileBytes open it by, or empty
// (and why in `reason`) when it cannot be had.
std::string standardInputAsFile(std::string& reason);

// A count in decimal digits and nothing else (no sign, no blank).
bool parseCount(const char* s, uint64_t& n);

// "TOOL: WHAT: REASON" on standard error.
void reportProblem(std::string_view tool, std::string_view what, std::string_view reason);

// What getopt_long's result `code` ('?' or ':') says was wrong, in the words
// of the GNU tools ("unrecognized option '--x'").
std::string optionProblem(char** argv, int code);

// A usage error: the problem, the usage line and where to find more, on
// standard error. Returns the exit status, 2.
int usageError(std::string_view tool, std::string_view problem, std::string_view usage);

// The answer to --help (getopt_long's code 'h': the usage line and `help` on
// standard output), --version ('v') or an option that is wrong (any other
// code: a usage error). Returns the exit status: 0, or 2 for the usage error.
int answerOption(int code, char** argv, std::string_view tool, std::string_view usage,
                 std::string_view help);

// Bytes for one file descriptor, sent in large writes.
struct Sink {
    int fd = -1;
    std::string buffer;
    bool failed = false;  // a write was refused; errno said why
    int error = 0;
};

// Sends what the buffer holds.
void flush(Sink& sink);

// How much a sink collects before it sends: large writes, few of them.
inline constexpr std::size_t kLargeWrite = 64 * 1024;

// Sends the buffer once it holds kLargeWrite bytes or more.
inline void flushWhenFull(Sink& sink) {
    if (sink.buffer.size() >= kLargeWrite) flush(sink);
}

}  // namespace pellith::tools
