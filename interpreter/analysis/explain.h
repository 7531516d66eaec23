#pragma once
// What a piece of a program does, in a sentence or two: what an editor
// shows for the piece under the mouse.

#include <cstddef>
#include <string>

#include "interpreter/analysis/source_lines.h"
#include "interpreter/analysis/tokens.h"

namespace pellith::interpreter {

// The words for token `index` of the reading, in UTF-8. Program bytes appear
// in them only as visible ASCII ("byte 200" for any other).
std::string explainToken(const TokenReading& reading, const SourceLines& lines, std::size_t index);

}  // namespace pellith::interpreter
