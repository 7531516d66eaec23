// How soon pellith-lsp's diagnostics arrive after a change to a 1 MB program:
// the server started on pipes as an editor starts it, the program opened,
// then one-character edits, each timed from its didChange to the
// publishDiagnostics of its version (goal: under 200 ms), and the semantic
// tokens of the result.
// Usage: bench_lsp PELLITH_LSP [MEGABYTES] [CHANGES]
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/lsp_client.h"

namespace {

using pellith::harness::Json;
using Clock = std::chrono::steady_clock;

// Ordinary code, a line at a time: loops, fetches and stores, output,
// strings, comments, and a warning every few lines (digits that extend a value).
std::string program(std::size_t bytes) {
    const char* lines[] = {
        "#0A![aA@#1+A!A@.;A@#1000<a]",
        "(count the cells) #0B![bB@#2*B@+C!C@#1+C! B@#1+B!B@#500<b]",
        "\"a string that is written out\";  #65\\ #10\\",
        "A@#3/ 7+. ;",
        "#1 #2+ #3* #4- #5< #6> #7= #8& #9| ^!",
    };
    std::string text;
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        text += lines[i % 5];
        text += '\n';
    }
    return text;
}

// The server's peak resident memory, in MB, from /proc.
double peakMegabytes(pid_t pid) {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (f == nullptr) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    std::fclose(f);
    return static_cast<double>(kb) / 1024;
}

double millisecondsSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace pellith::harness;
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_lsp PELLITH_LSP [MEGABYTES] [CHANGES]\n");
        return 2;
    }
    const double megabytes = argc > 2 ? std::atof(argv[2]) : 1.0;
    const int changes = argc > 3 ? std::atoi(argv[3]) : 21;
    const std::string uri = "file:///bench.pel";
    const std::string text = program(static_cast<std::size_t>(megabytes * 1024 * 1024));

    LspClient c = startLspServer(argv[1]);
    initializeServer(c);
    auto start = Clock::now();
    notify(c, "textDocument/didOpen",
           {{"textDocument",
             {{"uri", uri}, {"languageId", "pellith"}, {"version", 1}, {"text", text}}}});
    auto first = diagnosticsFor(c, uri, 60000);
    if (!first) return 1;
    const double open = millisecondsSince(start);
    const std::size_t warnings = (*first)["diagnostics"].size();

    std::vector<double> times;
    for (int v = 2; v < 2 + changes; ++v) {
        // Type a digit in the middle of the text, then take it out again.
        const int line = 5000 + v % 7;
        const Json range = {{"start", {{"line", line}, {"character", 3}}},
                            {"end", {{"line", line}, {"character", v % 2 ? 4 : 3}}}};
        start = Clock::now();
        notify(c, "textDocument/didChange",
               {{"textDocument", {{"uri", uri}, {"version", v}}},
                {"contentChanges", {{{"range", range}, {"text", v % 2 ? "" : "7"}}}}});
        for (;;) {
            auto d = diagnosticsFor(c, uri, 60000);
            if (!d) return 1;
            if ((*d)["version"] == v) break;
        }
        times.push_back(millisecondsSince(start));
    }
    // The semantic tokens an editor asks for after a change: some 5 million
    // numbers, timed to the reply's last byte (the only message still to come).
    start = Clock::now();
    request(c, "textDocument/semanticTokens/full", {{"textDocument", {{"uri", uri}}}});
    if (!skipMessage(c, 60000)) return 1;
    const double tokens = millisecondsSince(start);
    std::sort(times.begin(), times.end());
    std::printf(
        "%.1f MB program (%zu diagnostics): open to diagnostics %.0f ms; change to "
        "diagnostics, %d changes: median %.1f ms, fastest %.1f ms, slowest %.1f ms; semantic "
        "tokens %.0f ms; the server's peak memory %.0f MB\n",
        static_cast<double>(text.size()) / 1e6, warnings, open, changes, times[times.size() / 2],
        times.front(), times.back(), tokens, peakMegabytes(c.server.pid));
    request(c, "shutdown", nullptr);
    notify(c, "exit", nullptr);
    return endServer(c) == 0 ? 0 : 1;
}
