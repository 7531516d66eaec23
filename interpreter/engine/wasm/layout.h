#pragma once
// The loops of a region's blocks, as its WebAssembly function lays them out:
// the blocks in op order, each loop a stretch of them from its header (the
// block a jump or a Goto goes back to) to the last that goes back there, the
// stretches nested. The function's code is a dispatch at each level: at the
// top, the way in for every entry; inside a loop, the way to the ops of its
// own blocks for an entry that the dispatch brings into the loop's middle.
// Within a loop a jump back to its header is a branch to the loop, a jump to
// a later block of the same loop or of one around it a branch out of the
// blocks nested around the code before that one; any other jump goes
// through the dispatch.

#include <cstdint>
#include <vector>

#include "interpreter/engine/decode.h"
#include "interpreter/engine/region.h"

namespace pellith::interpreter::wasm {

// A loop laid out as a WebAssembly loop has its blocks' code twice (the loop,
// and the way into its middle before it), and that of the loops inside it
// once more for each loop around them; so it has at most this many bytes of
// decoded ops, and at most this many loops nested inside it and itself. A
// longer or deeper one is left to the dispatch of the level around it (the
// loops inside it stay loops).
constexpr uint32_t kMostLoopCode = uint32_t{1} << 16;
constexpr uint32_t kMostNesting = 4;

struct RegionLoop {
    uint32_t header;  // the index of its first block
    uint32_t last;    // the index of its last block
};

struct RegionLayout {
    std::vector<RegionLoop> loops;  // by header; any two nested or apart
    std::vector<int32_t> loopAt;    // per block, the loop it is the header of, or -1
};

// The loops of the region's blocks.
RegionLayout layOut(const DecodedProgram& program, const Region& region);

}  // namespace pellith::interpreter::wasm
