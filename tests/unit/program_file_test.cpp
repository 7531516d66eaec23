/*
 * Checks how program files are opened, split into lines and loaded as one text, using real files
 * in a fresh temporary directory per test. The tests share the one reader that programFile()
 * returns, and it refuses a second open while a file is open. So a test closes it before opening
 * the next file, and TearDown closes whatever is left. Expected lines carry no terminators, while
 * the loader's text ends each line with CR LF.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "files/program_file.h"
#include "files/program_text.h"
#include "tests/support/child_process.h"

namespace pellith::files {
namespace {

class ProgramFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
        char pattern[] = "/tmp/pellith-file-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // The reader outlives the fixture; left open, it would refuse the first open of the next
        // test.
        close(programFile());
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = dir_ + "/" + name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test opens it. An existing file of that name is replaced.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string dir_;
};

// Reads the file as the loader does: lines until atEnd.
std::vector<std::string> lines(ProgramFile& f) {
    // The bound stops the loop if atEnd never turns true. ManyLinesAndLongLines reads exactly
    // 100000 lines, so a larger file there needs a larger bound here.
    std::vector<std::string> out;
    while (!atEnd(f) && out.size() < 100000) out.push_back(readLine(f));
    return out;
}

// Filler without CR, LF, NUL or 0x1A, so only its length matters to the reader.
std::string ordinary(std::size_t n) {
    return std::string(n, 'x');
}

TEST_F(ProgramFileTest, TextRulesAndLineEnds) {
    using std::string;
    struct Case {
        const char* what;
        string bytes;
        std::vector<string> expected;
    };
    // Several cases turn on the 511-byte pieces in which a line is read. With 510 filler bytes a
    // CR is the 511th and ends the line without an LF, though a lone CR elsewhere stays. With 509
    // filler bytes two NULs close the piece and are dropped, and "yz" continues the same line. In
    // the last case 65535 filler bytes put the CR at the end of the first 64 KiB and the LF at the
    // start of the next.
    const Case cases[] = {
        {"CR LF lines, no extra empty line", "A\r\nB\r\n", {"A", "B"}},
        {"last line without terminator", "A\nB", {"A", "B"}},
        {"empty line between", "A\r\n\r\nB", {"A", "", "B"}},
        {"lone CR stays in the line", "A\rB\n", {string("A\rB")}},
        {"final CR dropped", "A\r", {"A"}},
        {"CR CR LF", "A\r\r\n", {"A"}},
        {"0x1A ends the text",
         "A\x1A"
         "B\r\n",
         {"A"}},
        {"0x1A after the last line end", "A\r\n\x1A", {"A"}},
        {"0x1A alone", "\x1A", {""}},
        {"long line in pieces", ordinary(600) + "\n", {ordinary(600)}},
        {"exactly 511 bytes", ordinary(511) + "\n", {ordinary(511)}},
        {"CR as the 511th byte ends a line", ordinary(510) + "\rabc\n", {ordinary(510), "abc"}},
        {"NUL inside a line", string("A\0B\n", 4), {string("A\0B", 3)}},
        {"NULs at the end of the text", string("AB\0\0", 4), {"AB"}},
        {"NULs closing a 511-byte piece",
         ordinary(509) + string("\0\0", 2) + "yz\n",
         {ordinary(509) + "yz"}},
        {"all-NUL piece adds nothing", string(511, '\0') + "ab\n", {"ab"}},
        {"byte-order mark kept",
         "\xEF\xBB\xBF"
         "A\n",
         {"\xEF\xBB\xBF"
          "A"}},
        {"Shift_JIS unchanged", "\x83\x79\x83\x8a\n", {"\x83\x79\x83\x8a"}},
        {"CR LF split across the read buffer",
         ordinary(64 * 1024 - 1) + "\r\nB",
         {ordinary(64 * 1024 - 1), "B"}},
    };
    for (const Case& t : cases) {
        std::string path = write("case", t.bytes);
        ProgramFile& f = programFile();
        ASSERT_TRUE(openForInput(f, path)) << t.what;
        EXPECT_FALSE(atEnd(f)) << t.what;
        EXPECT_EQ(lines(f), t.expected) << t.what;
        EXPECT_TRUE(atEnd(f)) << t.what;
        // Reading past the end is allowed and gives an empty string, so only atEnd tells it from
        // an empty line.
        EXPECT_EQ(readLine(f), "") << t.what;
        close(f);

        // The loader reads the same lines straight into one text.
        std::string joined;
        // The last line gets CR LF even where the file has none: "A\nB" loads as "A\r\nB\r\n".
        for (const std::string& line : t.expected) joined += line + "\r\n";
        ASSERT_TRUE(openForInput(f, path)) << t.what;
        EXPECT_EQ(loadProgramText(f), joined) << t.what;
        EXPECT_LT(f.fd, 0) << t.what << ": the loader closes the file";
    }
}

TEST_F(ProgramFileTest, MissingFileAndEmptyFile) {
    ProgramFile& f = programFile();
    EXPECT_FALSE(openForInput(f, dir_ + "/missing"));
    EXPECT_TRUE(atEnd(f));
    EXPECT_EQ(readLine(f), "");
    close(f);  // no effect when closed

    std::string empty = write("empty", "");
    std::string other = write("other", "X\n");
    ASSERT_TRUE(openForInput(f, empty));
    EXPECT_TRUE(atEnd(f));
    // The refused open must leave the empty file current; had it switched to the other one, atEnd
    // would be false.
    EXPECT_FALSE(openForInput(f, other)) << "a file is open already";
    EXPECT_TRUE(atEnd(f)) << "the open file is not disturbed";
    close(f);
    ASSERT_TRUE(openForInput(f, other));
    EXPECT_EQ(lines(f), std::vector<std::string>{"X"});
}

TEST_F(ProgramFileTest, ReopenReadsTheNewFileFromItsStart) {
    std::string first = write("first", "one\ntwo\n");
    std::string second = write("second", "three\n");
    ProgramFile& f = programFile();
    ASSERT_TRUE(openForInput(f, first));
    // "two" is still unread at the close, so any input kept from the first file would show up
    // before "three".
    EXPECT_EQ(readLine(f), "one");
    close(f);
    ASSERT_TRUE(openForInput(f, second));
    EXPECT_EQ(lines(f), std::vector<std::string>{"three"});
}

TEST_F(ProgramFileTest, OnlyRegularFilesOpen) {
    std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for blocking reads waits for a writer, and /dev/zero never ends, so a reader
    // that accepted either could hang. A plain read-only open(2) succeeds on a directory, so an
    // error from open alone would not rule it out.
    for (const std::string& name :
         {dir_, fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
        ProgramFile& f = programFile();
        EXPECT_FALSE(openForInput(f, name)) << name;
        EXPECT_TRUE(atEnd(f)) << name;
    }
}

TEST_F(ProgramFileTest, UnreadableFileDoesNotOpen) {
    std::string path = write("secret", "A\n");
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    // Root reads anything, so the check runs as an unprivileged user.
    const pid_t tester = getpid();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The change of user cannot be undone, so it happens in a child process. The exit status
    // carries the result: 0 for a refused open with atEnd true, 1 otherwise, 3 if the user could
    // not be changed. _exit keeps the child from running the parent's exit handlers or flushing
    // its copied output buffers.
    if (pid == 0) {
        if (geteuid() == 0 && setuid(65534) != 0) _exit(3);
        harness::dieWithParent(tester);  // after the change of user, which clears it
        ProgramFile& f = programFile();
        bool opened = openForInput(f, path);
        _exit(!opened && atEnd(f) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ProgramFileTest, JapaneseNameTypedAsShiftJisFindsUtf8Name) {
    std::string path = write("\xE3\x83\x9A\xE3\x83\xAA.pel", "A\n");  // ペリ in UTF-8
    // The locale belongs to the whole process. The checks after this line are EXPECTs, which do
    // not return early, so the reset to "C" at the end is reached even when one fails.
    ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
    ProgramFile& f = programFile();
    EXPECT_TRUE(openForInput(f, dir_ + "/\x83\x79\x83\x8a.pel"));  // ペリ in code page 932
    EXPECT_EQ(lines(f), std::vector<std::string>{"A"});
    setlocale(LC_ALL, "C");
}

TEST_F(ProgramFileTest, ManyLinesAndLongLines) {
    std::string big;
    for (int i = 0; i < 100000; ++i) big += std::to_string(i) + "\r\n";
    std::string path = write("big", big);
    ProgramFile& f = programFile();
    ASSERT_TRUE(openForInput(f, path));
    std::vector<std::string> got = lines(f);
    ASSERT_EQ(got.size(), 100000u);
    EXPECT_EQ(got.front(), "0");
    EXPECT_EQ(got.back(), "99999");
    close(f);

    // 10 MiB without a line end must come back as a single line, however many pieces it was read
    // in.
    std::string longLine = write("long", std::string(10 * 1024 * 1024, 'q'));
    ASSERT_TRUE(openForInput(f, longLine));
    got = lines(f);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), 10u * 1024 * 1024);
}

}  // namespace
}  // namespace pellith::files
