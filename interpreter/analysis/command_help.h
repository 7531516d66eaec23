#pragma once
// What a command byte does, in words: its effect on the stack, the memory
// and the screen. The one source of those words: the editors' hovers say a
// command with them (explain.h adds what the reading knows around it).

#include <cstdint>
#include <string>

namespace pellith::interpreter {

// One sentence for a command byte; empty for a byte that is no command.
std::string describeCommand(uint8_t b);

}  // namespace pellith::interpreter
