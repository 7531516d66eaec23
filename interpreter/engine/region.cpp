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
// on at.
struct Walked {
    uint32_t end;
    std::vector<uint32_t> next;
};

struct Walk {
    const DecodedProgram& program;
    std::vector<uint32_t> labelEntries;  // every label's entry, in order, once
    std::map<uint32_t, Walked> blocks{};
    std::vector<uint32_t> work{};
    uint32_t opsLeft;

    // Walks the block that begins at `op`, unless a block begins there
    // already; splits the block that holds it.
    void walkFrom(uint32_t op) {
        const auto after = blocks.upper_bound(op);
        if (after != blocks.begin()) {
            const auto holder = std::prev(after);
            if (holder->first == op) return;
            if (op < holder->second.end) {
                Walked tail{holder->second.end, std::move(holder->second.next)};
                holder->second = {op, {op}};
                blocks.emplace(op, std::move(tail));
                return;
            }
        }
        if (opsLeft == 0) return;  // past the bound: an exit
        const uint32_t nextBlock = after == blocks.end() ? program.end() : after->first;
        const auto label = std::upper_bound(labelEntries.begin(), labelEntries.end(), op);
        const uint32_t nextLabel = label == labelEntries.end() ? UINT32_MAX : *label;
        Walked block{op, {}};
        for (uint32_t i = op;;) {
            if (--opsLeft % kOpsBetweenSignalChecks == 0 && platform::signalsPending())
                platform::serviceSignals();
            const OpCode c = program.codeAt(i);
            block.end = program.next(i);
            const Flow flow = kFlows[static_cast<int>(c)];
            if (flow == Flow::Goto) {
                block.next = {program.opAt(i).index};
                break;
            }
            if (flow == Flow::End) break;
            if (flow == Flow::KnownJump) block.next.push_back(program.opAt(i).index);
            if (flow == Flow::ComputedJump)
                block.next.insert(block.next.end(), labelEntries.begin(), labelEntries.end());
            if (flow != Flow::Straight || block.end == nextBlock || block.end == nextLabel ||
                opsLeft == 0) {
                block.next.push_back(block.end);
                break;
            }
            i = block.end;
        }
        work.insert(work.end(), block.next.begin(), block.next.end());
        blocks.emplace(op, std::move(block));
    }

    // The blocks from which `entry` can be reached again, in order.
    std::vector<uint32_t> loopOf(uint32_t entry) const {
        // The blocks by their place in order, and per block the blocks it
        // comes from, as one array of ranges.
        std::vector<uint32_t> firsts;
        firsts.reserve(blocks.size());
        for (const auto& [first, block] : blocks) firsts.push_back(first);
        const auto placeOf = [&](uint32_t op) -> int {
            const auto it = std::lower_bound(firsts.begin(), firsts.end(), op);
            return it != firsts.end() && *it == op ? static_cast<int>(it - firsts.begin()) : -1;
        };
        std::vector<uint32_t> start(firsts.size() + 1, 0);
        std::vector<std::pair<int, int>> edges;  // (to, from)
        int from = 0;
        for (const auto& [first, block] : blocks) {
            for (const uint32_t next : block.next)
                if (const int to = placeOf(next); to >= 0) edges.push_back({to, from}), ++start[to + 1];
            ++from;
        }
        for (std::size_t b = 0; b < firsts.size(); ++b) start[b + 1] += start[b];
        std::vector<int> before(edges.size());
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (const auto& [to, source] : edges) before[fill[to]++] = source;
        std::vector<bool> inLoop(firsts.size(), false);
        std::vector<int> todo = {placeOf(entry)};
        inLoop[todo[0]] = true;
        while (!todo.empty()) {
            const int b = todo.back();
            todo.pop_back();
            for (uint32_t k = start[b]; k < start[b + 1]; ++k)
                if (!inLoop[before[k]]) inLoop[before[k]] = true, todo.push_back(before[k]);
        }
        std::vector<uint32_t> loop;
        for (std::size_t b = 0; b < firsts.size(); ++b)
            if (inLoop[b]) loop.push_back(firsts[b]);
        return loop;
    }
};

}  // namespace

int Region::blockAt(uint32_t op) const {
    const auto it = std::lower_bound(blocks.begin(), blocks.end(), op,
                                     [](const RegionBlock& b, uint32_t at) { return b.first < at; });
    return it != blocks.end() && it->first == op ? static_cast<int>(it - blocks.begin()) : -1;
}

Region chooseRegion(const DecodedProgram& program, uint32_t entry, const RegionLimits& limits) {
    Walk walk{program, {}, {}, {}, std::max<uint32_t>(limits.mostOps, 1)};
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

    std::vector<uint32_t> kept;
    if (limits.everyBlock) {
        for (const auto& [first, block] : walk.blocks) kept.push_back(first);
    } else {
        kept = walk.loopOf(entry);
    }
    Region region;
    region.entry = entry;
    for (const uint32_t first : kept) {
        const Walked& block = walk.blocks.at(first);
        region.blocks.push_back(
            {first, block.end,
             std::binary_search(walk.labelEntries.begin(), walk.labelEntries.end(), first)});
        for (uint32_t op = first; op < block.end; op = program.next(op))
            region.parts += kParts[static_cast<int>(program.codeAt(op))].count;
    }
    for (const RegionBlock& b : region.blocks)
        for (const uint32_t next : walk.blocks.at(b.first).next)
            if (!region.contains(next)) region.exits.push_back(next);
    std::sort(region.exits.begin(), region.exits.end());
    region.exits.erase(std::unique(region.exits.begin(), region.exits.end()), region.exits.end());
    return region;
}

}  // namespace pellith::interpreter
