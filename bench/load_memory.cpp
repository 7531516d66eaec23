// The peak memory of the whole process while it loads, decodes and runs a big
// program: pellith runs with standard input and output redirected, and the
// kernel's count of its largest resident set is set beside the file's size.
// Usage: bench_load_memory PELLITH [megabytes]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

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

struct Peak {
    long kilobytes = 0;
    double seconds = 0;
    int status = -1;
};

Peak runOn(const std::string& pellith, const std::string& dir, const std::string& name) {
    const std::string input = dir + "/input";
    std::ofstream(input, std::ios::binary) << name << "\n";
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        int in = ::open(input.c_str(), O_RDONLY);
        int out = ::open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::chdir(dir.c_str()))
            ::_exit(127);
        ::execl(pellith.c_str(), "pellith", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    Peak peak;
    rusage usage{};
    ::wait4(pid, &peak.status, 0, &usage);
    peak.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peak.kilobytes = usage.ru_maxrss;
    return peak;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    char* resolved = ::realpath(argv[1], nullptr);  // it runs in the files' folder
    if (resolved == nullptr) return 2;
    const std::string pellith = resolved;
    std::free(resolved);
    const long megabytes = argc > 2 ? std::atol(argv[2]) : 50;
    const long bytes = megabytes * 1024 * 1024;
    char pattern[] = "/tmp/pellith-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const std::string dir = pattern;

    writeLines(dir + "/empty-lines.pel", bytes, [](long) { return std::string("\n"); });
    writeLines(dir + "/ordinary.pel", bytes, ordinaryLine);
    int failed = 0;
    for (const char* name : {"empty-lines.pel", "ordinary.pel"}) {
        Peak peak = runOn(pellith, dir, name);
        const double mb = static_cast<double>(peak.kilobytes) / 1024.0;
        std::printf("load_memory: %-16s %ld MB: peak resident %.0f MB (%.2f x the file), %.2f s\n",
                    name, megabytes, mb, mb / static_cast<double>(megabytes), peak.seconds);
        if (!WIFEXITED(peak.status) || WEXITSTATUS(peak.status) != 0) {
            std::printf("load_memory: %s: pellith ended with status %d\n", name, peak.status);
            failed = 1;
        }
    }
    std::system(("rm -rf '" + dir + "'").c_str());
    return failed;
}
