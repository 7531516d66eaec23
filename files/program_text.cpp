#include "files/program_text.h"

#include <algorithm>
#include <cstdint>

namespace pellith::files {

namespace {

// No program of a sane size comes near it; a file past it (all NUL, say,
// which adds nothing) must not ask for room the machine cannot give.
constexpr uint64_t kMostReserved = uint64_t{1} << 30;

}  // namespace

std::string loadProgramText(ProgramFile& file) {
    std::string text;
    // Each line grows the text by at most twice the file bytes it consumes
    // (an LF becomes CR LF), plus CR LF after a last line without one. The
    // room is reserved once, so the text is never copied while it grows;
    // what stays unused is never touched and costs no memory.
    text.reserve(static_cast<std::size_t>(std::min(file.size, kMostReserved / 2) * 2 + 2));
    while (!atEnd(file)) {
        appendLine(file, text);
        text += "\r\n";
    }
    close(file);
    return text;
}

}  // namespace pellith::files
