#include "interpreter/analysis/command_help.h"

#include <string_view>

#include "interpreter/engine/op_table.h"

namespace pellith::interpreter {
namespace {

constexpr std::string_view kReplaces = " replaces S1 and S0 (the stack moves up one)";

std::string operatorEffect(std::string_view result) {
    return std::string(result) + std::string(kReplaces) + ".";
}

// The commands of the command table, one sentence each.
std::string commandEffect(OpCode op) {
    switch (op) {
        case OpCode::PushConst:
            return "Pushes 0, starting a new number: the digits after it build it in S0.";
        case OpCode::Input:
            return "Asks for a number with the prompt \"? \" and pushes it (brought to 16 bits).";
        case OpCode::Add: return operatorEffect("S1 + S0 (modulo 65536)");
        case OpCode::Subtract: return operatorEffect("S1 - S0 (modulo 65536)");
        case OpCode::Multiply: return operatorEffect("The low 16 bits of S1 × S0");
        case OpCode::Divide:
            return operatorEffect(
                "S1 ÷ S0 rounded to the nearest integer (a half to the even one; 0 when S0 is 0)");
        case OpCode::Less: return operatorEffect("65535 if S1 < S0, else 0,");
        case OpCode::Greater: return operatorEffect("65535 if S1 > S0, else 0,");
        case OpCode::Equal: return operatorEffect("65535 if S1 = S0, else 0,");
        case OpCode::And: return operatorEffect("S1 AND S0, bit by bit,");
        case OpCode::Or: return operatorEffect("S1 OR S0, bit by bit,");
        case OpCode::Invert: return "Inverts all 16 bits of S0; the stack does not move.";
        case OpCode::Store:
            return "Stores S1 into the memory cell whose address is S0, then drops both.";
        case OpCode::Fetch:
            return "Replaces S0 by the memory cell whose address is S0; the stack does not move.";
        case OpCode::Newline: return "Writes a line end; the stack stays as it is.";
        case OpCode::WriteNumber: return "Writes S0 in decimal digits, then drops it.";
        case OpCode::WriteChar:
            return "Writes the byte S0 modulo 256 (when S0 is exactly 12 it clears the screen "
                   "instead), then drops S0.";
        case OpCode::Jump:
            return "Jumps when S1 is not 0: to the first '[' of the program followed by the byte "
                   "S0 modulo 256, dropping S0. When S1 is 0 nothing happens and the stack stays.";
        case OpCode::Stop: return "Ends the program.";
        default: return {};
    }
}

}  // namespace

std::string describeCommand(uint8_t b) {
    if (b >= '0' && b <= '9')
        return "S0 becomes S0 × 10 + " + std::string(1, static_cast<char>(b)) +
               " (modulo 65536). It pushes nothing: it extends whatever value is on top.";
    if (b >= 'A' && b <= 'Z')
        return "Pushes " + std::to_string(b - 'A') + ", the address of memory cell " +
               std::to_string(b - 'A') + ".";
    if (b >= 'a' && b <= 'z')
        return "Pushes " + std::to_string(b) + ", the byte's own value: the name of label '" +
               static_cast<char>(b) + "' for a jump, or a character code.";
#define PELLITH_COMMAND_HELP(byte, op) \
    if (b == static_cast<uint8_t>(byte)) return commandEffect(OpCode::op);
    PELLITH_COMMANDS(PELLITH_COMMAND_HELP)
#undef PELLITH_COMMAND_HELP
    return {};
}

}  // namespace pellith::interpreter
