#include "interpreter/engine/native/memory_cells.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "interpreter/engine/native/parts.h"

namespace pellith::interpreter::native {
namespace {

// Per op, in how many loops it lies: each jump to a known label whose entry
// comes at or before the jump closes one.
std::vector<uint8_t> loopDepths(const DecodedProgram& program) {
    const std::size_t n = program.ops.size();
    std::vector<int32_t> change(n + 1, 0);
    for (uint32_t i = 0; i < n; ++i) {
        const Op& op = program.ops[i];
        // A jump to a known label has its entry as its index.
        if (indexRole(op.code) == IndexRole::Target && op.index != kNoLabel && op.index <= i) {
            ++change[op.index];
            --change[i + 1];
        }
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

MemoryCellChoice chooseMemoryCells(const DecodedProgram& program, int limit) {
    const std::vector<uint8_t> depth = loopDepths(program);
    // The weights of the accesses in loops, summed per address.
    std::unordered_map<uint16_t, uint64_t> weightOf;
    for (uint32_t i = 0; i < program.ops.size(); ++i) {
        if (depth[i] == 0) continue;
        bool constantBefore = false;
        uint16_t constant = 0;
        forEachPart(program.ops[i], [&](const BasePart& part) {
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
