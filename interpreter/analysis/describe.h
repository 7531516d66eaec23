#pragma once
// The disassembler: what the decoder made of a program, as text, to read when
// a test fails or when a program runs other than expected.

#include <string>

#include "interpreter/engine/decode.h"

namespace pellith::interpreter {

// The start op and each defined label's entry op, then one op a line: its
// index, the text positions it stands for (when decoded with positions), its
// name, its fields and its index by their names, and for an op at which the
// run can end, the Pc and flags it then leaves:
//
//   start 0
//   label a: 2
//      0  1-2      PushConst constant=1
//      1  3-4      StoreAt address=0
//      ...
//      6  18-25    FetchLessConstJumpTo address=0 constant=11 label=97 target=2  ends: Pc 25
std::string describe(const DecodedProgram& program);

}  // namespace pellith::interpreter
