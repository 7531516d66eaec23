// The peak memory of the whole process while it loads, decodes and runs a big
// program: pellith runs with standard input and output redirected, and the
// kernel's count of its largest resident set is set beside the file's size.
// Besides empty lines and an ordinary program, pellith runs the dense shapes
// that decode to the most ops for their bytes: one command over and over
// (";", "#", the letters), and short stretches of commands and strings
// ("#1.", "\"hello\";", "#1#2+"), each in lines of a megabyte.
// With --trace, the program is pellith-trace, which traces the run into
// /dev/null (its default bound of ten million steps), and then profiles the
// whole run. With --check, it is pellith-check, on the ordinary program and
// on a file of nothing but jumps to a missing label ("a]" over and over), a
// warning every two bytes.
// Usage: bench_load_memory [--trace|--check] PROGRAM [megabytes]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Writes lines made by line(i) until the file holds `bytes` bytes.
template <typename Line>
void writeLines(const std::string& path, long bytes, Line line) {
    std::ofstream out(path, std::ios::binary);
    std::string text;
    for (long i = 0, written = 0; written < bytes; ++i) {
        text = line(i);
        out << text;
        written += static_cast<long>(text.size());
    }
}

// An ordinary program: arithmetic on cells, strings, comments and label
// definitions, CR LF line ends, no jump, so that it runs straight through.
std::string ordinaryLine(long i) {
    switch (i % 5) {
        case 0: return "A@#1+A! B@#3*B! C@A@B@+-C!\r\n";
        case 1: return "\"line of text\";\r\n";
        case 2: return "(a comment that says what the next lines do)\r\n";
        case 3: return std::string("[") + static_cast<char>('a' + i % 26) + " D@#7&D! E@#2/E!\r\n";
        default: return "#12#34#56++. ;\r\n";
    }
}

// The dense shapes: a unit repeated, in lines of about a megabyte (the loader
// takes at most 1001 lines), each a whole number of units.
struct Shape {
    const char* file;
    const char* unit;
};
constexpr Shape kDenseShapes[] = {
    {"newlines.pel", ";"},
    {"hashes.pel", "#"},
    {"letters.pel", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    {"numbers.pel", "#1."},
    {"strings.pel", "\"hello\";"},
    {"sums.pel", "#1#2+"},
};

std::string denseLine(const char* unit) {
    const std::string u = unit;
    std::string line;
    while (line.size() + u.size() < 1024 * 1024) line += u;
    return line + "\n";
}

struct Peak {
    long kilobytes = 0;
    double seconds = 0;
    int status = -1;
};

// Runs argv in the files' folder, standard input from `input`, standard
// output and standard error into /dev/null.
Peak runOn(const std::vector<std::string>& argv, const std::string& dir, const std::string& input) {
    const std::string inputPath = dir + "/input";
    std::ofstream(inputPath, std::ios::binary) << input;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        int in = ::open(inputPath.c_str(), O_RDONLY);
        int out = ::open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0 ||
            ::chdir(dir.c_str()))
            ::_exit(127);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    Peak peak;
    rusage usage{};
    ::wait4(pid, &peak.status, 0, &usage);
    peak.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peak.kilobytes = usage.ru_maxrss;
    return peak;
}

// One way the program is run, on each of `files`.
struct Way {
    const char* what;
    std::vector<std::string> options;
    std::vector<const char*> files;
    bool nameOnInput;  // pellith: the file's name is the first line of input
    int status;        // the exit status it ends with
};

}  // namespace

int main(int argc, char** argv) {
    int arg = 1;
    const std::string mode = argc > 1 && argv[1][0] == '-' ? argv[1] : "";
    if (!mode.empty()) ++arg;
    if (argc <= arg) return 2;
    char* resolved = ::realpath(argv[arg], nullptr);  // it runs in the files' folder
    if (resolved == nullptr) return 2;
    const std::string program = resolved;
    std::free(resolved);
    const long megabytes = argc > arg + 1 ? std::atol(argv[arg + 1]) : 50;
    const long bytes = megabytes * 1024 * 1024;
    char pattern[] = "/tmp/pellith-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const std::string dir = pattern;

    writeLines(dir + "/empty-lines.pel", bytes, [](long) { return std::string("\n"); });
    writeLines(dir + "/ordinary.pel", bytes, ordinaryLine);
    if (mode == "--check")
        writeLines(dir + "/jumps.pel", bytes, [](long) { return std::string("a]"); });
    const std::vector<const char*> programs = {"empty-lines.pel", "ordinary.pel"};
    std::vector<const char*> runPrograms = programs;
    if (mode.empty()) {
        for (const Shape& shape : kDenseShapes) {
            const std::string line = denseLine(shape.unit);
            writeLines(dir + "/" + shape.file, bytes, [&](long) { return line; });
            runPrograms.push_back(shape.file);
        }
    }
    std::vector<Way> ways;
    if (mode == "--trace") {
        ways = {{"traced", {"-o", "/dev/null"}, programs, false, 0},
                {"profiled",
                 {"--profile", "--max-steps", "1000000000", "-o", "/dev/null"},
                 programs,
                 false,
                 0}};
    } else if (mode == "--check") {
        ways = {{"checked", {}, {"ordinary.pel"}, false, 0},
                {"checked", {}, {"jumps.pel"}, false, 1}};
    } else {
        ways = {{"run", {}, runPrograms, true, 0}};
    }
    int failed = 0;
    for (const Way& way : ways) {
        for (const char* name : way.files) {
            std::vector<std::string> command = {program};
            command.insert(command.end(), way.options.begin(), way.options.end());
            if (!way.nameOnInput) command.push_back(name);
            Peak peak = runOn(command, dir, way.nameOnInput ? std::string(name) + "\n" : "");
            const double mb = static_cast<double>(peak.kilobytes) / 1024.0;
            std::printf(
                "load_memory: %-16s %-9s %ld MB: peak resident %.0f MB (%.2f x the file), "
                "%.2f s\n",
                name, way.what, megabytes, mb, mb / static_cast<double>(megabytes), peak.seconds);
            if (!WIFEXITED(peak.status) || WEXITSTATUS(peak.status) != way.status) {
                std::printf("load_memory: %s: ended with status %d\n", name, peak.status);
                failed = 1;
            }
        }
    }
    std::system(("rm -rf '" + dir + "'").c_str());
    return failed;
}
