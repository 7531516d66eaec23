#pragma once
// The native tier as the run sees it: regions of the decoded program
// compiled and run as machine code, where this build has the tier and the
// system gives executable memory. Which regions, and when, the run decides
// (interpreter/engine/run.cpp); the tier compiles the blocks it is given and
// leaves the run at the region's exits.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "interpreter/engine/decode.h"
#include "interpreter/engine/machine.h"
#include "interpreter/engine/region.h"

namespace pellith::interpreter::native {

// The code of one region, placed in executable memory until it goes.
struct RegionCode;
struct RegionCodeDeleter {
    void operator()(RegionCode* code) const noexcept;
};
using RegionCodePtr = std::unique_ptr<RegionCode, RegionCodeDeleter>;

// Where a run of a region's code stopped: at the op where the run ended
// (with limitReached when a jump limit ended it), or, with `left`, at the op
// outside the region where the run goes on in the interpreter.
struct NativeStop {
    uint32_t op;
    bool limitReached;
    bool left;
};

// Whether code can be had here: false in a build without the tier and where
// the system refuses executable memory.
bool available();

// The region's code for the program and the text it was decoded from, which
// must outlive it; with `limited`, each taken jump counts one of the jumps
// left, and a jump about to be taken with none left ends the run. Null when
// the tier cannot compile it.
RegionCodePtr compileRegion(const DecodedProgram& program, std::string_view text,
                            const Region& region, bool limited);

// Whether the code can be entered at op `op`: the region's entry and every
// label's entry in it.
bool entersAt(const RegionCode& code, uint32_t op);

// Runs the code on m's stack and memory from op `op`, one it enters at.
NativeStop runRegion(const RegionCode& code, MachineState& m, uint64_t& jumpsLeft, uint32_t op);

// The machine code the tier makes of the whole program (every block reached
// from its start), as text: each op's code after a comment that describeOp
// gives for it. Nothing in a build without the tier.
std::optional<std::string> nativeListing(const DecodedProgram& program, std::string_view text,
                                         const std::function<std::string(uint32_t op)>& describeOp);

}  // namespace pellith::interpreter::native
