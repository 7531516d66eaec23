#pragma once
// Where the user's input comes from: keys typed at the terminal, the standard
// input stream, or only the keys already in the KeyQueue.

namespace pellith::console {

enum class InputMode {
    // Keys typed at the terminal of standard input: lines are edited at each
    // prompt, and the closing wait takes a key press.
    Terminal,
    // The standard input stream: readPromptedLine writes no prompt and edits
    // nothing, fields come straight from the stream, the closing wait takes
    // no key. Standard input that is no terminal, and the tools that run a
    // program.
    Stream,
    // As Terminal, but with no terminal: the editor and the key wait take
    // only the keys put into the KeyQueue, and a line ends when they run out
    // (a script of keys).
    QueuedKeys,
};

// The mode; decided at first use from standard input (Terminal when it is a
// terminal, else Stream) unless useInputMode came first.
InputMode inputMode();

// From now on input comes as `mode` says, whatever standard input is, and no
// terminal mode is entered for it.
void useInputMode(InputMode mode);

// True when lines are edited at a prompt: Terminal or QueuedKeys.
bool inputIsInteractive();

}  // namespace pellith::console
