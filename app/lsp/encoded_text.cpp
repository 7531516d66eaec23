/*
 * Turns UTF-8 text into code page 932 bytes and maps places between the two. encodeText passes
 * each character to an Encoder, which appends the bytes and notes where lines start. A line of
 * plain ASCII needs no more, since its byte offsets are its columns; from the first other
 * character on, a line gets a table with one column per byte and one for its end. positionOf and
 * offsetOf search these tables, so both lineStart and each line's columns must be in ascending
 * order.
 */
#include "app/lsp/encoded_text.h"

#include <algorithm>

#include "platform/cp932.h"
#include "platform/utf8.h"

namespace pellith::lsp {
namespace {

// Neither mark can be a real form, as the largest of those is 0x2FFFF: length 2 and two bytes of
// 0xFF.
constexpr uint32_t kUnknown = 0xFFFFFFFF;
constexpr uint32_t kNoForm = 0xFFFFFFFE;

// The code page 932 bytes of a character, asked of iconv once per
// character and kept: (length << 16) | bytes, or kNoForm.
uint32_t cp932Form(char32_t cp) {
    if (cp >= 0x10000) return kNoForm;
    static std::vector<uint32_t> known(0x10000, kUnknown);
    uint32_t& form = known[cp];
    if (form != kUnknown) return form;
    std::string utf8;
    platform::appendUtf8(utf8, cp);
    const auto bytes = platform::convertText(utf8, "UTF-8", "CP932");
    if (!bytes || bytes->empty() || bytes->size() > 2) {
        form = kNoForm;
    } else {
        form = static_cast<uint32_t>(bytes->size()) << 16;
        // Each byte moves the one before it up. For U+3042, bytes 82 A0, the form goes from
        // 0x20000 to 0x20082 to 0x282A0.
        for (unsigned char b : *bytes) form = (form & 0xFFFF0000) | ((form & 0xFF) << 8) | b;
    }
    return form;
}

struct Encoder {
    EncodedText& t;
    uint32_t column = 0;  // the UTF-16 column of the next character in the line

    bool irregular() const { return t.columnsAt.back() >= 0; }

    // The line holds a character of more than one byte: from here on, and for
    // the bytes before, each byte's column is kept.
    void makeIrregular() {
        if (irregular()) return;
        t.columnsAt.back() = static_cast<int64_t>(t.columns.size());
        for (uint64_t k = t.lineStart.back(); k < t.bytes.size(); ++k)
            t.columns.push_back(static_cast<uint32_t>(k - t.lineStart.back()));
    }

    // The column is the caller's to advance, after the last byte of a character, so both bytes of
    // a two-byte character get the same column.
    void put(char b) {
        if (irregular()) t.columns.push_back(column);
        t.bytes += b;
    }

    void endLine() {
        if (irregular()) t.columns.push_back(column);
        t.lineStart.push_back(t.bytes.size());
        t.columnsAt.push_back(-1);
        column = 0;
    }
};

}  // namespace

EncodedText encodeText(std::string_view utf8) {
    EncodedText t;
    t.bytes.reserve(utf8.size());
    t.lineStart.push_back(0);
    t.columnsAt.push_back(-1);
    Encoder e{t};
    const std::size_t n = utf8.size();
    for (std::size_t i = 0; i < n;) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            e.put(static_cast<char>(b));
            ++e.column;
            ++i;
            // Here i is already past b. A CR with an LF after it does not end the line, so CR LF
            // makes one line end.
            if (b == '\n' || (b == '\r' && !(i < n && utf8[i] == '\n'))) e.endLine();
            continue;
        }
        const std::size_t at = i;
        const std::optional<char32_t> cp = platform::nextUtf8(utf8, i);
        unsigned units = 1;
        uint32_t form = kNoForm;
        if (!cp) {
            i = at + 1;
            while (i < n && utf16Units(static_cast<unsigned char>(utf8[i])) == 0) ++i;
        } else {
            units = *cp >= 0x10000 ? 2 : 1;
            form = cp932Form(*cp);
        }
        // Must come before the put calls, or the character's first byte would be missing from the
        // table.
        e.makeIrregular();
        if (form == kNoForm) {
            t.refused.push_back({t.bytes.size(), cp ? *cp : 0xFFFD});
            e.put(kRefusedByte);
        } else {
            if ((form >> 16) == 2) e.put(static_cast<char>((form >> 8) & 0xFF));
            e.put(static_cast<char>(form & 0xFF));
        }
        e.column += units;
    }
    if (e.irregular()) t.columns.push_back(e.column);
    return t;
}

Position positionOf(const EncodedText& text, uint64_t offset) {
    offset = std::min<uint64_t>(offset, text.bytes.size());
    const auto after = std::upper_bound(text.lineStart.begin(), text.lineStart.end(), offset);
    // lineStart begins with 0, so upper_bound never returns the first element and the subtraction
    // cannot wrap.
    const auto line = static_cast<std::size_t>(after - text.lineStart.begin()) - 1;
    const uint64_t k = offset - text.lineStart[line];
    if (text.columnsAt[line] < 0) return {line, k};
    return {line, text.columns[static_cast<std::size_t>(text.columnsAt[line]) + k]};
}

uint64_t offsetOf(const EncodedText& text, Position p) {
    if (p.line >= text.lineStart.size()) return text.bytes.size();
    const uint64_t start = text.lineStart[p.line];
    uint64_t end =
        p.line + 1 < text.lineStart.size() ? text.lineStart[p.line + 1] : text.bytes.size();
    if (end > start && text.bytes[end - 1] == '\n') --end;
    if (end > start && text.bytes[end - 1] == '\r') --end;
    if (text.columnsAt[p.line] < 0) return std::min(start + p.character, end);
    const uint32_t* columns = text.columns.data() + text.columnsAt[p.line];
    // Finds the first byte at or after the column. With columns 0, 0, 1, 2, column 1 gives the
    // third byte; a column past the line gives its end.
    const uint32_t* hit = std::lower_bound(columns, columns + (end - start), p.character);
    return start + static_cast<uint64_t>(hit - columns);
}

}  // namespace pellith::lsp
