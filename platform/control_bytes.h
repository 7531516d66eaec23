#pragma once
// The control bytes the program gives a meaning to, by name, one definition
// each: the screen's write rules, the line editor's keys, the answer fields,
// the key decoder and the program file reader all read the same bytes.

#include <cstdint>

namespace pellith::control {

inline constexpr uint8_t kBel = 0x07;  // sounds the tone
inline constexpr uint8_t kBs = 0x08;   // Backspace, Ctrl+H
inline constexpr uint8_t kTab = 0x09;  // Tab, Ctrl+I
inline constexpr uint8_t kLf = 0x0A;   // line feed, Ctrl+J
inline constexpr uint8_t kCr = 0x0D;   // carriage return, Enter, Ctrl+M
// Ctrl+Z: the end of a text file in the DOS tradition; the program text
// ends before it.
inline constexpr uint8_t kCtrlZ = 0x1A;
inline constexpr uint8_t kEsc = 0x1B;
// DEL: what most terminals send for the Backspace key (their erase character).
inline constexpr uint8_t kDel = 0x7F;

}  // namespace pellith::control
