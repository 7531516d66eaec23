// The loops the browser's tier lays out as WebAssembly loops: the differential
// tests hold the code to the byte rules whatever the layout, so these hold
// the layout to the program's loops, where a loop left to the dispatch would
// only be slower.
#include <gtest/gtest.h>

#include <string>

#include "interpreter/engine/decode.h"
#include "interpreter/engine/region.h"
#include "interpreter/engine/wasm/layout.h"

namespace pellith::interpreter::wasm {
namespace {

// The loops of every block of the program, each as the label at its header
// with the loops inside it in parentheses: "a(b c)".
std::string loopsOf(const std::string& text) {
    const DecodedProgram program = decodeProgram(text, 1, false, false);
    const Region region = chooseRegion(program, program.start, {UINT32_MAX, true});
    const RegionLayout layout = layOut(program, region);
    std::string out;
    std::vector<uint32_t> open;  // the last blocks of the loops around the next
    const auto close = [&] {
        if (out.back() == '(')
            out.pop_back();
        else
            out += ")";
        open.pop_back();
    };
    for (const RegionLoop& loop : layout.loops) {
        while (!open.empty() && open.back() < loop.header) close();
        if (!out.empty() && out.back() != '(') out += " ";
        const uint32_t first = region.blocks[loop.header].first;
        char label = '?';
        for (int c = 0; c < 256; ++c)
            if (program.labelEntry[c] == first) label = static_cast<char>(c);
        out += label;
        out += "(";
        open.push_back(loop.last);
    }
    while (!open.empty()) close();
    return out;
}

TEST(RegionLayout, LaysOutTheProgramsLoopsNested) {
    std::string straight;
    for (int i = 0; i < 20000; ++i) straight += "#1A!";  // 80 KiB of decoded ops and more
    struct Case {
        const char* what;
        std::string text;
        std::string loops;
    };
    const Case cases[] = {
        {"no jump back", "#1z]A@.[zB@.", ""},
        {"two loops one after the other", "[aA@#1+A!A@#3<a][bB@#1+B!B@#3<b]", "a b"},
        {"three deep, with blocks after the inner ones",
         "[a#0J![b#0K![cK@#1+K!K@#3<c]J@#1+J!J@#3<b]I@#1+I!I@#3<a]", "a(b(c))"},
        {"a loop whose jump back comes by a forward jump's label",
         "[nN@#1+N!N@#3>k]C@#1+C![kN@#9<n]", "n"},
        {"overlapping: the first reaches to the second's last block",
         "[aA@#1+A![bB@#1+B!B@#2<a]A@#1+A!A@#9<b]", "a(b)"},
        {"nested five deep: the outermost left to the dispatch",
         "[a#0B![b#0C![c#0D![d#0E![eE@#1+E!E@#2<e]D@#1+D!D@#2<d]C@#1+C!C@#2<c]B@#1+B!B@#2<b]"
         "A@#1+A!A@#2<a]",
         "b(c(d(e)))"},
        {"a loop of too much code: the loop inside it stays",
         "[a" + straight + "[bB@#1+B!B@#3<b]A@#1+A!A@#2<a]", "b"},
    };
    for (const Case& c : cases) EXPECT_EQ(loopsOf(c.text), c.loops) << c.what;
}

}  // namespace
}  // namespace pellith::interpreter::wasm
