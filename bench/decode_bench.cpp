// Decoding speed: program texts of a few shapes decoded as the run decodes
// them, best of 3, in ms and MB/s.
//   code           ordinary code with strings, comments, a label and jumps
//   comment-1      one long comment holding one label that opens a comment
//   comment-253    the same holding 253 labels, each opening a comment: every
//                  label's chain meets the comment ends the others found
// Usage: bench_decode [megabytes]   (the size of every text; 10 unless given)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "interpreter/engine/decode.h"

namespace {

std::string code(std::size_t size) {
    std::string text = "#0A![a";
    const std::string line = "A@#1+A!A@#9<a]B@.;\"text\"(a note)#12345C!C@#3*.\r\n";
    while (text.size() < size) text += line;
    return text;
}

// "(", then labels each followed by "(" and filler, then ")}".
std::string labelsInAComment(std::size_t size, int labels) {
    std::string text = "(";
    int placed = 0;
    for (int b = 1; b < 256 && placed < labels; ++b) {
        if (b == '(' || b == ')' || b == '"') continue;
        text += std::string{'[', static_cast<char>(b), '('};
        text.append(size / labels, 'x');
        ++placed;
    }
    return text + ")}";
}

void measure(const char* name, const std::string& text) {
    double best = 1e9;
    std::size_t ops = 0, bytes = 0;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const auto program = pellith::interpreter::decodeProgram(text, 1, false, false);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, seconds);
        ops = 0;
        pellith::interpreter::forEachOp(program, [&](uint32_t) { ++ops; });
        bytes = program.end();
    }
    std::printf("%-12s %6.1f MB %9zu ops %7.1f MB of code %9.1f ms %8.0f MB/s\n", name,
                text.size() / 1e6, ops, bytes / 1e6, best * 1e3, text.size() / best / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10;
    const std::size_t size = megabytes * 1000 * 1000;
    measure("code", code(size));
    measure("comment-1", labelsInAComment(size, 1));
    measure("comment-253", labelsInAComment(size, 253));
    return 0;
}
