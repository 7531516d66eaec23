// Console output throughput: a program's text written through the output
// operations, to a redirected standard output and to a terminal (a pty),
// beside cat of the same bytes.
//
//   bench_output generate FILE MB   writes MB megabytes of program-like output
//   bench_output write FILE [time]  loads FILE as a program's output and writes
//                                   its lines through the output operations: the
//                                   text with writeEachByte, a number at the end
//                                   with writeUnsigned, the line end with
//                                   writeNewline; with "time", the time the
//                                   writing took goes to stderr
//   bench_output null RUNS CMD...   best wall time of CMD, output to /dev/null
//   bench_output pty RUNS CMD...    best wall time of CMD in an 80 x 24 pty whose
//                                   output is read as fast as it comes (cursor
//                                   reports answered), and the bytes it sent
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/output.h"

namespace {

namespace console = pellith::console;

double seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int generate(const char* path, long megabytes) {
    static const char* const words[] = {"total", "=",   "count", "next", "value",
                                        "is",    "and", "loop",  "done", "x",
                                        "(",     ")",   "sum",   ":",    "prime"};
    // ペリス and 何か, as a program's own Shift_JIS text might hold them
    static const char* const japanese[] = {"\x83\x79\x83\x8a\x83\x58", "\x89\xbd\x82\xa9"};
    std::mt19937 random(12345);
    std::ofstream out(path, std::ios::binary);
    long written = 0;
    while (written < megabytes * 1024 * 1024) {
        std::string line;
        const unsigned length = 10 + random() % 60;
        while (line.size() < length) {
            line += random() % 16 == 0 ? japanese[random() % 2] : words[random() % 15];
            line += ' ';
        }
        if (random() % 2 == 0) line += std::to_string(random() % 65536);
        line += "\r\n";
        out << line;
        written += static_cast<long>(line.size());
    }
    return out ? 0 : 1;
}

// A line's trailing number, as writeUnsigned writes it: after a blank, 1 to
// 5 digits, no leading zero, at most 65535. Its value in `value`.
std::size_t numberStart(std::string_view line, unsigned& value) {
    std::size_t start = line.size();
    while (start > 0 && line[start - 1] >= '0' && line[start - 1] <= '9') --start;
    const std::size_t digits = line.size() - start;
    if (digits == 0 || digits > 5 || start == 0 || line[start - 1] != ' ') return line.size();
    if (digits > 1 && line[start] == '0') return line.size();
    value = 0;
    for (std::size_t i = start; i < line.size(); ++i) value = value * 10 + (line[i] - '0');
    return value > 65535 ? line.size() : start;
}

// One line of the program's output: its text, a number at its end, a line end.
struct Line {
    std::string_view text;
    int number = -1;
    bool lineEnd = true;
};

// The file's bytes, mapped (nothing when it cannot be read).
std::string_view mapWhole(const char* path) {
    int fd = ::open(path, O_RDONLY);
    if (fd < 0) return {};
    struct stat st {};
    ::fstat(fd, &st);
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    void* bytes =
        size > 0 ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0) : MAP_FAILED;
    ::close(fd);
    if (bytes == MAP_FAILED) return {};
    return std::string_view(static_cast<const char*>(bytes), size);
}

// Loads the file as the program's output, then writes it through the output
// operations; with `report`, the time the writing took goes to stderr.
int write(const char* path, bool report) {
    const std::string_view text = mapWhole(path);
    std::vector<Line> lines;
    lines.reserve(text.size() / 32);
    for (std::string_view rest(text); !rest.empty();) {
        std::size_t end = rest.find("\r\n");
        Line line;
        line.lineEnd = end != std::string_view::npos;
        if (!line.lineEnd) end = rest.size();
        line.text = rest.substr(0, end);
        unsigned value = 0;
        const std::size_t number = numberStart(line.text, value);
        if (number < line.text.size()) {
            line.number = static_cast<int>(value);
            line.text = line.text.substr(0, number);
        }
        lines.push_back(line);
        rest.remove_prefix(std::min(rest.size(), end + 2));
    }
    const double start = seconds();
    for (const Line& line : lines) {
        console::writeEachByte(line.text);
        if (line.number >= 0) console::writeUnsigned(static_cast<uint16_t>(line.number));
        if (line.lineEnd) console::writeNewline();
    }
    console::flushOutput();
    if (report) std::fprintf(stderr, "%.4f\n", seconds() - start);
    return 0;
}

std::vector<char*> argvOf(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);
    return args;
}

double runToNull(std::vector<char*>& args) {
    const double start = seconds();
    pid_t pid = ::fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status;
    ::waitpid(pid, &status, 0);
    return seconds() - start;
}

// The bytes the last run in a pty sent to the terminal.
long gPtyBytes = 0;

double runInPty(std::vector<char*>& args) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    const double start = seconds();
    int master;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    char bytes[65536];
    std::string tail;
    gPtyBytes = 0;
    for (;;) {
        ssize_t n = ::read(master, bytes, sizeof bytes);
        if (n <= 0) break;
        gPtyBytes += n;
        tail.append(bytes, static_cast<std::size_t>(n));
        if (tail.find("\x1b[6n") != std::string::npos) {
            // The cursor report, and the device attributes that end the wait for it.
            ssize_t ignored = ::write(master, "\x1b[24;1R\x1b[?1;2c", 15);
            (void)ignored;
            tail.clear();
        }
        if (tail.size() > 8) tail.erase(0, tail.size() - 8);
    }
    int status;
    ::waitpid(pid, &status, 0);
    ::close(master);
    return seconds() - start;
}

int best(bool pty, int runs, int argc, char** argv) {
    std::vector<char*> args = argvOf(argc, argv);
    double fastest = 1e9;
    for (int i = 0; i < runs; ++i) {
        const double t = pty ? runInPty(args) : runToNull(args);
        if (t < fastest) fastest = t;
    }
    if (pty)
        std::printf("%.4f %ld\n", fastest, gPtyBytes);
    else
        std::printf("%.4f\n", fastest);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc == 4) return generate(argv[2], std::atol(argv[3]));
    if (mode == "write" && (argc == 3 || argc == 4)) return write(argv[2], argc == 4);
    if ((mode == "null" || mode == "pty") && argc >= 4)
        return best(mode == "pty", std::atoi(argv[2]), argc - 3, argv + 3);
    std::fprintf(stderr, "usage: see the comment at the top of bench/output_bench.cpp\n");
    return 2;
}
