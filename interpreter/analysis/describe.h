#pragma once
// The disassembler: what the decoder made of a program, as text, to read when
// a test fails or when a program runs other than expected; and the machine
// code the native tier makes of it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "interpreter/analysis/source_lines.h"
#include "interpreter/engine/decode.h"

namespace pellith::interpreter {

// The start op and each defined label's entry op, then one op a line: its
// offset in the code (by which jumps, joins and label entries name it), the
// text positions it stands for (when decoded with positions), its name, its
// fields and its index by their names, and for an op at which the run can
// end, the Pc and flags it then leaves:
//
//   start 0
//   label a: 6
//      0  1-2      PushConst constant=1
//      3  3-4      StoreAt address=0
//      ...
//     17  18-25    FetchLessConstJumpTo address=0 constant=11 label=97 target=6  ends: Pc 25
//
// With `lines`, the positions are lines and columns ("2:4-9", "2:4-3:1").
std::string describe(const DecodedProgram& program, const SourceLines* lines = nullptr);

// One op as describe() has it on its line.
std::string describeOp(const DecodedProgram& program, uint32_t op,
                       const SourceLines* lines = nullptr);

// The native tier's code for the program, from its start: AsmJit's listing,
// each op's code after a comment that describes the op as describeOp does.
// Nothing in a build without the tier.
std::optional<std::string> describeNative(const DecodedProgram& program, std::string_view text,
                                          const SourceLines* lines = nullptr);

}  // namespace pellith::interpreter
