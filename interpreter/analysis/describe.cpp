#include "interpreter/analysis/describe.h"

#include <cstdio>

namespace pellith::interpreter {
namespace {

// A label byte as it reads in a program: the character, or its code.
std::string labelName(int label) {
    if (label > ' ' && label < 0x7F) return std::string(1, static_cast<char>(label));
    char code[8];
    std::snprintf(code, sizeof code, "\\x%02X", label);
    return code;
}

std::string positions(const DecodedProgram& program, uint32_t op) {
    if (op >= program.positions.size()) return "-";
    const TextRange& r = program.positions[op];
    return r.first == r.last ? std::to_string(r.first)
                             : std::to_string(r.first) + "-" + std::to_string(r.last);
}

const char* indexName(IndexRole role) {
    switch (role) {
        case IndexRole::Target: return "target";
        case IndexRole::Join: return "join";
        case IndexRole::String: return "string";
        case IndexRole::None: break;
    }
    return nullptr;
}

}  // namespace

std::string describe(const DecodedProgram& program) {
    std::string out = "start " + std::to_string(program.start) + "\n";
    for (int label = 0; label < 256; ++label)
        if (program.labelEntry[label] != kNoLabel)
            out += "label " + labelName(label) + ": " + std::to_string(program.labelEntry[label]) +
                   "\n";
    for (uint32_t i = 0; i < program.ops.size(); ++i) {
        const Op& op = program.ops[i];
        const OpInfo& info = opInfo(op.code);
        char head[40];
        std::snprintf(head, sizeof head, "%4u  %-8s ", i, positions(program, i).c_str());
        out += head;
        out += info.name;
        for (int f = 0; f < fieldCount(op.code); ++f)
            out += std::string(" ") + info.fields[f] + "=" + std::to_string(op.fields[f]);
        if (const char* index = indexName(info.index))
            out += std::string(" ") + index + "=" + std::to_string(op.index);
        if (info.canEnd()) {
            const ExitState& e = exitStateAt(program, i);
            out += "  ends: Pc " + std::to_string(e.Pc);
            if (e.StringMode) out += " StringMode";
            if (e.CommentMode) out += " CommentMode";
        }
        out += "\n";
    }
    return out;
}

}  // namespace pellith::interpreter
