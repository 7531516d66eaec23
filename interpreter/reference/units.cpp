/*
 * Splits a program text into its units without running it. nextUnit skips bytes that do nothing,
 * takes one string, comment, label or command and moves pos behind it, so repeated calls walk the
 * text from unit to unit.
 */
#include "interpreter/reference/units.h"

#include "interpreter/engine/op_table.h"

namespace pellith::interpreter {

bool isCommandByte(uint8_t b) {
    if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) return true;
    switch (b) {
#define PELLITH_COMMAND_CASE(byte, op) case byte:
        // Each row of the table becomes a case that falls to the return, so a byte added there
        // counts as a command here.
        PELLITH_COMMANDS(PELLITH_COMMAND_CASE)
#undef PELLITH_COMMAND_CASE
        return true;
        default: return false;
    }
}

TextUnit nextUnit(std::string_view text, uint64_t& pos) {
    const uint64_t L = text.size();
    for (; pos <= L; ++pos) {
        const uint8_t b = static_cast<uint8_t>(text[pos - 1]);
        TextUnit u{UnitKind::None, pos, pos, false};
        if (b == '"' || b == '(') {
            // A comment ends at the first ")" outside the strings it holds.
            u.kind = b == '"' ? UnitKind::String : UnitKind::Comment;
            bool inString = b == '"';
            uint64_t q = pos + 1;
            for (; q <= L; ++q) {
                const char c = text[q - 1];
                if (c == '"') {
                    inString = !inString;
                    if (!inString && u.kind == UnitKind::String) break;
                } else if (c == ')' && !inString) {
                    break;
                }
            }
            // Without a closing byte q ends at L + 1: for a quote followed by ab, L is 3, last is
            // 3 and pos becomes 4.
            u.open = q > L;
            u.last = u.open ? L : q;
            pos = u.last + 1;
            return u;
        }
        if (b == '[') {
            u.kind = UnitKind::Label;
            u.last = pos < L ? pos + 1 : pos;
            pos += 2;
            return u;
        }
        if (isCommandByte(b)) {
            u.kind = UnitKind::Command;
            ++pos;
            return u;
        }
    }
    return {};
}

}  // namespace pellith::interpreter
