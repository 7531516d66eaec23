#include "interpreter/analysis/trace.h"

#include <algorithm>
#include <string_view>

namespace pellith::interpreter {
namespace {

constexpr std::size_t kWhereWidth = 9;
constexpr std::size_t kUnitWidth = 5;
constexpr std::size_t kShownTextMax = 40;    // bytes of a string or comment in a trace line
constexpr std::size_t kSourceLineMax = 100;  // bytes of a source line in the profile
constexpr std::size_t kPieceMax = 30;        // bytes of a piece of a line in the profile
constexpr std::size_t kHottestLines = 10;

void appendNumber(std::string& out, uint64_t n) {
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (count > 0) out += digits[--count];
}

// n right-aligned in `width` columns.
void appendRight(std::string& out, uint64_t n, std::size_t width) {
    const std::size_t before = out.size();
    appendNumber(out, n);
    const std::size_t used = out.size() - before;
    if (used < width) out.insert(before, width - used, ' ');
}

void padTo(std::string& out, std::size_t from, std::size_t width) {
    const std::size_t used = out.size() - from;
    if (used < width) out.append(width - used, ' ');
}

void appendWhere(std::string& out, const SourceLines& lines, uint64_t position) {
    const LineColumn at = lineColumnOf(lines, position);
    appendNumber(out, at.line);
    out += ':';
    appendNumber(out, at.column);
}

// Shown bytes, cut after `max` of them with "...".
void appendShortened(std::string& out, std::string_view bytes, std::size_t max) {
    appendShownBytes(out, bytes.substr(0, max));
    if (bytes.size() > max) out += "...";
}

void appendCell(std::string& out, uint16_t address) {
    out += '[';
    if (address < 26)
        out += static_cast<char>('A' + address);
    else
        appendNumber(out, address);
    out += ']';
}

}  // namespace

std::string traceLabelName(uint8_t label) {
    if (label > 0x20 && label < 0x7F) return std::string(1, static_cast<char>(label));
    // Appended rather than "#" + ...: gcc 12 at -O3 sees a false overlap in
    // the concatenation (-Wrestrict) and the Release build stops.
    std::string name = "#";
    name += std::to_string(label);
    return name;
}

void appendTraceHeader(std::string& out) {
    const std::size_t from = out.size();
    out += "where";
    padTo(out, from, kWhereWidth + 1);
    out += "unit";
    padTo(out, from, kWhereWidth + 1 + kUnitWidth);
    for (const char* cell : {"S0", "S1", "S2", "S3", "S4", "S5"}) {
        out += "    ";
        out += cell;
    }
    out += '\n';
}

void appendTraceLine(std::string& out, const SourceLines& lines, const Step& s,
                     const OperandStack& stack) {
    const std::size_t from = out.size();
    appendWhere(out, lines, s.position);
    padTo(out, from, kWhereWidth);
    out += ' ';
    const std::size_t unitFrom = out.size();
    switch (s.kind) {
        case UnitKind::Command: out += static_cast<char>(s.byte); break;
        case UnitKind::Label:
            out += '[';
            if (s.last > s.position) appendShownBytes(out, lines.text.substr(s.last - 1, 1));
            break;
        case UnitKind::String: out += '"'; break;
        case UnitKind::Comment: out += '('; break;
        case UnitKind::None: break;
    }
    padTo(out, unitFrom, kUnitWidth);
    for (uint16_t cell : {stack.S0, stack.S1, stack.S2, stack.S3, stack.S4, stack.S5}) {
        out += ' ';
        appendRight(out, cell, 5);
    }
    if (s.kind == UnitKind::String || s.kind == UnitKind::Comment) {
        out += "  ";
        appendShortened(out, lines.text.substr(s.position - 1, s.last - s.position + 1),
                        kShownTextMax);
    } else if (s.stored) {
        out += "  ";
        appendCell(out, s.address);
        out += '=';
        appendNumber(out, s.value);
    } else if (s.jumped) {
        out += "  jump to label ";
        out += traceLabelName(s.label);
        out += " at ";
        appendWhere(out, lines, s.target);
    } else if (s.kind == UnitKind::Command && s.byte == ']' && s.stop == StopReason::None) {
        out += "  no jump: S1 is 0";
    }
    out += '\n';
}

void appendStopReason(std::string& out, const SourceLines& lines, const Step& last) {
    out += "end: ";
    switch (last.stop) {
        case StopReason::EndOfText: out += "past the last byte of the text"; break;
        case StopReason::Stop:
            out += "} at ";
            appendWhere(out, lines, last.position);
            break;
        case StopReason::MissingLabel:
            out += "the jump at ";
            appendWhere(out, lines, last.position);
            out += " found no label ";
            out += traceLabelName(last.label);
            break;
        case StopReason::JumpHeld:
            out += "held before the jump at ";
            appendWhere(out, lines, last.position);
            break;
        case StopReason::None: out += "still running"; break;
    }
    out += '\n';
}

void appendStepLimit(std::string& out, uint64_t steps) {
    out += "end: stopped after ";
    appendNumber(out, steps);
    out += " steps, the limit; --steps ";
    appendNumber(out, steps <= UINT64_MAX / 2 ? steps * 2 : UINT64_MAX);
    out += " goes further\n";
}

Profile makeProfile(const SourceLines& lines) {
    return {std::vector<uint64_t>(lines.text.size() + 2, 0)};
}

void appendProfile(std::string& out, const SourceLines& lines, const Profile& profile) {
    const std::string_view text = lines.text;
    // Where units begin, as the text reads and as the run went.
    std::vector<bool> unitStart(text.size() + 2, false);
    for (uint64_t pos = 1;;) {
        const TextUnit u = nextUnit(text, pos);
        if (u.kind == UnitKind::None) break;
        unitStart[u.position] = true;
    }
    for (uint64_t p = 1; p <= text.size(); ++p)
        if (profile.runs[p] != 0) unitStart[p] = true;

    const uint64_t lineCount = lines.starts.size();
    std::vector<uint64_t> total(lineCount + 1, 0);
    for (uint64_t n = 1; n <= lineCount; ++n) {
        const uint64_t begin = lines.starts[n - 1];
        const uint64_t end = begin + lineText(lines, n).size();
        for (uint64_t p = begin; p < end; ++p) total[n] += profile.runs[p];
    }

    std::vector<uint64_t> hottest;
    for (uint64_t n = 1; n <= lineCount; ++n)
        if (total[n] != 0) hottest.push_back(n);
    std::stable_sort(hottest.begin(), hottest.end(),
                     [&](uint64_t a, uint64_t b) { return total[a] > total[b]; });
    if (hottest.size() > kHottestLines) hottest.resize(kHottestLines);

    out += "hottest lines (steps run on the line, line, source):\n";
    for (uint64_t n : hottest) {
        appendRight(out, total[n], 12);
        out += "  ";
        appendRight(out, n, 6);
        out += "  ";
        appendShortened(out, lineText(lines, n), kSourceLineMax);
        out += '\n';
    }
    out += "\nevery line (Nx: each step of the piece ran N times):\n";
    for (uint64_t n = 1; n <= lineCount; ++n) {
        const std::string_view line = lineText(lines, n);
        const uint64_t begin = lines.starts[n - 1];
        const uint64_t end = begin + line.size();
        appendRight(out, n, 6);
        out += "  ";
        appendShortened(out, line, kSourceLineMax);
        out += '\n';
        // Pieces: runs of unit starts that ran equally often.
        bool first = true;
        for (uint64_t p = begin; p < end;) {
            if (!unitStart[p]) {
                ++p;
                continue;
            }
            const uint64_t count = profile.runs[p];
            uint64_t q = p + 1;
            while (q < end && (!unitStart[q] || profile.runs[q] == count)) ++q;
            std::string_view piece = text.substr(p - 1, q - p);
            while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t'))
                piece.remove_suffix(1);
            out += first ? "          " : "   ";
            first = false;
            appendNumber(out, count);
            out += "x ";
            appendShortened(out, piece, kPieceMax);
            p = q;
        }
        if (!first) out += '\n';
    }
}

}  // namespace pellith::interpreter
