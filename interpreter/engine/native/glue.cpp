#include "interpreter/engine/native/glue.h"

#include <string_view>

#include "console/output.h"
#include "interpreter/engine/console_effects.h"
#include "platform/signals.h"

namespace pellith::interpreter::native::glue {

void writeNumber(uint32_t value) noexcept {
    console::writeUnsigned(static_cast<uint16_t>(value));
}

void writeChar(uint32_t value) noexcept {
    interpreter::writeChar(static_cast<uint16_t>(value));
}

void writeNewline() noexcept {
    console::writeNewline();
}

void writeNewlines(uint32_t count) noexcept {
    interpreter::writeNewlines(count);
}

void writeBytes(const char* bytes, std::size_t length) noexcept {
    console::writeEachByte(std::string_view(bytes, length));
}

uint32_t inputNumber() noexcept {
    return interpreter::inputNumber();
}

void serviceSignals() noexcept {
    platform::serviceSignals();
}

}  // namespace pellith::interpreter::native::glue
