#pragma once
// The loops of a region's blocks, as its WebAssembly function lays them out:
// the blocks in op order, each loop a stretch of them from its header (the
// block a jump or a Goto goes back to) to the last that goes back there, the
// stretches nested. A level (the function's top, or a loop) has its places
// (each block's start, and after a label's checks) in nested blocks, so that
// a branch out of them reaches any later place of the level or of a level
// around it, and a branch to a loop its header. The dispatch brings a run to
// any place: the top's through a branch table, and a place inside a loop
// through the loop's places once more, before the loop, with a branch table
// of their own, never inside the loop itself, where even a way never taken
// costs the engine the loop's registers.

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
