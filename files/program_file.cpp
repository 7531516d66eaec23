#include "files/program_file.h"

#include <algorithm>
#include <cerrno>

#include "platform/control_bytes.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/signals.h"

namespace pellith::files {
namespace {

// The read-ahead: large enough that a big program loads at the speed of the
// disk (bench/file_load.cpp); its size is no part of the rules.
constexpr std::size_t kBufferSize = 64 * 1024;
// Pellith 1.2 reads a line in pieces of at most 511 bytes, and what stands at
// the end of a piece (a CR, NUL bytes) decides there where its lines break:
// the same pieces here load every file into the same program text.
constexpr std::size_t kPieceMax = 511;
using control::kCr;
using control::kCtrlZ;
using control::kLf;

// The file open on `fd`, of `size` bytes, read from its first byte.
void adopt(ProgramFile& file, int fd, uint64_t size) {
    file.fd = fd;
    file.size = size;
    file.position = 0;
    file.endReached = false;
    file.textEnded = false;
    file.buffer.assign(kBufferSize, 0);
    file.bufferPos = 0;
    file.bufferEnd = 0;
    file.fileExhausted = false;
}

bool holdsHighBytes(std::string_view name) {
    for (unsigned char c : name)
        if (c >= 0x80) return true;
    return false;
}

// Makes sure at least `want` bytes follow bufferPos, unless the file is used up.
void fill(ProgramFile& f, std::size_t want) {
    if (f.bufferEnd - f.bufferPos >= want || f.fileExhausted) return;
    if (f.bufferPos > 0) {
        std::size_t left = f.bufferEnd - f.bufferPos;
        for (std::size_t i = 0; i < left; ++i) f.buffer[i] = f.buffer[f.bufferPos + i];
        f.bufferPos = 0;
        f.bufferEnd = left;
    }
    while (f.bufferEnd - f.bufferPos < want && !f.fileExhausted) {
        // Loading a big file takes a while: a signal is acted on between reads.
        if (platform::signalsPending()) platform::serviceSignals();
        long n =
            platform::readBytes(f.fd, f.buffer.data() + f.bufferEnd, f.buffer.size() - f.bufferEnd);
        if (n > 0) {
            f.bufferEnd += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // The end of the file, or a read error: either way the text ends here.
            f.fileExhausted = true;
        }
    }
}

// Reads one piece of the text onto the end of `out`: at most kPieceMax delivered
// bytes, stopping right after an LF or where the text ends (which sets the
// end flag).
void readPiece(ProgramFile& f, std::string& out) {
    const std::size_t start = out.size();
    while (out.size() - start < kPieceMax) {
        if (f.textEnded) {
            f.endReached = true;
            return;
        }
        fill(f, 2);
        // Ordinary bytes go over in one copy; only CR, LF and 0x1A need a look.
        std::size_t run = 0;
        std::size_t room = std::min(kPieceMax - (out.size() - start), f.bufferEnd - f.bufferPos);
        const unsigned char* next = f.buffer.data() + f.bufferPos;
        while (run < room && next[run] != kCr && next[run] != kLf && next[run] != kCtrlZ) ++run;
        if (run > 0) {
            out.append(reinterpret_cast<const char*>(next), run);
            f.bufferPos += run;
            f.position += run;
            continue;
        }
        if (f.bufferPos == f.bufferEnd) {
            f.textEnded = true;
            continue;
        }
        unsigned char b = f.buffer[f.bufferPos];
        if (b == kCtrlZ) {
            f.textEnded = true;
            continue;
        }
        if (b == kCr && f.bufferEnd - f.bufferPos >= 2 && f.buffer[f.bufferPos + 1] == kLf) {
            f.bufferPos += 2;
            f.position += 2;
            b = kLf;
        } else {
            f.bufferPos += 1;
            f.position += 1;
        }
        out.push_back(static_cast<char>(b));
        if (b == kLf) return;
    }
}

}  // namespace

ProgramFile& programFile() {
    static ProgramFile file;
    return file;
}

bool openForInput(ProgramFile& file, std::string_view name) {
    if (file.fd >= 0) return false;
    uint64_t size = 0;
    int fd = platform::openFileForReading(std::string(name), size);
    if (fd < 0 && holdsHighBytes(name)) {
        // A Japanese name typed at the prompt arrives as code page 932 bytes;
        // the file system holds names in the locale's character set.
        if (auto converted = platform::cp932ToLocale(name); converted && *converted != name)
            fd = platform::openFileForReading(*converted, size);
    }
    if (fd < 0) return false;
    adopt(file, fd, size);
    return true;
}

bool openDescriptor(ProgramFile& file, int fd) {
    if (file.fd >= 0) return false;
    uint64_t size = 0;
    if (!platform::rewindRegularFile(fd, size)) return false;
    adopt(file, fd, size);
    return true;
}

bool atEnd(ProgramFile& file) {
    if (file.fd < 0 || file.endReached || file.position >= file.size) return true;
    // Reaching a 0x1A counts as reaching the end, once a byte before it was consumed.
    if (file.position > 0) {
        fill(file, 1);
        if (file.bufferPos < file.bufferEnd && file.buffer[file.bufferPos] == kCtrlZ) return true;
        if (file.bufferPos == file.bufferEnd) return true;  // the file ended early or failed
    }
    return false;
}

void appendLine(ProgramFile& file, std::string& out) {
    if (file.fd < 0) return;
    for (;;) {
        // The piece goes straight onto the end of `out`, and what the rules
        // drop from it is cut off again: no line is ever held on its own.
        // The NUL bytes at the end of a piece are dropped, as Pellith 1.2
        // drops them: its reader took a piece to end at its last byte that is
        // not NUL (so a CR there ends the line). NULs inside a piece stay.
        const std::size_t start = out.size();
        readPiece(file, out);
        if (out.size() == start) return;
        std::size_t k = out.size();
        while (k > start && out[k - 1] == '\0') --k;
        if (k == start) {  // all NUL: adds nothing
            out.resize(start);
            continue;
        }
        --k;  // the piece's last byte that is not NUL
        unsigned char last = static_cast<unsigned char>(out[k]);
        if (last == kLf) {
            if (k > start && static_cast<unsigned char>(out[k - 1]) == kCr) --k;
            out.resize(k);
            return;
        }
        if (last == kCr) {
            out.resize(k);
            return;
        }
        out.resize(k + 1);
    }
}

std::string readLine(ProgramFile& file) {
    std::string line;
    appendLine(file, line);
    return line;
}

void close(ProgramFile& file) {
    if (file.fd < 0) return;
    platform::closeFile(file.fd);
    file = ProgramFile{};
}

}  // namespace pellith::files
