// The native tier's compile time beside the decoding before it, for program
// texts of a few shapes, best of 3, in ms:
//   code      ordinary code with strings, comments, a label and jumps
//   loops     a thousand labels, each a loop of arithmetic on cells
//   straight  one long run of arithmetic on cells, no jump
// Usage: bench_native_compile [megabytes]   (the size of every text; 1 unless given)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "interpreter/engine/decode.h"
#include "interpreter/engine/native/compile.h"

namespace {

std::string repeated(const std::string& head, const std::string& line, std::size_t size) {
    std::string text = head;
    while (text.size() < size) text += line;
    return text;
}

std::string loops(std::size_t size) {
    std::string text;
    for (int n = 0; text.size() < size; ++n) {
        const char label = static_cast<char>(n % 256);
        text += std::string("#0I![") + label + "I@#3*J@+J!K@J@&K!I@#1+I!I@#100<#" +
                std::to_string(static_cast<unsigned char>(label)) + "]\r\n";
    }
    return text;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void measure(const char* name, const std::string& text) {
    double decodeBest = 1e9, compileBest = 1e9;
    std::size_t ops = 0, codeBytes = 0;
    for (int run = 0; run < 3; ++run) {
        auto start = std::chrono::steady_clock::now();
        const auto program = pellith::interpreter::decodeProgram(text, 1, false, false);
        decodeBest = std::min(decodeBest, seconds(start));
        start = std::chrono::steady_clock::now();
        const auto native = pellith::interpreter::native::translateRegion(
            program, text,
            pellith::interpreter::chooseRegion(program, program.start, {UINT32_MAX, true}), false);
        compileBest = std::min(compileBest, seconds(start));
        if (!native) {
            std::printf("%-9s no native code\n", name);
            return;
        }
        ops = 0;
        pellith::interpreter::forEachOp(program, [&](uint32_t) { ++ops; });
        codeBytes = native->code.size;
    }
    std::printf("%-9s %6.1f MB %8zu ops  decode %7.1f ms  compile %7.1f ms  code %6.1f MB\n", name,
                text.size() / 1e6, ops, decodeBest * 1e3, compileBest * 1e3, codeBytes / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1;
    const std::size_t size = megabytes * 1000 * 1000;
    measure("code",
            repeated("#0A![a", "A@#1+A!A@#9<a]B@.;\"text\"(a note)#12345C!C@#3*.\r\n", size));
    measure("loops", loops(size));
    measure("straight", repeated("", "A@#1+A!B@#3*B!C@A@B@+-C!#12#34#56++D!\r\n", size));
    return 0;
}
