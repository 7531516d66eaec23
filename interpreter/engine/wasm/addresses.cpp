/*
 * Works out which cell values let an access at cell plus constant skip both the 16-bit wrap and
 * the kept cells, then emits the guard that tests a value for this.
 */
#include "interpreter/engine/wasm/addresses.h"

#include <algorithm>

namespace pellith::interpreter::wasm {

FastAddresses fastAddresses(int32_t displacement, int32_t lowest, int32_t highest) {
    FastAddresses f{};
    f.first = std::max(0, -displacement);
    f.last = std::min(0xFFFF, 0xFFFF - displacement);
    f.lo = std::max(lowest - displacement, f.first);
    f.hi = std::min(highest - displacement, f.last);
    if (f.lo > f.hi) return f;
    // Kept cells at an end of the range shorten it.
    if (f.lo == f.first) {
        // Displacement 24 with kept cells 24 to 30 gives lo 0 and hi 6, so first becomes 7; if
        // they cover the whole range, first ends above last.
        f.first = f.hi + 1;
        f.lo = 1, f.hi = 0;
    } else if (f.hi == f.last) {
        f.last = f.lo - 1;
        f.lo = 1, f.hi = 0;
    }
    return f;
}

bool anyFast(const FastAddresses& f) {
    return f.first <= f.last;
}

bool allFast(const FastAddresses& f) {
    return f.first == 0 && f.last == 0xFFFF && f.lo > f.hi;
}

namespace {

// x - from, unsigned, compared with to - from by `compare`.
void pushCompare(Body& b, uint32_t x, int32_t from, int32_t to, Op compare) {
    // A value below `from` wraps to a large unsigned number, so one compare tests both ends.
    b.get(x);
    if (from != 0) {
        b.i32(from);
        b.op(Op::I32Sub);
    }
    b.i32(to - from);
    b.op(compare);
}

}  // namespace

void pushIsFast(Body& b, uint32_t x, const FastAddresses& f) {
    const bool whole = f.first == 0 && f.last == 0xFFFF;
    if (!whole) pushCompare(b, x, f.first, f.last, Op::I32LeU);
    if (f.lo > f.hi) {
        if (whole) b.i32(1);
        return;
    }
    // Greater than hi - lo, unsigned, holds on either side of the kept cells.
    pushCompare(b, x, f.lo, f.hi, Op::I32GtU);
    if (!whole) b.op(Op::I32And);
}

}  // namespace pellith::interpreter::wasm
