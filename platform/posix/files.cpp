/*
 * Implements the file calls directly on POSIX descriptors, which translate no bytes. Opening for
 * reading and rewinding both check with fstat on the open descriptor, so the type and length
 * belong to the very file that will be read. The comparisons rest on the device and inode numbers,
 * or on the terminal's device number, and any failed query counts as "not the same".
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pellith::platform {

int openFileForReading(const std::string& path, uint64_t& size, std::string* problem) {
    auto fail = [problem](const char* why) {
        if (problem != nullptr) *problem = why;
        return -1;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(std::strerror(errno));
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    // Kept now because close may overwrite errno before the reason is reported.
    const int statError = errno;
    if (!statted || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        if (!statted) return fail(std::strerror(statError));
        if (S_ISDIR(st.st_mode)) return fail(std::strerror(EISDIR));
        return fail("Not a regular file");
    }
    // O_NONBLOCK was wanted only for the open; the caller gets a descriptor with ordinary blocking
    // reads.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    size = static_cast<uint64_t>(st.st_size);
    return fd;
}

bool rewindRegularFile(int file, uint64_t& size) {
    struct stat st {};
    if (::fstat(file, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        ::lseek(file, 0, SEEK_SET) != 0)
        return false;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

int createFileForWriting(const std::string& path, std::string& problem) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) problem = std::strerror(errno);
    return fd;
}

long readBytes(int file, void* buffer, std::size_t capacity) {
    return ::read(file, buffer, capacity);
}

long writeBytes(int file, const void* bytes, std::size_t length) {
    return ::write(file, bytes, length);
}

void closeFile(int file) {
    ::close(file);
}

bool isTerminal(int file) {
    return ::isatty(file) == 1;
}

bool sameFile(int a, int b) {
    struct stat x {
    }, y{};
    // An inode number is unique only within its device, so both must match.
    return ::fstat(a, &x) == 0 && ::fstat(b, &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

bool sameTerminal(int a, int b) {
    struct stat x {
    }, y{};
    // st_rdev is the device a node stands for, so two different nodes for one terminal device
    // still match.
    return ::isatty(a) == 1 && ::isatty(b) == 1 && ::fstat(a, &x) == 0 && ::fstat(b, &y) == 0 &&
           x.st_rdev == y.st_rdev;
}

bool namesSameFile(const std::string& a, const std::string& b) {
    struct stat x {
    }, y{};
    // stat follows symbolic links: a link and its target count as one file.
    return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

}  // namespace pellith::platform
