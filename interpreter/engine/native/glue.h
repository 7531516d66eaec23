#pragma once
// What the native code calls out to: the console operations, through the
// same functions the run loop uses, and the service of arrived signals. Plain
// functions of 32-bit arguments and results, called by the System V ABI; none
// throws (an exception cannot unwind through generated code, so one that
// escaped would end the process as an uncaught one does).

#include <cstddef>
#include <cstdint>

namespace pellith::interpreter::native::glue {

void writeNumber(uint32_t value) noexcept;                        // "."
void writeChar(uint32_t value) noexcept;                          // backslash
void writeNewline() noexcept;                                     // ";"
void writeNewlines(uint32_t count) noexcept;                      // ";" count times
void writeBytes(const char* bytes, std::size_t length) noexcept;  // a piece of a string
uint32_t inputNumber() noexcept;                                  // "?"
void serviceSignals() noexcept;

}  // namespace pellith::interpreter::native::glue
