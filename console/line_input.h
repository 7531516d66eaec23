#pragma once
// The prompted line input: writes a prompt, lets the user type and edit one
// line, and makes that line the InputSource.

#include <string>
#include <string_view>

namespace pellith::console {

// What follows the prompt before the typed line: nothing, as after the
// file-name prompt "?", or "? ", as before a number the program asks for.
enum class AfterPrompt { Nothing, QuestionMark };
// What follows the line once it is ended: nothing, so that the program's
// next output goes on right after the typed text, or a line end.
enum class AfterLine { Nothing, LineEnd };

// Interactive: settles a pending wrap, writes the prompt and what follows it,
// edits a line, writes what follows the line, and makes the line the
// InputSource. Standard input not interactive: writes nothing and makes the
// input stream the InputSource.
void readPromptedLine(std::string_view prompt, AfterPrompt afterPrompt, AfterLine afterLine);

// The one-line editor: returns the bytes typed, without the ending key.
// Always inserting; keys come from the KeyQueue, checked every 25 ms. The
// line is drawn from the cell where the cursor stood, on as many rows as it
// needs, W cells a row. Choices of this editor:
// - W and H are the screen's size when the call begins and stay so until the
//   terminal changes under the line. After a resize the prompt and the line
//   are drawn again at the new width from where the prompt's first cell now
//   stands, and the rest of the screen is blanked (the old drawing's rows);
//   W and H become the new size, so the line keeps standing W cells a row
//   and Up and Down keep moving the cursor one screen row. After a resume
//   from a stop, the prompt and the line are drawn again from the cursor, on
//   a row of their own below what the shell wrote meanwhile. The prompt's
//   bytes are taken to be one cell each, as "?" and "? " are.
// - When the cell of the cursor has scrolled off the top of the screen (a
//   line longer than the screen), the cursor is shown on row 1, column 1
//   until a move brings its cell back; a redraw leaves out the part above.
// - A lead byte whose trail byte is not typed yet is drawn as the display
//   draws any lone lead byte (a replacement glyph); it becomes the character
//   once the trail byte lands next to it.
// - With standard output not a terminal, the inserted bytes are echoed as
//   they are typed and nothing else is drawn.
// - A terminal that is gone ends the process with status 0, as nothing can
//   be typed any more; with no terminal at all (tests) the line ends when the
//   queue is empty.
std::string editLine();

}  // namespace pellith::console
