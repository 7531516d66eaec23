#include "platform/files.h"

#include <fcntl.h>
#include <signal.h>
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
    const int statError = errno;
    if (!statted || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        if (!statted) return fail(std::strerror(statError));
        if (S_ISDIR(st.st_mode)) return fail(std::strerror(EISDIR));
        return fail("Not a regular file");
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    size = static_cast<uint64_t>(st.st_size);
    return fd;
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
    return ::fstat(a, &x) == 0 && ::fstat(b, &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

namespace {

void (*gInterruptHandler)() = nullptr;

void onInterrupt(int) {
    if (gInterruptHandler != nullptr) gInterruptHandler();
}

}  // namespace

void catchInterrupt(void (*handler)()) {
    gInterruptHandler = handler;
    struct sigaction interrupt {};
    interrupt.sa_handler = onInterrupt;
    interrupt.sa_flags = SA_RESETHAND;  // a second Ctrl+C ends the process at once
    sigemptyset(&interrupt.sa_mask);
    ::sigaction(SIGINT, &interrupt, nullptr);
    ::sigaction(SIGTERM, &interrupt, nullptr);
}

}  // namespace pellith::platform
