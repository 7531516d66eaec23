#pragma once
// A short text for each op that the decoder turns into exactly that op, made
// from the op table: a fused op's text is the texts of its parts one after the
// other, so every fused op added to the table gets one with no more work.

#include <optional>
#include <ostream>
#include <string>

#include "interpreter/engine/op_table.h"

namespace pellith::interpreter {

// The text, or nothing for the ops the decoder makes on its own (CheckSignals,
// Goto, the end of the text). A jump's text jumps to the label "a", which the caller defines.
std::optional<std::string> sampleText(OpCode op);

// GoogleTest prints an op by its name.
inline void PrintTo(OpCode op, std::ostream* out) {
    *out << opInfo(op).name;
}

}  // namespace pellith::interpreter
