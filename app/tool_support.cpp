#include "app/tool_support.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "files/program_file.h"
#include "files/program_text.h"
#include "platform/files.h"

namespace pellith::tools {

std::string versionLine(std::string_view toolName) {
    return std::string(toolName) + " " + PELLITH_VERSION;
}

std::optional<std::string> loadProgram(const std::string& path, std::string& reason) {
    // The reader gives no reason when a file does not open; ask the system.
    uint64_t size = 0;
    const int fd = platform::openFileForReading(path, size, &reason);
    if (fd < 0) return std::nullopt;
    platform::closeFile(fd);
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
    uint64_t size = 0;
    const int fd = platform::openFileForReading(path, size);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char chunk[64 * 1024];
    for (;;) {
        const long n = platform::readBytes(fd, chunk, sizeof chunk);
        if (n > 0) {
            bytes.append(chunk, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            platform::closeFile(fd);
            if (n < 0) return std::nullopt;
            return bytes;
        }
    }
}

std::string standardInputAsFile(std::string& reason) {
    std::string name;
    const int fd = platform::createScratchFile(name, reason);
    if (fd < 0) return {};
    char chunk[64 * 1024];
    for (;;) {
        const long n = platform::readBytes(0, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = std::strerror(errno);
            platform::closeFile(fd);
            return {};
        }
        if (n == 0) break;
        Sink file{fd, std::string(chunk, static_cast<std::size_t>(n)), false, 0};
        flush(file);
        if (file.failed) {
            reason = std::strerror(file.error);
            platform::closeFile(fd);
            return {};
        }
    }
    // Open for the rest of the process: the file lives as long as it is.
    return name;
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
    // optopt holds the letter of an unknown short option and is 0 for an unknown long one, so "-x"
    // gives "invalid option -- 'x'" and "--bad" gives "unrecognized option '--bad'".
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
        const long n = platform::writeBytes(sink.fd, data, left);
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
