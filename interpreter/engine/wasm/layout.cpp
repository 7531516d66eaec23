#include "interpreter/engine/wasm/layout.h"

#include <algorithm>

namespace pellith::interpreter::wasm {

RegionLayout layOut(const DecodedProgram& program, const Region& region) {
    const uint32_t n = static_cast<uint32_t>(region.blocks.size());
    // Per block, the last block that jumps or goes back to it.
    std::vector<int64_t> lastBack(n, -1);
    for (uint32_t k = 0; k < n; ++k)
        for (uint32_t op = region.blocks[k].first; op < region.blocks[k].end;
             op = program.next(op)) {
            const OpCode c = program.codeAt(op);
            if (indexRole(c) != IndexRole::Target && indexRole(c) != IndexRole::Join) continue;
            const int j =
                region.blockAt(encoding::read32(program.code.data() + op + encoding::indexAt(c)));
            if (j >= 0 && static_cast<uint32_t>(j) <= k) lastBack[j] = k;
        }
    // Loops that overlap without one holding the other become one: the
    // earlier reaches to the later's last block (and so on), so that a loop
    // holds every loop that begins inside it. One of more than kMostLoopCode
    // is left out (the loops inside it stay, nested as they were).
    const auto code = [&](uint32_t from, uint32_t to) {
        return region.blocks[to].end - region.blocks[from].first;
    };
    std::vector<RegionLoop> loops;
    for (uint32_t h = 0; h < n; ++h) {
        if (lastBack[h] < 0) continue;
        RegionLoop loop{h, static_cast<uint32_t>(lastBack[h])};
        for (uint32_t k = h + 1; k <= loop.last && code(h, loop.last) <= kMostLoopCode; ++k)
            if (lastBack[k] > loop.last) loop.last = static_cast<uint32_t>(lastBack[k]);
        if (code(h, loop.last) <= kMostLoopCode) loops.push_back(loop);
    }
    // Of loops nested deeper than kMostNesting, the outer ones are left out:
    // per loop, the most loops nested in it, itself among them (the loops
    // are in the order of their headers, the ones inside a loop after it).
    std::vector<uint32_t> nesting(loops.size(), 1);
    for (std::size_t i = loops.size(); i-- > 0;)
        for (std::size_t j = i + 1; j < loops.size() && loops[j].header <= loops[i].last; ++j)
            nesting[i] = std::max(nesting[i], nesting[j] + 1);
    std::vector<RegionLoop> kept;
    for (std::size_t i = 0; i < loops.size(); ++i)
        if (nesting[i] <= kMostNesting) kept.push_back(loops[i]);
    loops = std::move(kept);
    RegionLayout layout{std::move(loops), std::vector<int32_t>(n, -1)};
    for (uint32_t i = 0; i < layout.loops.size(); ++i)
        layout.loopAt[layout.loops[i].header] = static_cast<int32_t>(i);
    return layout;
}

}  // namespace pellith::interpreter::wasm
