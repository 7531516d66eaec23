// The program file reader on arbitrary file bytes. Reading ends; the lines
// with their terminators never hold more bytes than the file; the reader's
// position never passes the file's size; a 0x1A ends the text exactly as the
// end of the file would; and where the file holds no 0x1A, CR or NUL, the
// lines are the file split at LF; and the loader, which reads the lines
// straight into one text, gives the lines each followed by CR LF.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "files/program_file.h"
#include "files/program_text.h"
#include "fuzz/fuzz_support.h"

using namespace pellith::files;
using pellith::fuzz::check;

namespace {

// The reader opens the memory file by name.
const std::string& holding(std::string_view bytes) {
    const int fd = pellith::fuzz::memoryFileHolding(bytes);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    return path;
}

std::vector<std::string> readAllLines(std::string_view bytes) {
    const std::string& path = holding(bytes);
    ProgramFile file;
    check(openForInput(file, path));
    check(file.size == bytes.size());
    std::vector<std::string> lines;
    uint64_t delivered = 0;  // the lines' bytes plus one terminator byte for each line but the last
    while (!atEnd(file)) {
        check(lines.size() <= bytes.size());  // each line but a lone empty one consumes a byte
        uint64_t before = file.position;
        lines.push_back(readLine(file));
        check(file.position >= before + lines.back().size());
        check(file.position <= file.size);
        delivered += lines.back().size() + (lines.size() > 1 ? 1 : 0);
        check(delivered <= bytes.size());
    }
    check(readLine(file).empty());
    close(file);
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines = readAllLines(bytes);

    ProgramFile file;
    if (openForInput(file, holding(bytes)) && !atEnd(file)) {
        std::string joined;
        for (const std::string& line : lines) joined += line + "\r\n";
        check(loadProgramText(file) == joined);
    }
    close(file);

    std::size_t eot = bytes.find('\x1A');
    if (eot != std::string_view::npos) {
        // The same lines as a file that ends where the 0x1A stands; a 0x1A at
        // the very start still gives one empty line.
        std::vector<std::string> before = readAllLines(bytes.substr(0, eot));
        if (eot == 0) before = {""};
        check(lines == before);
    } else if (bytes.find_first_of(std::string_view("\r\0", 2)) == std::string_view::npos) {
        std::vector<std::string> expected;
        std::size_t start = 0;
        while (start < bytes.size()) {
            std::size_t lf = bytes.find('\n', start);
            if (lf == std::string_view::npos) lf = bytes.size();
            expected.emplace_back(bytes.substr(start, lf - start));
            start = lf + 1;
        }
        check(lines == expected);
    }
    return 0;
}
