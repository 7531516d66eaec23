#pragma once
// The commands' effects that go through the console beyond a plain write:
// the character output, which clears the screen for 12, a run of line ends,
// and the number input. The run loop and the native code's calls out both use them.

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

// A run of ";": its line ends one after the other. Out of the run loop's
// way, which keeps its registers for the ops that need them.
[[gnu::noinline]] inline void writeNewlines(uint32_t count) {
    for (uint32_t n = 0; n < count; ++n) console::writeNewline();
}

// "?": the prompted line, then its number field.
inline uint16_t inputNumber() {
    console::readPromptedLine("", console::AfterPrompt::QuestionMark, console::AfterLine::Nothing);
    return console::takeNumberField();
}

}  // namespace pellith::interpreter
