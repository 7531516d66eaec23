#pragma once
// A fetch or a store at a computed address that is a cell plus or less a
// constant ("N@#24+@"): taken at the cell's own value with the constant in
// the access, without the sum's wrap around 65536, behind a guard that sends
// the values for which the sum may wrap or reach a memory cell kept in a
// local the slow way.

#include <cstdint>

#include "interpreter/engine/wasm/module.h"

namespace pellith::interpreter::wasm {

// The values x of the cell for which x + displacement is taken as it is:
// from `first` to `last`, less those from `lo` to `hi` (none where lo > hi).
// Nothing is fast where first > last.
struct FastAddresses {
    int32_t first, last, lo, hi;
};

// For a displacement from -65535 to 65535 and the kept cells' addresses
// from `lowest` to `highest` (none where lowest > highest).
FastAddresses fastAddresses(int32_t displacement, int32_t lowest, int32_t highest);

// Whether some value is fast, and whether every one is.
bool anyFast(const FastAddresses& f);
bool allFast(const FastAddresses& f);

// Leaves on the operand stack the i32 that is not 0 where the value in the
// local `x` is fast: one unsigned compare for a range, two where the kept
// cells lie inside it.
void pushIsFast(Body& b, uint32_t x, const FastAddresses& f);

}  // namespace pellith::interpreter::wasm
