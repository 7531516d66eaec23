/*
 * Finds a text for an op: an idiom's own example, the joined texts of a fused op's parts, a text
 * written out here, or else the command's single byte.
 */
#include "tests/support/op_samples.h"

namespace pellith::interpreter {

std::optional<std::string> sampleText(OpCode op) {
    const OpInfo& info = opInfo(op);
    if (info.kind == OpKind::Idiom) return std::string(info.example);
    // A part may itself be fused, so this calls itself until it meets plain ops; one part without
    // a text leaves the whole without.
    if (info.madeOfTwo()) {
        const auto first = sampleText(info.first), then = sampleText(info.then);
        if (!first || !then) return std::nullopt;
        return *first + *then;
    }
    switch (op) {
        case OpCode::PushConst: return "a";  // 97, the label of the jumps
        case OpCode::Extend: return "1";
        case OpCode::WriteString: return "\"s\"";
        case OpCode::PushSix: return "#1#2#3#4#5#6#7";
        case OpCode::Newlines: return ";;";
        case OpCode::JumpToMissing: return "z]";
        case OpCode::CheckSignals:
        case OpCode::Goto:
        case OpCode::EndOfText: return std::nullopt;
        default: break;
    }
// Becomes one `if` for each entry of the command list, so a new command there needs no line here.
#define PELLITH_COMMAND_TEXT(byte, code) \
    if (op == OpCode::code) return std::string(1, byte);
    PELLITH_COMMANDS(PELLITH_COMMAND_TEXT)
#undef PELLITH_COMMAND_TEXT
    return std::nullopt;
}

}  // namespace pellith::interpreter
