// An editor's text as the language server reads it: code page 932 bytes,
// the program text the file reader makes of them, and every place of that
// text mapped back to the editor's line and UTF-16 column.
#include <gtest/gtest.h>

#include <string>

#include "app/lsp/program_view.h"
#include "app/lsp/text_positions.h"

namespace pellith::lsp {
namespace {

bool samePosition(Position a, Position b) {
    return a.line == b.line && a.character == b.character;
}

TEST(LspView, EveryTextPositionMapsToTheEditorAndBack) {
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"ASCII with LF", "#1.\n[a a]\n"},
        {"CR LF and no final line end", "#1.\r\n\"x\"\r\n}"},
        {"a lone CR, a line end to the editor and a byte to the reader", "#1\r#2.\n"},
        {"Japanese and half-width kana in strings", "\"日本語\" #1.\n\"ｱｲ\"\n"},
        {"a character beyond the BMP, refused", "\"😀\" #1 2.\n"},
        {"a 0x1A that ends the text", "#1.\n\x1a#2 3."},
    };
    for (const Case& c : cases) {
        const ProgramView v = viewProgram(c.text);
        for (uint64_t p = 1; p <= v.text.size(); ++p) {
            const Position at = positionOfText(v, p);
            const uint64_t back = textPositionAt(v, at);
            // Both bytes of a double-byte character stand at its position; a
            // line end's CR LF at the end of its line.
            EXPECT_TRUE(back == p || samePosition(positionOfText(v, back), at))
                << c.what << ": position " << p << " gave " << back;
        }
    }
}

TEST(LspView, BytesTheReaderDropsKeepTheColumnsAfterThem) {
    // The reader takes a line in pieces of 511 bytes and drops NUL bytes at a
    // piece's end: the '2' after them still stands where the editor has it.
    const std::string line = std::string(510, 'x') + '\0' + "#1 2.";
    const ProgramView v = viewProgram(line + "\n");
    ASSERT_EQ(v.text, std::string(510, 'x') + "#1 2.\r\n");
    ASSERT_FALSE(v.diagnostics.empty());
    const uint64_t at = v.diagnostics[0].at.offset + 1;
    const Position p = positionOfText(v, at);
    EXPECT_EQ(p.line, 0u);
    EXPECT_EQ(p.character, 514u);
    EXPECT_EQ(textPositionAt(v, {0, 514}), at);
}

TEST(LspView, PositionsPastALineOrTheTextMeanTheirEnds) {
    const std::string text = "ab\r\ncd";
    const auto starts = lineStarts(text);
    struct Case {
        Position p;
        std::size_t offset;
    };
    for (const Case& c : {Case{{0, 9}, 2}, Case{{1, 1}, 5}, Case{{7, 0}, 6}, Case{{0, 0}, 0}})
        EXPECT_EQ(utf8Offset(text, starts, c.p), c.offset) << c.p.line << ":" << c.p.character;
    std::string edited = "日本\n語";
    replaceRange(edited, {{0, 1}, {1, 0}}, "x");  // UTF-16 columns, not bytes
    EXPECT_EQ(edited, "日x語");
}

}  // namespace
}  // namespace pellith::lsp
