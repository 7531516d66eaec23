#include "interpreter/engine/native/memory_cells.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "interpreter/engine/native/parts.h"

namespace pellith::interpreter::native {
namespace {

// Per op of the region's blocks (`ops`, in order), in how many loops it
// lies: each jump to a known label whose entry comes at or before the jump
// closes one.
std::vector<uint8_t> loopDepths(const DecodedProgram& program, const std::vector<uint32_t>& ops) {
    const std::size_t n = ops.size();
    std::vector<int32_t> change(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const OpCode c = program.codeAt(ops[i]);
        // A jump to a known label has its entry as its index.
        if (indexRole(c) != IndexRole::Target) continue;
        const uint32_t entry =
            encoding::read32(program.code.data() + ops[i] + encoding::indexAt(c));
        if (entry == kNoLabel || entry > ops[i]) continue;
        const auto at = std::lower_bound(ops.begin(), ops.end(), entry);
        if (at == ops.end() || *at != entry) continue;  // outside the region
        ++change[at - ops.begin()];
        --change[i + 1];
    }
    std::vector<uint8_t> depth(n);
    int32_t d = 0;
    for (std::size_t i = 0; i < n; ++i) {
        d += change[i];
        depth[i] = static_cast<uint8_t>(std::min(d, 6));
    }
    return depth;
}

}  // namespace

MemoryCellChoice chooseMemoryCells(const DecodedProgram& program, const Region& region, int limit) {
    std::vector<uint32_t> ops;
    for (const RegionBlock& b : region.blocks)
        for (uint32_t op = b.first; op < b.end; op = program.next(op)) ops.push_back(op);
    const std::vector<uint8_t> depth = loopDepths(program, ops);
    // The weights of the accesses in loops, summed per address: a fetch or
    // store right after a push of its address.
    std::unordered_map<uint16_t, uint64_t> weightOf;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (depth[i] == 0) continue;
        const uint8_t* const op = program.code.data() + ops[i];
        const Parts& parts = basePartsOf(static_cast<OpCode>(op[0]));
        for (int k = 1; k < parts.count; ++k)
            if (parts.ops[k - 1] == OpCode::PushConst &&
                (parts.ops[k] == OpCode::Fetch || parts.ops[k] == OpCode::Store))
                weightOf[encoding::field(op + encoding::kFieldsAt, parts.firstField[k - 1])] +=
                    uint64_t{1} << (4 * depth[i]);
    }
    // Heaviest first, then by address.
    std::vector<std::pair<uint64_t, uint16_t>> weights;
    for (const auto& [address, weight] : weightOf) weights.push_back({weight, address});
    std::sort(weights.begin(), weights.end(), [](const auto& x, const auto& y) {
        return x.first > y.first || (x.first == y.first && x.second < y.second);
    });
    MemoryCellChoice choice;
    for (const auto& [weight, address] : weights) {
        if (choice.count == limit) break;
        choice.address[choice.count++] = address;
    }
    return choice;
}

}  // namespace pellith::interpreter::native
