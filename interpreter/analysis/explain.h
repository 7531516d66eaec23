#pragma once
// What a piece of a program does, in a sentence or two: what an editor
// shows for the piece under the mouse (the playground's and the language
// server's). A command's own words are command_help's; these add what the
// reading knows of the piece here.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "interpreter/analysis/source_lines.h"
#include "interpreter/analysis/tokens.h"

namespace pellith::interpreter {

// The words for token `index` of the reading, in UTF-8. Program bytes appear
// in them only as visible ASCII ("byte 200" for any other).
std::string explainToken(const TokenReading& reading, const SourceLines& lines, std::size_t index);

// Words for a text position ("line 3, column 5"), as the editor counts them.
using Where = std::function<std::string(uint64_t position)>;
// The same, with the places said by `where`.
std::string explainToken(const TokenReading& reading, std::size_t index, const Where& where);

}  // namespace pellith::interpreter
