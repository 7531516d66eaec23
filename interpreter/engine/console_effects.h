#pragma once
// The commands' effects that go through the console beyond a plain write:
// the character output, which clears the screen for 12, and the number
// input. The run loop and the native code's calls out both use them.

#include <cstdint>

#include "console/fields.h"
#include "console/line_input.h"
#include "console/output.h"

namespace pellith::interpreter {

inline void writeChar(uint16_t v) {
    if (v == 12)
        console::clearScreen();
    else
        console::writeByte(v);
}

// "?": the prompted line, then its number field.
inline uint16_t inputNumber() {
    console::readPromptedLine("", console::AfterPrompt::QuestionMark, console::AfterLine::Nothing);
    return console::takeNumberField();
}

}  // namespace pellith::interpreter
