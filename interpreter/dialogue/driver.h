#pragma once
// The top-level driver: the file-name dialogue, loading, the run and the
// closing key wait. The process ends inside it, always with status 0.

namespace pellith::interpreter {

[[noreturn]] void runTopLevel();

}  // namespace pellith::interpreter
