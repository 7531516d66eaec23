#pragma once
// The program text: the lines of an open program file joined into one text,
// each followed by CR LF, as the run sees it.

#include <string>

#include "files/program_file.h"

namespace pellith::files {

// Reads every line of the open file, closes it, and joins the lines, each
// followed by CR LF. Every line is kept, however many. The lines are read
// straight into the one text, which is all the memory loading takes.
std::string loadProgramText(ProgramFile& file);

}  // namespace pellith::files
