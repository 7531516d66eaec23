#pragma once
// The browser build's back end: a region of a decoded program written as a
// WebAssembly module, which the engine the core runs in compiles to machine
// code of its own.
//
// The module's one function works on the MachineState in place: the six
// cells in locals (which the engine's optimizing tier keeps in registers, so
// that the stack moves cost nothing), the memory cells at their place in the
// core's linear memory. Its blocks are the region's, in op order, and its
// loops WebAssembly loops (layout.h): a jump back to a loop's header is a
// branch to the loop, one to a later block of the loop or of one around it a
// branch out of the blocks nested before that one's code. A dispatch loop
// around everything is the way in and where any other jump goes; it reaches
// a block inside a loop through a copy of the loop's blocks before the loop,
// which goes on into the loop at its next jump back. Where the run ends,
// the cells are stored back and the op it ended at is returned, as the run
// loop has it; where it reaches an op outside the region, the same, marked
// to go on in the interpreter there. The output is the core's own, called
// straight from WebAssembly to WebAssembly; the signal flag and the table of
// labels are read in the core's memory. A block at a label's entry looks at
// the flag (a taken jump comes to it), and where it is up the run leaves for
// the run loop, which acts on it and comes back at once: a call in the loop,
// even one never made, costs the engine's register allocation the loop's
// registers.
//
// Frames of this code cannot sleep (Asyncify cannot unwind them), so nothing
// it calls waits for the page: an answer ("?") leaves for the interpreter at
// its op, and a wait that the output owes the page is made by the run loop
// when the flag sends the run there (platform/signals.h).

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "interpreter/engine/decode.h"
#include "interpreter/engine/machine.h"
#include "interpreter/engine/region.h"

namespace pellith::interpreter::wasm {

// The module's entry: the machine, the place of the jumps left of a limited
// run (counted down, and left there when it returns), and the index in the
// region of the block it begins at, one that entryBlocks names. The result:
// the op at which the run stopped, with bit 32 when a jump held back by the
// limit ended it, bit 33 when the run goes on in the interpreter at that op,
// and bit 34 besides when the interpreter must carry out that op (an answer),
// bit 35 when the run left a label's entry for the signal flag (entered there
// again, it goes on after the check).
using RegionEntry = uint64_t (*)(MachineState* m, uint64_t* jumpsLeft, uint32_t block);
constexpr uint64_t kLimitReached = uint64_t{1} << 32;
constexpr uint64_t kLeft = uint64_t{1} << 33;
constexpr uint64_t kInterpret = uint64_t{1} << 34;
constexpr uint64_t kChecked = uint64_t{1} << 35;

// A run of the code returns to the run loop after this many entries of its
// labels' blocks, at the next: the engine's optimizing tier, which compiles
// a function once it has run a while, serves only the calls that begin after
// it, and a run that never returned would stay in the baseline code.
constexpr uint32_t kLabelEntriesPerCall = uint32_t{1} << 16;

// Per label byte, the index in the region of its entry's block, or -1 where
// the region does not hold it (or no "[" defines the label).
using LabelBlocks = std::array<int32_t, 256>;

// An op the entry may begin at (the region's entry and every label's entry
// in it): the block to begin at there, and the same after its checks, for a
// run that left it for the signal flag (kChecked).
struct EntryBlock {
    uint32_t op;
    uint32_t block;
    uint32_t afterChecks;
};

struct RegionModule {
    std::vector<uint8_t> bytes;
    std::vector<EntryBlock> entryBlocks;  // in the order of their ops
};

// The table of the region's labels.
LabelBlocks labelBlocks(const DecodedProgram& program, const Region& region);

// The module of the region, for the program and the text it was decoded
// from, and the table of its labels, which all must outlive its instances.
// With `limited`, a jump about to be taken when no jump is left ends the run
// before it, and every taken jump counts one. The module imports the core's
// memory and the functions of coreFunctions, in their order.
RegionModule generateRegion(const DecodedProgram& program, std::string_view text,
                            const Region& region, bool limited, const LabelBlocks& labels);

// The core's functions a region's module imports, as function pointers.
std::vector<uintptr_t> coreFunctions();

}  // namespace pellith::interpreter::wasm
