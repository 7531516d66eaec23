#include "app/tool_support.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "files/program_file.h"
#include "files/program_text.h"

namespace pellith::tools {

std::string versionLine(std::string_view toolName) {
    return std::string(toolName) + " " + PELLITH_VERSION;
}

std::optional<std::string> loadProgram(const std::string& path, std::string& reason) {
    // The reader gives no reason when a file does not open; ask the system.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    const int statError = errno;
    ::close(fd);
    if (!statted) {
        reason = std::strerror(statError);
        return std::nullopt;
    }
    if (S_ISDIR(st.st_mode)) {
        reason = std::strerror(EISDIR);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = "Not a regular file";
        return std::nullopt;
    }
    files::ProgramFile file;
    if (!files::openForInput(file, path)) {
        reason = "Cannot be opened";
        return std::nullopt;
    }
    if (files::atEnd(file)) {
        files::close(file);
        reason = "Empty file (pellith answers FILE NOT FOUND)";
        return std::nullopt;
    }
    return files::loadProgramText(file);
}

std::optional<std::string> readFileBytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            bytes.append(chunk, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            ::close(fd);
            if (n < 0) return std::nullopt;
            return bytes;
        }
    }
}

std::string standardInputAsFile(std::string& reason) {
    const int fd = ::memfd_create("pellith-stdin", MFD_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return {};
    }
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(0, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = std::strerror(errno);
            ::close(fd);
            return {};
        }
        if (n == 0) break;
        Sink file{fd, std::string(chunk, static_cast<std::size_t>(n)), false, 0};
        flush(file);
        if (file.failed) {
            reason = std::strerror(file.error);
            ::close(fd);
            return {};
        }
    }
    // Open for the rest of the process: the name reaches it through /proc.
    return "/proc/self/fd/" + std::to_string(fd);
}

bool parseCount(const char* s, uint64_t& n) {
    if (*s < '0' || *s > '9') return false;
    errno = 0;
    char* end = nullptr;
    n = std::strtoull(s, &end, 10);
    return errno == 0 && *end == '\0';
}

void reportProblem(std::string_view tool, std::string_view what, std::string_view reason) {
    Sink err{2, {}, false, 0};
    err.buffer.append(tool).append(": ").append(what).append(": ").append(reason).append("\n");
    flush(err);
}

std::string optionProblem(char** argv, int code) {
    const std::string arg = argv[optind - 1];
    if (code == ':') {
        if (arg.starts_with("--")) return "option '" + arg + "' requires an argument";
        return std::string("option requires an argument -- '") + static_cast<char>(optopt) + "'";
    }
    if (optopt != 0) return std::string("invalid option -- '") + static_cast<char>(optopt) + "'";
    return "unrecognized option '" + arg + "'";
}

int usageError(std::string_view tool, std::string_view problem, std::string_view usage) {
    Sink err{2, {}, false, 0};
    err.buffer.append(tool).append(": ").append(problem).append("\n");
    err.buffer.append(usage).append("\n");
    err.buffer.append("Try '").append(tool).append(" --help' for more information.\n");
    flush(err);
    return 2;
}

int answerOption(int code, char** argv, std::string_view tool, std::string_view usage,
                 std::string_view help) {
    Sink out{1, {}, false, 0};
    switch (code) {
        case 'h': out.buffer.append(usage).append("\n").append(help); break;
        case 'v': out.buffer = versionLine(tool) + "\n"; break;
        default: return usageError(tool, optionProblem(argv, code), usage);
    }
    flush(out);
    return 0;
}

void flush(Sink& sink) {
    const char* data = sink.buffer.data();
    std::size_t left = sink.buffer.size();
    while (left > 0 && !sink.failed) {
        const ssize_t n = ::write(sink.fd, data, left);
        if (n > 0) {
            data += n;
            left -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            sink.failed = true;
            sink.error = n < 0 ? errno : EIO;
        }
    }
    sink.buffer.clear();
}

}  // namespace pellith::tools
