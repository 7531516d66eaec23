#include "interpreter/analysis/source_lines.h"

#include <algorithm>

namespace pellith::interpreter {

SourceLines indexLines(std::string_view text) {
    SourceLines lines{text, {}};
    if (!text.empty()) lines.starts.push_back(1);
    for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1))
        if (i + 1 < text.size()) lines.starts.push_back(i + 2);
    return lines;
}

LineColumn lineColumnOf(const SourceLines& lines, uint64_t position) {
    const auto after = std::upper_bound(lines.starts.begin(), lines.starts.end(), position);
    if (after == lines.starts.begin()) return {1, position};
    const uint64_t line = static_cast<uint64_t>(after - lines.starts.begin());
    return {line, position - *(after - 1) + 1};
}

std::string_view lineText(const SourceLines& lines, uint64_t n) {
    if (n == 0 || n > lines.starts.size()) return {};
    const uint64_t begin = lines.starts[n - 1] - 1;
    const uint64_t end = n < lines.starts.size() ? lines.starts[n] - 1 : lines.text.size();
    std::string_view line = lines.text.substr(begin, end - begin);
    if (line.ends_with("\r\n"))
        line.remove_suffix(2);
    else if (line.ends_with('\n'))
        line.remove_suffix(1);
    return line;
}

std::string labelName(uint8_t label) {
    if (!isVisibleByte(label)) return "byte " + std::to_string(label);
    std::string name = "'";
    name += static_cast<char>(label);
    return name += '\'';
}

std::string definitionName(uint8_t label) {
    if (!isVisibleByte(label)) return "'[' and byte " + std::to_string(label);
    std::string name = "'[";
    name += static_cast<char>(label);
    return name += '\'';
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

}  // namespace pellith::interpreter
