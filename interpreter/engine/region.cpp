#include "interpreter/engine/region.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "platform/signals.h"

namespace pellith::interpreter {
namespace {

// How control leaves an op: on to the next, by a jump whose target the op
// holds or one whose label is computed (both may go on to the next op, when
// not taken), to its join, or not at all (the run ends there).
enum class Flow : uint8_t { Straight, KnownJump, ComputedJump, Goto, End };

constexpr Flow flowOf(OpCode c) {
    const Parts& parts = kParts[static_cast<int>(c)];
    switch (parts.ops[parts.count - 1]) {
        case OpCode::Jump:
            return indexRole(c) == IndexRole::Target ? Flow::KnownJump : Flow::ComputedJump;
        case OpCode::Goto: return Flow::Goto;
        case OpCode::Stop:
        case OpCode::EndOfText: return Flow::End;
        default: return Flow::Straight;
    }
}
inline constexpr auto kFlows = [] {
    std::array<Flow, kOpCodeCount> flows{};
    for (int c = 0; c < kOpCodeCount; ++c) flows[c] = flowOf(OpCode(c));
    return flows;
}();

// The walk looks at the signal flag every so many ops.
constexpr uint32_t kOpsBetweenSignalChecks = 1 << 16;

// A block as the walk found it: the op after its last, and the ops it may go
// on at (`count` of Walk::nexts from `next`).
struct Walked {
    uint32_t end;
    uint32_t next, count;
};

struct Walk {
    const DecodedProgram& program;
    std::vector<uint32_t> labelEntries;  // every label's entry, in order, once
    std::map<uint32_t, Walked> blocks{};
    std::vector<uint32_t> nexts{};
    std::vector<uint32_t> work{};
    uint32_t opsLeft;

    // The ops block `b` may go on at.
    std::pair<const uint32_t*, const uint32_t*> nextOf(const Walked& b) const {
        return {nexts.data() + b.next, nexts.data() + b.next + b.count};
    }

    // Walks the block that begins at `op`, unless a block begins there
    // already; splits the block that holds it.
    void walkFrom(uint32_t op) {
        const auto after = blocks.upper_bound(op);
        if (after != blocks.begin()) {
            const auto holder = std::prev(after);
            if (holder->first == op) return;
            if (op < holder->second.end) {
                blocks.emplace(op, holder->second);  // the tail goes on where the block did
                nexts.push_back(op);
                holder->second = {op, static_cast<uint32_t>(nexts.size() - 1), 1};
                return;
            }
        }
        if (opsLeft == 0) return;  // past the bound: an exit
        const uint32_t nextBlock = after == blocks.end() ? program.end() : after->first;
        const auto label = std::upper_bound(labelEntries.begin(), labelEntries.end(), op);
        const uint32_t nextLabel = label == labelEntries.end() ? UINT32_MAX : *label;
        const uint32_t first = static_cast<uint32_t>(nexts.size());
        uint32_t end = op;
        for (;;) {
            if ((--opsLeft & (kOpsBetweenSignalChecks - 1)) == 0 && platform::signalsPending())
                platform::serviceSignals();
            const OpCode c = program.codeAt(end);
            const Flow flow = kFlows[static_cast<int>(c)];
            const uint32_t at = end;
            end = program.next(end);
            if (flow == Flow::Goto || flow == Flow::KnownJump)
                nexts.push_back(encoding::read32(program.code.data() + at + encoding::indexAt(c)));
            if (flow == Flow::Goto || flow == Flow::End) break;
            if (flow == Flow::ComputedJump)
                nexts.insert(nexts.end(), labelEntries.begin(), labelEntries.end());
            if (flow != Flow::Straight || end == nextBlock || end == nextLabel || opsLeft == 0) {
                nexts.push_back(end);
                break;
            }
        }
        const Walked block{end, first, static_cast<uint32_t>(nexts.size()) - first};
        const auto [from, to] = nextOf(block);
        work.insert(work.end(), from, to);
        blocks.emplace(op, block);
    }

