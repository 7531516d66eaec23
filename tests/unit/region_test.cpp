#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "interpreter/engine/decode.h"
#include "interpreter/engine/region.h"

namespace pellith::interpreter {
namespace {

// The text that ops [first, end) stand for; "(end)" for the end of the text.
std::string textOf(const DecodedProgram& program, std::string_view text, uint32_t first,
                   uint32_t end) {
    std::optional<TextRange> range;
    for (uint32_t op = first; op < end; op = program.next(op)) {
        const OpCode c = program.codeAt(op);
        if (c == OpCode::Goto || c == OpCode::EndOfText) continue;  // no bytes of their own
        const TextRange& r = *positionOf(program, op);
        if (!range) range = r;
        range->last = r.last;
    }
    if (!range) return "(end)";
    return std::string(text.substr(range->first - 1, range->last - range->first + 1));
}

// The region as text: its blocks' text in the order of their ops, " | "
// between them, then " ->" and the text of each op it exits at.
std::string regionText(std::string_view text, char entry, const RegionLimits& limits) {
    const DecodedProgram program = decodeProgramWithPositions(text, 1, false, false);
    const uint32_t from =
        entry == 0 ? program.start : program.labelEntry[static_cast<uint8_t>(entry)];
    const Region region = chooseRegion(program, from, limits);
    std::string out;
    uint32_t before = 0;
    for (const RegionBlock& b : region.blocks) {
        EXPECT_TRUE(out.empty() || b.first >= before) << "blocks out of order or overlapping";
        out += (out.empty() ? "" : " | ") + textOf(program, text, b.first, b.end);
        before = b.end;
    }
    if (!region.exits.empty()) out += " ->";
    for (const uint32_t exit : region.exits)
        out += " " + textOf(program, text, exit, program.next(exit));
    return out;
}

// The blocks of a region: from a label's entry, the loop it lies in and
// nothing after it; with the bound, what the walk reached; with every block,
// all that the start leads to.
TEST(ChooseRegion, TakesTheLoopOfItsEntry) {
    constexpr RegionLimits kLoop{UINT32_MAX, false};
    struct Case {
        const char* what;
        std::string text;
        char entry;  // 0: the start
        RegionLimits limits;
        std::string region;
    };
    const Case cases[] = {
        {"a loop, without the code before and after it", "#0A![aA@#1+A!A@#9<a]A@.", 'a', kLoop,
         "A@#1+A!A@#9<a] -> A@."},
        {"the inner loop's region holds the outer loop",
         "#0B![o#0A![iA@#1+A!A@#9<i]B@#1+B!B@#9<o]B@.", 'i', kLoop,
         "#0A! | A@#1+A!A@#9<i] | B@#1+B!B@#9<o] -> B@."},
        {"a computed jump: the labels that come back are in the loop, the others exits",
         "#0A![aA@#1+A!A@#3&#98+][b#1a][c#1a][d}", 'a', kLoop,
         "A@#1+A!A@#3&#98+] | #1a] | #1a] -> }"},
        {"a branch that leaves the loop", "[aA@#1+A!A@#5=z]#1a][z#7.", 'a', kLoop,
         "A@#1+A!A@#5=z] | #1a] -> #7"},
        {"the walk's bound cuts the loop",
         "#0A![aB@#1+B!A@#1+A!A@#9<a]A@.",
         'a',
         {1, false},
         "B@#1+B! -> A@#1+A!A@#9<a]"},
        {"every block the start leads to",
         "#0A![aA@#1+A!A@#9<a]A@.",
         0,
         {UINT32_MAX, true},
         "#0A! | A@#1+A!A@#9<a] | A@."},
        {"a chain that joins another in the middle of a block walked before splits it",
         "#1b]#5.(x[bA@.)#2.#3.#1b]",
         0,
         {UINT32_MAX, true},
         "#1b] | #5. | #2.#3.#1b] | (end) | A@."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(regionText(c.text, c.entry, c.limits), c.region) << c.what;
}

}  // namespace
}  // namespace pellith::interpreter
