#include "interpreter/run.h"

namespace pellith::interpreter {

void runProgram(MachineState&, std::string_view) {}

std::optional<uint64_t> findLabel(std::string_view text, uint8_t label) {
    for (std::size_t p = 0; p + 1 < text.size(); ++p)
        if (text[p] == '[' && static_cast<uint8_t>(text[p + 1]) == label) return p + 1;
    return std::nullopt;
}

}  // namespace pellith::interpreter
