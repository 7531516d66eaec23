#pragma once
// The program file reader: the one file the system reads, opened by name and
// handed out line by line without the terminators.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pellith::files {

struct ProgramFile {
    int fd = -1;            // open when >= 0
    uint64_t size = 0;      // the file's length, measured at opening
    uint64_t position = 0;  // file bytes consumed by reads (CR LF as LF counts two)
    bool endReached = false;
    bool textEnded = false;  // a 0x1A, the end of the file or a read error was met
    // Read-ahead: file bytes [bufferPos, bufferEnd) of `buffer` follow `position`.
    std::vector<unsigned char> buffer;
    std::size_t bufferPos = 0;
    std::size_t bufferEnd = 0;
    bool fileExhausted = false;  // the last read returned the end or failed
};

// The one ProgramFile of the process.
ProgramFile& programFile();

// Opens the named regular file; false when it is open already, when the file
// cannot be opened, or when its length cannot be taken from the file system.
bool openForInput(ProgramFile& file, std::string_view name);
// Opens the regular file already open on `fd` (a memory file holding an
// editor's text, say), from its first byte; the ProgramFile closes it.
bool openDescriptor(ProgramFile& file, int fd);
bool atEnd(ProgramFile& file);
std::string readLine(ProgramFile& file);
// The next line, as readLine gives it, appended to `out`.
void appendLine(ProgramFile& file, std::string& out);
void close(ProgramFile& file);

}  // namespace pellith::files
