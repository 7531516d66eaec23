// The native code's memory, seen from outside the process while the code
// runs: the built pellith, redirected, waits in a "?" of its program, and the
// test reads /proc/PID/maps meanwhile. No mapping is ever writable and
// executable at once; where the system refuses executable memory, the
// interpreter runs the same program, silently.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/folder_test.h"
#include "tests/support/process_runner.h"

namespace pellith::harness {
namespace {

const std::string NL = "\r\n";

struct Mapping {
    std::string permissions;  // "r-xp"
    std::string path;         // empty for anonymous memory
    uint64_t size = 0;        // bytes
};

std::vector<Mapping> mappingsOf(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::vector<Mapping> mappings;
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, offset, device, inode;
        Mapping m;
        fields >> range >> m.permissions >> offset >> device >> inode;
        std::getline(fields >> std::ws, m.path);
        const std::size_t dash = range.find('-');
        m.size = std::stoull(range.substr(dash + 1), nullptr, 16) -
                 std::stoull(range.substr(0, dash), nullptr, 16);
        mappings.push_back(m);
    }
    return mappings;
}

bool writable(const Mapping& m) {
    return m.permissions.find('w') != std::string::npos;
}
bool executable(const Mapping& m) {
    return m.permissions.find('x') != std::string::npos;
}

struct Seen {
    std::vector<Mapping> mappings;  // while the program waited in its "?"
    ProcessResult result;
};

// Runs a loop long enough to go on in native code, writes "ready" and waits
// for a number, through `binary` (pellith when empty, or the wrapper that
// refuses it executable memory); `before` comes first in the program.
Seen runWaitingForANumber(const std::string& dir, const std::string& binary,
                          const std::string& before = "") {
    writeFile(dir + "/wait.pel", before + "#0A![aA@#1+A!A@#5000<a]A@.\"ready\"?#1+.}");
    RunOptions options;
    options.stdinPipe = true;
    options.binary = binary;
    Spawned p = spawnProgram(dir, options);
    Seen seen;
    std::string& got = seen.result.output;
    const std::string name = "wait.pel\n";
    EXPECT_EQ(::write(p.input, name.data(), name.size()), static_cast<ssize_t>(name.size()));
    if (readOutputUntil(p, got, "ready", 10000)) seen.mappings = mappingsOf(p.pid);
    EXPECT_EQ(::write(p.input, "41\n", 3), 3);
    EXPECT_TRUE(readOutputUntil(p, got, kPressAnyKey + NL, 10000)) << got;
    ::close(p.input);  // the closing wait reads the end of the input as a key
    p.input = -1;
    EXPECT_TRUE(waitForStatus(p, 10000));
    seen.result.status = p.status;
    char buffer[4096];
    for (ssize_t n; (n = ::read(p.errors, buffer, sizeof buffer)) > 0;)
        seen.result.errors.append(buffer, static_cast<std::size_t>(n));
    finish(p);
    return seen;
}

class NativeMemory : public FolderTest {};

TEST_F(NativeMemory, NoMappingIsWritableAndExecutableWhileTheNativeCodeRuns) {
    const Seen seen = runWaitingForANumber(dir_, "");
    ASSERT_FALSE(seen.mappings.empty()) << seen.result.output;
    int anonymousCode = 0;
    for (const Mapping& m : seen.mappings) {
        EXPECT_FALSE(writable(m) && executable(m)) << m.permissions << " " << m.path;
        anonymousCode += executable(m) && m.path.empty();
    }
#ifdef PELLITH_NATIVE
    EXPECT_GT(anonymousCode, 0) << "no native code is mapped";
#endif
    EXPECT_EQ(seen.result.output, NL + "5000ready42" + NL + kPressAnyKey + NL);
    EXPECT_EQ(seen.result.errors, "");
}

TEST_F(NativeMemory, WithoutExecutableMemoryTheInterpreterRunsTheProgramSilently) {
    const Seen seen = runWaitingForANumber(dir_, PELLITH_NO_EXEC_MEMORY);
    ASSERT_FALSE(seen.mappings.empty()) << seen.result.output;
    for (const Mapping& m : seen.mappings)
        EXPECT_FALSE(executable(m) && m.path.empty()) << "anonymous code " << m.permissions;
    EXPECT_EQ(seen.result.output, NL + "5000ready42" + NL + kPressAnyKey + NL);
    EXPECT_EQ(seen.result.errors, "");
    EXPECT_TRUE(WIFEXITED(seen.result.status) && WEXITSTATUS(seen.result.status) == 0);
}

// A program far too big to compile as a whole (here 2.4 million ops, a text
// of 4.8 MB, before its loop) runs its loop in native code, and only the
// loop is compiled: the code is a few pages, not the megabytes the whole
// program would take.
TEST_F(NativeMemory, AProgramTooBigToCompileWholeRunsItsLoopInNativeCode) {
    std::string before;
    for (int i = 0; i < 1200000; ++i) before += "#1A!";
    const Seen seen = runWaitingForANumber(dir_, "", before);
    ASSERT_FALSE(seen.mappings.empty()) << seen.result.output;
    uint64_t code = 0;
    for (const Mapping& m : seen.mappings)
        if (executable(m) && m.path.empty()) code += m.size;
#ifdef PELLITH_NATIVE
    EXPECT_GT(code, 0u) << "no native code is mapped";
    EXPECT_LE(code, 64u * 1024) << "more code than the loop needs";
#else
    EXPECT_EQ(code, 0u);
#endif
    EXPECT_EQ(seen.result.output, NL + "5000ready42" + NL + kPressAnyKey + NL);
}

}  // namespace
}  // namespace pellith::harness
