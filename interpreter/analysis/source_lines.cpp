/*
 * Turns positions in a text into lines and columns and back, using an index built in one scan.
 * Lookups by position share a search that starts at the position's block and keeps its answer in
 * the index; lookups by line number do a binary search over the blocks. The remembered line
 * changes even through a const reference, so threads that share an index need a lock. The index
 * only views the text, which has to outlive it.
 */
#include "interpreter/analysis/source_lines.h"

#include <algorithm>
#include <cstring>

namespace pellith::interpreter {
namespace {

uint64_t blockOf(const SourceLines& lines, uint64_t position) {
    // Positions 1 to 256 fall in block 0, and 257 is the first of block 1.
    const uint64_t b = (position - 1) / kLineBlock;
    return std::min<uint64_t>(b, lines.blockLine.size() - 1);
}

// The position of the first LF at or after `from` and before `to`, or 0.
uint64_t findLf(std::string_view text, uint64_t from, uint64_t to) {
    if (from >= to) return 0;
    const void* at = std::memchr(text.data() + from - 1, '\n', to - from);
    return at == nullptr ? 0
                         : static_cast<uint64_t>(static_cast<const char*>(at) - text.data()) + 1;
}

// Finds the line of the position from its block, and remembers it with as
// much of the line as the block shows.
const SourceLines::Found& find(const SourceLines& lines, uint64_t position) {
    SourceLines::Found& f = lines.last;
    if (f.line != 0 && position >= f.start && position <= f.knownEnd) return f;
    const uint64_t b = blockOf(lines, position);
    uint64_t line = lines.blockLine[b];
    uint64_t start = lines.blockLineStart[b];
    for (uint64_t q = b * kLineBlock + 1; q < position;) {
        const uint64_t lf = findLf(lines.text, q, position);
        if (lf == 0) break;
        ++line;
        start = lf + 1;
        q = lf + 1;
    }
    const uint64_t size = lines.text.size();
    const uint64_t blockEnd = std::min(size, (position - 1) / kLineBlock * kLineBlock + kLineBlock);
    const uint64_t lf = findLf(lines.text, position, blockEnd + 1);
    // With no LF in the rest of the block, lf stays 0 and knownEnd stops at the block's end;
    // lineAt can extend both later.
    f = {line, start, lf != 0 ? lf : std::max(position, blockEnd), lf};
    return f;
}

}  // namespace

SourceLines indexLines(std::string_view text) {
    SourceLines lines{text, 0, {}, {}, {}};
    const uint64_t size = text.size();
    // An empty text still gets one block, so taking 1 from the number of blocks cannot wrap.
    const uint64_t blocks = size == 0 ? 1 : (size - 1) / kLineBlock + 1;
    lines.blockLine.reserve(blocks);
    lines.blockLineStart.reserve(blocks);
    uint64_t line = 1, start = 1;
    uint64_t nextLf = findLf(text, 1, size + 1);
    for (uint64_t b = 0; b < blocks; ++b) {
        const uint64_t begin = b * kLineBlock + 1;
        // An LF on the block's first byte is part of the line it ends, so only earlier ones count
        // here.
        while (nextLf != 0 && nextLf < begin) {
            ++line;
            start = nextLf + 1;
            nextLf = findLf(text, nextLf + 1, size + 1);
        }
        lines.blockLine.push_back(line);
        lines.blockLineStart.push_back(start);
    }
    while (nextLf != 0) {
        ++line;
        start = nextLf + 1;
        nextLf = findLf(text, nextLf + 1, size + 1);
    }
    // A last line end starts no line of its own.
    lines.count = size == 0 ? 0 : start > size ? line - 1 : line;
    return lines;
}

LineColumn lineColumnOf(const SourceLines& lines, uint64_t position) {
    if (position == 0 || lines.text.empty()) return {1, position};
    const SourceLines::Found& f = find(lines, std::min<uint64_t>(position, lines.text.size()));
    return {f.line, position - f.start + 1};
}

uint64_t lineStart(const SourceLines& lines, uint64_t n) {
    if (n <= 1 || lines.text.empty()) return 1;
    // The last block that begins on line n or before it.
    const auto after = std::upper_bound(lines.blockLine.begin(), lines.blockLine.end(), n);
    const uint64_t b = static_cast<uint64_t>(after - lines.blockLine.begin()) - 1;
    if (lines.blockLine[b] == n) return lines.blockLineStart[b];
    uint64_t line = lines.blockLine[b];
    uint64_t q = b * kLineBlock + 1;
    for (uint64_t lf; line < n && (lf = findLf(lines.text, q, lines.text.size() + 1)) != 0;) {
        ++line;
        q = lf + 1;
    }
    return q;
}

namespace {

// The line from `start` to its end, without CR LF or LF.
std::string_view lineFrom(std::string_view text, uint64_t start, uint64_t lf) {
    if (start > text.size()) return {};
    std::string_view line = text.substr(start - 1, (lf == 0 ? text.size() + 1 : lf) - start);
    // A CR is dropped only before an LF; one that ends the text stays in the line.
    if (lf != 0 && line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

}  // namespace

std::string_view lineText(const SourceLines& lines, uint64_t n) {
    if (n == 0 || n > lines.count) return {};
    const uint64_t start = lineStart(lines, n);
    return lineFrom(lines.text, start, findLf(lines.text, start, lines.text.size() + 1));
}

std::string_view lineAt(const SourceLines& lines, uint64_t position) {
    if (position == 0 || position > lines.text.size()) return {};
    find(lines, position);
    SourceLines::Found& f = lines.last;
    // When knownEnd is the text's size and lf is 0, the last line has no LF and is not searched
    // again.
    if (f.lf == 0 && f.knownEnd < lines.text.size()) {
        // The rest of a long line: found once, then known to the next lookups.
        f.lf = findLf(lines.text, f.knownEnd + 1, lines.text.size() + 1);
        f.knownEnd = f.lf != 0 ? f.lf : lines.text.size();
    }
    return lineFrom(lines.text, f.start, f.lf);
}

void appendShownBytes(std::string& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (shownWidth(b) == 1) {
            out += c;
        } else {
            out += '<';
            out += kHex[b >> 4];
            out += kHex[b & 15];
            out += '>';
        }
    }
}

std::string labelName(uint8_t label) {
    // A space does not count as visible and comes out as "byte 32".
    if (isVisibleByte(label)) return std::string("'") + static_cast<char>(label) + "'";
    return "byte " + std::to_string(label);
}

std::string definitionName(uint8_t label) {
    if (isVisibleByte(label)) return std::string("'[") + static_cast<char>(label) + "'";
    return "'[' and byte " + std::to_string(label);
}

}  // namespace pellith::interpreter
