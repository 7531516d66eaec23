#include "interpreter/analysis/trace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

namespace pellith::interpreter {
namespace {

constexpr std::size_t kWhereWidth = 9;
constexpr std::size_t kUnitWidth = 5;
constexpr std::size_t kShownTextMax = 40;    // bytes of a string or comment in a trace line
constexpr std::size_t kSourceLineMax = 100;  // bytes of a source line in the profile
constexpr std::size_t kPieceMax = 30;        // bytes of a piece of a line in the profile
constexpr std::size_t kHottestLines = 10;
constexpr std::size_t kDrainSize = 64 * 1024;  // profile text collected before it is sent on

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
        case StopReason::MissingLabel: {
            const bool visible = last.label > 0x20 && last.label < 0x7F;
            out += "the jump at ";
            appendWhere(out, lines, last.position);
            out += " found no label ";
            out += labelName(last.label);
            out += visible ? ": no " + definitionName(last.label) + " defines it"
                           : ": no '[' is followed by that byte";
            break;
        }
        case StopReason::JumpHeld:
            out += "held before the jump at ";
            appendWhere(out, lines, last.position);
            break;
        case StopReason::None: out += "still running"; break;
    }
    out += '\n';
}

void appendStepLimit(std::string& out, uint64_t steps, std::string_view option) {
    out += "end: stopped after ";
    appendNumber(out, steps);
    out += option == "--steps" ? " traced steps (" : " steps (";
    out += option;
    out += ' ';
    appendNumber(out, steps);
    out += "); ";
    out += option;
    out += ' ';
    appendNumber(out, steps <= UINT64_MAX / 2 ? steps * 2 : UINT64_MAX);
    out += " goes further\n";
}

void Profile::Free::operator()(uint8_t* p) const {
    std::free(p);
}

Profile makeProfile(const SourceLines& lines) {
    // calloc's zero pages take memory only where a count is written.
    auto* low = static_cast<uint8_t*>(std::calloc(lines.text.size() + 2, 1));
    if (low == nullptr) throw std::bad_alloc();
    return {std::unique_ptr<uint8_t[], Profile::Free>(low), {}};
}

namespace {

// The counts in the order of their positions: the low bytes, with the high
// parts of the few positions that have them merged in.
struct Counts {
    const Profile& profile;
    std::vector<std::pair<uint64_t, uint64_t>> high;  // sorted by position
    std::size_t next = 0;

    explicit Counts(const Profile& p) : profile(p), high(p.high.begin(), p.high.end()) {
        std::sort(high.begin(), high.end());
    }
    void restart() { next = 0; }
    // The count at p; positions are asked for in increasing order.
    uint64_t at(uint64_t p) {
        while (next < high.size() && high[next].first < p) ++next;
        const uint64_t h = next < high.size() && high[next].first == p ? high[next].second : 0;
        return h + profile.low[p];
    }
};

// The units of the text from the top, asked for in increasing order of
// position: tells whether one begins at p.
struct UnitStarts {
    std::string_view text;
    uint64_t pos = 1;
    TextUnit unit;

    explicit UnitStarts(std::string_view t) : text(t) { unit = nextUnit(text, pos); }
    bool at(uint64_t p) {
        while (unit.kind != UnitKind::None && unit.position < p) unit = nextUnit(text, pos);
        return unit.kind != UnitKind::None && unit.position == p;
    }
};

struct HotLine {
    uint64_t total = 0;
    uint64_t line = 0;
    uint64_t start = 0;
};

// Each line of the text in turn: its number, first position and end (its
// LF's position, or past the text).
template <typename Visit>
void forEachLine(std::string_view text, Visit visit) {
    uint64_t n = 1;
    for (uint64_t begin = 1; begin <= text.size(); ++n) {
        const void* lf = std::memchr(text.data() + begin - 1, '\n', text.size() - begin + 1);
        const uint64_t end =
            lf == nullptr ? text.size() + 1
                          : static_cast<uint64_t>(static_cast<const char*>(lf) - text.data()) + 1;
        visit(n, begin, end);
        begin = end + 1;
    }
}

void appendPiece(std::string& out, std::string_view text, uint64_t from, uint64_t to,
                 uint64_t count, bool first) {
    std::string_view piece = text.substr(from - 1, to - from);
    while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.remove_suffix(1);
    out += first ? "          " : "   ";
    appendNumber(out, count);
    out += "x ";
    appendShortened(out, piece, kPieceMax);
}

}  // namespace

void appendProfile(std::string& out, const SourceLines& lines, const Profile& profile,
                   const std::function<void(std::string&)>& drain) {
    const std::string_view text = lines.text;
    Counts counts(profile);

    // The hottest lines: the steps begun on each, most first, the earlier
    // line first among equals.
    std::vector<HotLine> hottest;
    forEachLine(text, [&](uint64_t n, uint64_t begin, uint64_t end) {
        uint64_t total = 0;
        for (uint64_t p = begin; p < end; ++p) total += counts.at(p);
        if (total == 0 || (hottest.size() == kHottestLines && total <= hottest.back().total))
            return;
        const auto at = std::upper_bound(hottest.begin(), hottest.end(), total,
                                         [](uint64_t t, const HotLine& h) { return t > h.total; });
        hottest.insert(at, {total, n, begin});
        if (hottest.size() > kHottestLines) hottest.pop_back();
    });
    out += "hottest lines (steps run on the line, line, source):\n";
    for (const HotLine& h : hottest) {
        appendRight(out, h.total, 12);
        out += "  ";
        appendRight(out, h.line, 6);
        out += "  ";
        appendShortened(out, lineAt(lines, h.start), kSourceLineMax);
        out += '\n';
    }

    // Every line, and its pieces: runs of unit starts that ran equally
    // often. A unit starts where the text reads one from the top, or where
    // the run began one (after a jump into a string or comment).
    out += "\nevery line (Nx: each step of the piece ran N times):\n";
    counts.restart();
    UnitStarts units(text);
    forEachLine(text, [&](uint64_t n, uint64_t begin, uint64_t end) {
        std::string_view line = text.substr(begin - 1, end - begin);
        if (end <= text.size() && line.ends_with('\r')) line.remove_suffix(1);
        const uint64_t lineEnd = begin + line.size();
        appendRight(out, n, 6);
        out += "  ";
        appendShortened(out, line, kSourceLineMax);
        out += '\n';
        bool first = true;
        uint64_t pieceFrom = 0, pieceCount = 0;
        for (uint64_t p = begin; p < lineEnd; ++p) {
            const uint64_t count = counts.at(p);
            if (!units.at(p) && count == 0) continue;
            if (pieceFrom != 0 && count == pieceCount) continue;
            if (pieceFrom != 0) {
                appendPiece(out, text, pieceFrom, p, pieceCount, first);
                first = false;
            }
            pieceFrom = p;
            pieceCount = count;
        }
        if (pieceFrom != 0) {
            appendPiece(out, text, pieceFrom, lineEnd, pieceCount, first);
            out += '\n';
        }
        if (out.size() >= kDrainSize) drain(out);
    });
}

}  // namespace pellith::interpreter
