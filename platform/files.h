#pragma once
// Files by name and the standard streams as bytes: the program file, the
// answers read from a redirected standard input, and what the companion
// tools read and write. Every byte goes through as it is stored: no line-end
// or end-of-file translation, on any system.

#include <cstddef>
#include <cstdint>
#include <string>

namespace pellith::platform {

// Opens a regular file for reading, by the bytes of its name, without
// blocking on a FIFO or a device; `size` is its length. -1 when it is no
// regular file or cannot be opened; `problem`, when not null, then says why
// in the system's words ("No such file or directory", "Is a directory",
// "Not a regular file").
int openFileForReading(const std::string& path, uint64_t& size, std::string* problem = nullptr);

// The regular file already open on `file`, read again from its first byte:
// its length in `size`; false when it is no regular file.
bool rewindRegularFile(int file, uint64_t& size);

// Creates or empties a file for writing; -1 (and `problem`) when it cannot be.
int createFileForWriting(const std::string& path, std::string& problem);

// Reads up to `capacity` bytes from a file or a standard stream (0, 1, 2),
// waiting for them: the count, 0 at the end, -1 on an error (errno EINTR
// when a signal interrupted the wait: the caller acts on it and reads again).
long readBytes(int file, void* buffer, std::size_t capacity);

// Writes up to `length` bytes: the count written, or -1 with errno saying
// why (EPIPE when nobody reads a pipe any more).
long writeBytes(int file, const void* bytes, std::size_t length);

void closeFile(int file);

// True when the descriptor is a terminal (a console on Windows).
bool isTerminal(int file);
// True when two descriptors reach the same file.
bool sameFile(int a, int b);

// True when two descriptors reach one terminal, however each was opened (on
// Windows, the process's one console).
bool sameTerminal(int a, int b);
// True when both names exist and reach the same file.
bool namesSameFile(const std::string& a, const std::string& b);

// A file that lives as long as the process and no longer, for bytes that
// are to be opened again by name (a program read from standard input): its
// descriptor, open for writing, with the name to open it by in `name`; -1
// (and `problem`) when it cannot be had.
int createScratchFile(std::string& name, std::string& problem);

}  // namespace pellith::platform
