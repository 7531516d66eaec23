// The scratch file on Linux: a file in memory, opened again through /proc.
// (Apart from files.cpp, which the browser build shares.)
#include <sys/mman.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace pellith::platform {

int createScratchFile(std::string& name, std::string& problem) {
    const int fd = ::memfd_create("pellith-scratch", MFD_CLOEXEC);
    if (fd < 0) {
        problem = std::strerror(errno);
        return -1;
    }
    name = "/proc/self/fd/" + std::to_string(fd);
    return fd;
}

}  // namespace pellith::platform
