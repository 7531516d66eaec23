// Files and the standard streams on Windows, through the system's handles:
// bytes as they are stored, never the C library's text mode. A name's bytes
// are UTF-8 (a name typed in code page 932 is tried again converted, by the
// program file reader).
#include "platform/files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <optional>

namespace pellith::platform {
namespace {

std::optional<std::wstring> wideName(const std::string& path) {
    if (path.empty()) return std::nullopt;
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                        static_cast<int>(path.size()), nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                          wide.data(), n);
    return wide;
}

// The system's reason, in the words the POSIX build uses.
const char* reasonFor(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH: return "No such file or directory";
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return "Permission denied";
        default: return "Input/output error";
    }
}

int fail(std::string* problem, const char* why) {
    if (problem != nullptr) *problem = why;
    return -1;
}

HANDLE handleOf(int file) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(file));
}

int descriptorOf(HANDLE h, int flags) {
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
    if (fd < 0) ::CloseHandle(h);
    return fd;
}

}  // namespace

int openFileForReading(const std::string& path, uint64_t& size, std::string* problem) {
    const std::optional<std::wstring> name = wideName(path);
    if (!name) return fail(problem, reasonFor(ERROR_FILE_NOT_FOUND));
    const DWORD attributes = ::GetFileAttributesW(name->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return fail(problem, "Is a directory");
    const HANDLE h = ::CreateFileW(name->c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(problem, reasonFor(::GetLastError()));
    LARGE_INTEGER length{};
    // A device (NUL, CON) or a pipe is no program file.
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        return fail(problem, "Not a regular file");
    }
    if (!::GetFileSizeEx(h, &length) || length.QuadPart < 0) {
        ::CloseHandle(h);
        return fail(problem, reasonFor(::GetLastError()));
    }
    const int fd = descriptorOf(h, _O_RDONLY);
    if (fd < 0) return fail(problem, "Too many open files");
    size = static_cast<uint64_t>(length.QuadPart);
    return fd;
}

bool rewindRegularFile(int file, uint64_t& size) {
    const HANDLE h = handleOf(file);
    LARGE_INTEGER length{};
    const LARGE_INTEGER start{};
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileSizeEx(h, &length) || length.QuadPart < 0 ||
        !::SetFilePointerEx(h, start, nullptr, FILE_BEGIN))
        return false;
    size = static_cast<uint64_t>(length.QuadPart);
    return true;
}

int createFileForWriting(const std::string& path, std::string& problem) {
    const std::optional<std::wstring> name = wideName(path);
    if (!name) {
        problem = reasonFor(ERROR_FILE_NOT_FOUND);
        return -1;
    }
    const HANDLE h = ::CreateFileW(name->c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        problem = reasonFor(::GetLastError());
        return -1;
    }
    const int fd = descriptorOf(h, _O_WRONLY);
    if (fd < 0) problem = "Too many open files";
    return fd;
}

long readBytes(int file, void* buffer, std::size_t capacity) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(capacity, 1 << 30));
    if (::ReadFile(handleOf(file), buffer, want, &got, nullptr)) return static_cast<long>(got);
    // A pipe whose writer has gone has ended.
    const DWORD error = ::GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    // An interrupt cancels a read that waits (CancelSynchronousIo), as a
    // signal interrupts one on POSIX: the caller acts on it and reads again.
    errno = error == ERROR_OPERATION_ABORTED ? EINTR : EIO;
    return -1;
}

long writeBytes(int file, const void* bytes, std::size_t length) {
    DWORD written = 0;
    const DWORD n = static_cast<DWORD>(std::min<std::size_t>(length, 1 << 30));
    if (::WriteFile(handleOf(file), bytes, n, &written, nullptr)) return static_cast<long>(written);
    const DWORD error = ::GetLastError();
    errno = error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA ? EPIPE
            : error == ERROR_DISK_FULL                           ? ENOSPC
                                                                 : EIO;
    return -1;
}

void closeFile(int file) {
    ::_close(file);
}

bool isTerminal(int file) {
    DWORD mode = 0;
    return ::GetConsoleMode(handleOf(file), &mode) != 0;
}

namespace {

bool sameFileInformation(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    return ::GetFileInformationByHandle(a, &x) && ::GetFileInformationByHandle(b, &y) &&
           x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

// A handle that can only ask what the file is (a folder's too).
HANDLE handleToLookAt(const std::string& path) {
    const std::optional<std::wstring> name = wideName(path);
    if (!name) return INVALID_HANDLE_VALUE;
    return ::CreateFileW(name->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

bool sameFile(int a, int b) {
    return sameFileInformation(handleOf(a), handleOf(b));
}

// A process has one console.
bool sameTerminal(int a, int b) {
    return isTerminal(a) && isTerminal(b);
}

bool namesSameFile(const std::string& a, const std::string& b) {
    const HANDLE x = handleToLookAt(a);
    const HANDLE y = handleToLookAt(b);
    const bool same =
        x != INVALID_HANDLE_VALUE && y != INVALID_HANDLE_VALUE && sameFileInformation(x, y);
    if (x != INVALID_HANDLE_VALUE) ::CloseHandle(x);
    if (y != INVALID_HANDLE_VALUE) ::CloseHandle(y);
    return same;
}

// A temporary file that the system deletes when its last handle closes: this
// one, at the end of the process. Opening it again by name needs sharing
// its deletion, as openFileForReading does.
int createScratchFile(std::string& name, std::string& problem) {
    wchar_t folder[MAX_PATH + 1];
    wchar_t path[MAX_PATH + 1];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, folder);
    if (n == 0 || n > MAX_PATH || ::GetTempFileNameW(folder, L"pel", 0, path) == 0) {
        problem = reasonFor(::GetLastError());
        return -1;
    }
    const HANDLE h = ::CreateFileW(
        path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        problem = reasonFor(::GetLastError());
        ::DeleteFileW(path);
        return -1;
    }
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
    name.assign(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, path, -1, name.data(), size, nullptr, nullptr);
    const int fd = descriptorOf(h, _O_WRONLY);
    if (fd < 0) problem = "Too many open files";
    return fd;
}

}  // namespace pellith::platform
