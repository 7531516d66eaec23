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
        const Op op = program.opAt(ops[i]);
        // A jump to a known label has its entry as its index.
        if (indexRole(op.code) != IndexRole::Target || op.index == kNoLabel || op.index > ops[i])
            continue;
        const auto entry = std::lower_bound(ops.begin(), ops.end(), op.index);
        if (entry == ops.end() || *entry != op.index) continue;  // outside the region
        ++change[entry - ops.begin()];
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
    // The weights of the accesses in loops, summed per address.
    std::unordered_map<uint16_t, uint64_t> weightOf;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (depth[i] == 0) continue;
        bool constantBefore = false;
        uint16_t constant = 0;
        forEachPart(program.opAt(ops[i]), [&](const BasePart& part) {
            if (constantBefore && (part.code == OpCode::Fetch || part.code == OpCode::Store))
                weightOf[constant] += uint64_t{1} << (4 * depth[i]);
            constantBefore = part.code == OpCode::PushConst;
            if (constantBefore) constant = part.fields[0];
        });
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
