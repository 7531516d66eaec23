#pragma once
// The top-level driver: the file-name dialogue, loading, the run and the
// closing key wait. The process ends inside it, always with status 0.

#include "interpreter/dialogue/session.h"

namespace pellith::interpreter {

// With `run` the run of the loaded program.
[[noreturn]] void runTopLevel(ProgramRunner run);

}  // namespace pellith::interpreter
