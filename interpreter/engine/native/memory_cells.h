#pragma once
// Which memory cells the native code keeps in registers: those with constant
// addresses that the region's loops use most. A loop is the stretch of the
// region's ops from a label's entry to a later jump back to it; an access
// counts the more the more loops it lies in.

#include <array>
#include <cstdint>

#include "interpreter/engine/decode.h"
#include "interpreter/engine/native/registers.h"
#include "interpreter/engine/region.h"

namespace pellith::interpreter::native {

struct MemoryCellChoice {
    std::array<uint16_t, kMaxMemoryCellRegisters>
        address{};  // cell j lives in kMemoryCellRegisters[j]
    int count = 0;

    // The index of the cell at `a`, or -1.
    int find(uint16_t a) const {
        for (int j = 0; j < count; ++j)
            if (address[j] == a) return j;
        return -1;
    }
};

// At most `limit` cells, each used inside some loop of the region, the most
// used first.
MemoryCellChoice chooseMemoryCells(const DecodedProgram& program, const Region& region, int limit);

}  // namespace pellith::interpreter::native
