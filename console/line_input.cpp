#include "console/line_input.h"

#include "console/input_source.h"
#include "console/keys.h"
#include "console/output.h"
#include "platform/tty.h"

namespace pellith::console {
namespace {

int& interactiveOverride() {
    static int value = -1;  // -1: ask the terminal
    return value;
}

}  // namespace

bool inputIsInteractive() {
    if (interactiveOverride() >= 0) return interactiveOverride() == 1;
    return platform::startTerminal().inputIsTerminal;
}

void setInteractiveForTesting(bool interactive) {
    interactiveOverride() = interactive ? 1 : 0;
}

std::string editLine() {
    return {};
}

void readPromptedLine(std::string_view prompt, bool addQuestionMark, bool newlineAfter) {
    if (!inputIsInteractive()) {
        useInputStream();
        return;
    }
    settleWrap();
    if (!prompt.empty()) writeText(prompt);
    if (addQuestionMark) writeText("? ");
    std::string line = editLine();
    if (newlineAfter) writeNewline();
    useInputLine(std::move(line));
}

}  // namespace pellith::console
