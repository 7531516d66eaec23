#pragma once
// The regions of a decoded program that a compiling tier translates: not the
// whole program, which may be tens of megabytes around one small loop, but
// the blocks of the loop that a label's entry, shown hot by the run, lies in.
//
// A block is a stretch of ops that control enters at its first op only and
// leaves after its last: it ends after a jump (taken or not, the op after it
// is a block of its own), a Goto, a Stop or the end of the text, and before
// a label's entry. A region is a set of blocks, each with its first op and
// the op after its last, chosen from its entry:
//   - the blocks reached from the entry are walked, each op once, at most
//     RegionLimits::mostOps of them; a computed jump may reach every label's
//     entry, a jump to a known label that label's, a Goto its join;
//   - of those, the region keeps the blocks from which the entry can be
//     reached again, its loop (all of them with RegionLimits::everyBlock).
// Where a block goes on at an op outside the region (the code after the
// loop, a label the loop jumps out to, an op past the walk's bound) is an
// exit: the run leaves the compiled code there and goes on in the
// interpreter, which may later enter this or another region at a label's
// entry. Every op boundary is an exact machine state, so that any op may be
// an exit. Nothing here knows the target machine: the tier takes the blocks
// and compiles each, with a way out at each exit.

#include <cstdint>
#include <vector>

#include "interpreter/engine/decode.h"

namespace pellith::interpreter {

struct RegionBlock {
    uint32_t first;   // its first op
    uint32_t end;     // the op after its last
    bool labelEntry;  // its first op is a label's entry: taken jumps come to it
};

struct Region {
    uint32_t entry = 0;               // the op it was chosen from: a block's first
    std::vector<RegionBlock> blocks;  // in the order of their ops
    std::vector<uint32_t> exits;      // the ops outside it that its blocks go on at, in order
    uint64_t parts = 0;               // the base ops of its blocks

    // The index in `blocks` of the block that begins at `op`, or -1.
    int blockAt(uint32_t op) const;
    bool contains(uint32_t op) const { return blockAt(op) >= 0; }
};

struct RegionLimits {
    uint32_t mostOps;         // the most ops walked from the entry
    bool everyBlock = false;  // every block walked, not only the entry's loop
};

// The region of `entry` (the program's start or a label's entry).
Region chooseRegion(const DecodedProgram& program, uint32_t entry, const RegionLimits& limits);

}  // namespace pellith::interpreter