    // The region of the walked blocks: those from which `entry` can be
    // reached again, or all of them.
    Region regionOf(uint32_t entry, bool everyBlock) const {
        // The blocks in order, and each one's way on as the place of the
        // block it goes on at (-1: an op not walked), `nexts` in the same
        // order.
        std::vector<std::pair<uint32_t, const Walked*>> order;
        order.reserve(blocks.size());
        for (const auto& [first, block] : blocks) order.push_back({first, &block});
        const auto placeOf = [&](uint32_t op) -> int {
            const auto it =
                std::lower_bound(order.begin(), order.end(), op,
                                 [](const auto& b, uint32_t at) { return b.first < at; });
            return it != order.end() && it->first == op ? static_cast<int>(it - order.begin()) : -1;
        };
        std::vector<int> to(nexts.size());
        for (std::size_t k = 0; k < nexts.size(); ++k) to[k] = placeOf(nexts[k]);
        std::vector<bool> kept(order.size(), everyBlock);
        if (!everyBlock) {
            // Backwards from the entry, along each way on taken in reverse.
            std::vector<uint32_t> start(order.size() + 1, 0);
            for (const auto& [first, block] : order)
                for (uint32_t k = block->next; k < block->next + block->count; ++k)
                    if (to[k] >= 0) ++start[to[k] + 1];
            for (std::size_t b = 0; b < order.size(); ++b) start[b + 1] += start[b];
            std::vector<int> from(start.back());
            std::vector<uint32_t> fill(start.begin(), start.end() - 1);
            for (std::size_t b = 0; b < order.size(); ++b) {
                const Walked& block = *order[b].second;
                for (uint32_t k = block.next; k < block.next + block.count; ++k)
                    if (to[k] >= 0) from[fill[to[k]]++] = static_cast<int>(b);
            }
            std::vector<int> todo = {placeOf(entry)};
            kept[todo[0]] = true;
            while (!todo.empty()) {
                const int b = todo.back();
                todo.pop_back();
                for (uint32_t k = start[b]; k < start[b + 1]; ++k)
                    if (!kept[from[k]]) kept[from[k]] = true, todo.push_back(from[k]);
            }
        }
        Region region;
        region.entry = entry;
        for (std::size_t b = 0; b < order.size(); ++b) {
            if (!kept[b]) continue;
            const auto& [first, block] = order[b];
            region.blocks.push_back(
                {first, block->end,
                 std::binary_search(labelEntries.begin(), labelEntries.end(), first)});
            for (uint32_t op = first; op < block->end; op = program.next(op))
                region.parts += kParts[static_cast<int>(program.codeAt(op))].count;
            for (uint32_t k = block->next; k < block->next + block->count; ++k)
                if (to[k] < 0 || !kept[to[k]]) region.exits.push_back(nexts[k]);
        }
        std::sort(region.exits.begin(), region.exits.end());
        region.exits.erase(std::unique(region.exits.begin(), region.exits.end()),
                           region.exits.end());
        return region;
    }
};

}  // namespace

int Region::blockAt(uint32_t op) const {
    const auto it =
        std::lower_bound(blocks.begin(), blocks.end(), op,
                         [](const RegionBlock& b, uint32_t at) { return b.first < at; });
    return it != blocks.end() && it->first == op ? static_cast<int>(it - blocks.begin()) : -1;
}

Region chooseRegion(const DecodedProgram& program, uint32_t entry, const RegionLimits& limits) {
    Walk walk{program, {}, {}, {}, {}, std::max<uint32_t>(limits.mostOps, 1)};
    for (const uint32_t op : program.labelEntry)
        if (op != kNoLabel) walk.labelEntries.push_back(op);
    std::sort(walk.labelEntries.begin(), walk.labelEntries.end());
    walk.labelEntries.erase(std::unique(walk.labelEntries.begin(), walk.labelEntries.end()),
                            walk.labelEntries.end());
    walk.work.push_back(entry);
    while (!walk.work.empty()) {
        const uint32_t op = walk.work.back();
        walk.work.pop_back();
        walk.walkFrom(op);
    }
    return walk.regionOf(entry, limits.everyBlock);
}

}  // namespace pellith::interpreter
