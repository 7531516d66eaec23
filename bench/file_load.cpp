// Loads a large program file into its program text, as the driver does, and
// reports the time and throughput. Usage: bench_file_load [megabytes]
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "files/program_file.h"
#include "files/program_text.h"

int main(int argc, char** argv) {
    const long megabytes = argc > 1 ? std::atol(argv[1]) : 50;
    char path[] = "/tmp/pellith-bench-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return 1;
    ::close(fd);
    {
        // Lines of 40 to 120 bytes of program-like text, CR LF terminated.
        std::ofstream out(path, std::ios::binary);
        std::string line;
        long written = 0;
        for (unsigned i = 0; written < megabytes * 1024 * 1024; ++i) {
            line.assign(40 + i % 81, static_cast<char>('!' + i % 90));
            line += "\r\n";
            out << line;
            written += static_cast<long>(line.size());
        }
    }
    double best = 1e9;
    std::size_t textBytes = 0;
    for (int run = 0; run < 5; ++run) {
        auto start = std::chrono::steady_clock::now();
        pellith::files::ProgramFile& f = pellith::files::programFile();
        if (!pellith::files::openForInput(f, path)) return 1;
        std::string text = pellith::files::loadProgramText(f);
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds < best) best = seconds;
        textBytes = text.size();
    }
    std::remove(path);
    std::printf("file_load: %ld MB, a text of %zu bytes, best of 5: %.3f s (%.0f MB/s)\n",
                megabytes, textBytes, best, static_cast<double>(megabytes) / best);
    return 0;
}
