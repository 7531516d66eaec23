#pragma once
// The prompted line input: writes a prompt, lets the user type and edit one
// line, and makes that line the InputSource.

#include <string>
#include <string_view>

namespace pellith::console {

// Interactive: settles a pending wrap, writes the prompt (and "? " when
// addQuestionMark), edits a line, writes a line end when newlineAfter, and
// makes the line the InputSource. Standard input not interactive: writes
// nothing and makes the input stream the InputSource.
void readPromptedLine(std::string_view prompt, bool addQuestionMark, bool newlineAfter);

// The one-line editor: returns the bytes typed, without the ending key.
std::string editLine();

// True when standard input is an interactive terminal.
bool inputIsInteractive();

// Test seam: readPromptedLine behaves as with an interactive terminal
// (keys come from the KeyQueue) or as with redirected input.
void setInteractiveForTesting(bool interactive);

}  // namespace pellith::console
