/*
 * Keeps one process-wide input mode, cached by the first query and replaced by each explicit
 * setting.
 */
#include "console/input_mode.h"

#include <optional>

#include "platform/tty.h"

namespace pellith::console {
namespace {

std::optional<InputMode> gMode;

}  // namespace

InputMode inputMode() {
    // A mode set beforehand means startTerminal is not called here.
    if (!gMode)
        gMode = platform::startTerminal().inputIsTerminal ? InputMode::Terminal : InputMode::Stream;
    return *gMode;
}

void useInputMode(InputMode mode) {
    gMode = mode;
}

bool inputIsInteractive() {
    return inputMode() != InputMode::Stream;
}

}  // namespace pellith::console
