#include "interpreter/analysis/describe.h"

#include <cstdio>

#include "interpreter/engine/native/tier.h"

namespace pellith::interpreter {
namespace {

// A label byte as it reads in a program: the character, or its code.
std::string labelName(int label) {
    if (label > ' ' && label < 0x7F) return std::string(1, static_cast<char>(label));
    char code[8];
    std::snprintf(code, sizeof code, "\\x%02X", label);
    return code;
}

std::string where(const SourceLines& lines, uint64_t position, uint64_t sameLine) {
    const LineColumn lc = lineColumnOf(lines, position);
    if (lc.line == sameLine) return std::to_string(lc.column);
    return std::to_string(lc.line) + ":" + std::to_string(lc.column);
}

std::string positions(const DecodedProgram& program, uint32_t op, const SourceLines* lines) {
    const TextRange* range = positionOf(program, op);
    if (range == nullptr) return "-";
    const TextRange& r = *range;
    if (lines == nullptr)
        return r.first == r.last ? std::to_string(r.first)
                                 : std::to_string(r.first) + "-" + std::to_string(r.last);
    const std::string first = where(*lines, r.first, 0);
    if (r.first == r.last) return first;
    return first + "-" + where(*lines, r.last, lineColumnOf(*lines, r.first).line);
}

const char* indexName(IndexRole role) {
    switch (role) {
        case IndexRole::Target: return "target";
        case IndexRole::Join: return "join";
        case IndexRole::String: return "offset";
        case IndexRole::None: break;
    }
    return nullptr;
}

}  // namespace

std::string describeOp(const DecodedProgram& program, uint32_t i, const SourceLines* lines) {
    const Op op = program.opAt(i);
    const OpInfo& info = opInfo(op.code);
    char head[48];
    std::snprintf(head, sizeof head, lines == nullptr ? "%4u  %-8s " : "%4u  %-12s ", i,
                  positions(program, i, lines).c_str());
    std::string out = head;
    out += info.name;
    for (int f = 0; f < fieldCount(op.code); ++f)
        out += std::string(" ") + info.fields[f] + "=" + std::to_string(op.fields[f]);
    if (const char* index = indexName(info.index))
        out += std::string(" ") + index + "=" + std::to_string(op.index);
    if (info.canEnd()) {
        const ExitState e = exitStateAt(program, i);
        out += "  ends: Pc " + std::to_string(e.Pc);
        if (e.StringMode) out += " StringMode";
        if (e.CommentMode) out += " CommentMode";
    }
    return out;
}

std::string describe(const DecodedProgram& program, const SourceLines* lines) {
    std::string out = "start " + std::to_string(program.start) + "\n";
    for (int label = 0; label < 256; ++label)
        if (program.labelEntry[label] != kNoLabel)
            out += "label " + labelName(label) + ": " + std::to_string(program.labelEntry[label]) +
                   "\n";
    for (uint32_t i = 0; i < program.end(); i = program.next(i))
        out += describeOp(program, i, lines) + "\n";
    return out;
}

std::optional<std::string> describeNative(const DecodedProgram& program, std::string_view text,
                                          const SourceLines* lines) {
    return native::nativeListing(
        program, text, [&](uint32_t op) { return "op" + describeOp(program, op, lines); });
}

}  // namespace pellith::interpreter
