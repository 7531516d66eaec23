#pragma once
// What the fuzz targets share besides their input: a check that stops the
// run where a property fails, and one memory file for the bytes a target
// hands to code that reads a file descriptor or a path.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace pellith::fuzz {

inline void check(bool ok) {
    if (!ok) std::abort();
}

// The process's one memory file, now holding exactly `bytes`; its offset is
// left where it was.
inline int memoryFileHolding(std::string_view bytes) {
    static const int fd = memfd_create("pellith-fuzz", 0);
    check(fd >= 0);
    check(::ftruncate(fd, 0) == 0);
    check(::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
    return fd;
}

}  // namespace pellith::fuzz
