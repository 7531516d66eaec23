#pragma once
// What a command byte does, in words: its effect on the stack, the memory
// and the screen, for an editor's hover.

#include <cstdint>
#include <string>

namespace pellith::interpreter {

// One sentence for a command byte; empty for a byte that is no command.
std::string describeCommand(uint8_t b);

}  // namespace pellith::interpreter
