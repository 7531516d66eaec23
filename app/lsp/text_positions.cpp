/*
 * Turns UTF-16 editor positions into UTF-8 byte offsets and applies edits by them. lineStarts
 * makes the table the other functions take; it must come from the same text, so replaceRange
 * builds it anew for each edit.
 */
#include "app/lsp/text_positions.h"

#include <algorithm>

namespace pellith::lsp {

std::vector<std::size_t> lineStarts(std::string_view text) {
    std::vector<std::size_t> starts{0};
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c != '\n' && c != '\r') continue;
        // CR LF counts as one line end: "a\r\nb" gives the starts 0 and 3.
        if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        starts.push_back(i + 1);
    }
    return starts;
}

std::size_t lineEnd(std::string_view text, const std::vector<std::size_t>& starts,
                    std::size_t line) {
    if (line + 1 >= starts.size()) return text.size();
    std::size_t end = starts[line + 1];
    if (end > starts[line] && text[end - 1] == '\n') --end;
    if (end > starts[line] && text[end - 1] == '\r') --end;
    return end;
}

std::size_t utf8Offset(std::string_view text, const std::vector<std::size_t>& starts, Position p) {
    if (p.line >= starts.size()) return text.size();
    const std::size_t end = lineEnd(text, starts, p.line);
    std::size_t i = starts[p.line];
    for (uint64_t units = 0; i < end && units < p.character;) {
        // Characters are passed whole, so a position between the two units of a surrogate pair
        // lands after the character, not inside its bytes.
        units += utf16Units(static_cast<unsigned char>(text[i]));
        ++i;
        while (i < end && utf16Units(static_cast<unsigned char>(text[i])) == 0) ++i;
    }
    return i;
}

void replaceRange(std::string& text, Range range, std::string_view replacement) {
    const std::vector<std::size_t> starts = lineStarts(text);
    std::size_t from = utf8Offset(text, starts, range.start);
    std::size_t to = utf8Offset(text, starts, range.end);
    // A reversed range is accepted; without the swap, `to - from` would wrap.
    if (to < from) std::swap(from, to);
    text.replace(from, to - from, replacement);
}

}  // namespace pellith::lsp
