#pragma once
// Text and number fields taken from the InputSource: commas separate fields,
// double quotes may enclose one, and the line end ends it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pellith::console {

enum class FieldKind { Text, Number };

struct Field {
    std::string bytes;
    bool floating = false;  // held ".", "e", "E", "d" or "D" before any "&"
};

// The longest fields Pellith 1.2 takes. A longer one is cut there and what
// follows it is left to the delimiter skip, which decides where the next field
// of a stream begins: with the same limits an answer file gives the same
// fields here.
constexpr std::size_t kTextFieldMax = 4096;
constexpr std::size_t kNumberFieldMax = 67;

Field takeField(FieldKind kind, std::size_t maxLength);
// The field, cut before its first NUL byte.
std::string takeTextField();
// The field converted to a 16-bit value.
uint16_t takeNumberField();

// The conversion of a number field's bytes (as takeField left them) to its
// 16-bit value.
uint16_t numberFieldValue(std::string_view bytes, bool floating);

}  // namespace pellith::console
