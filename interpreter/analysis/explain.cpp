#include "interpreter/analysis/explain.h"

#include <string_view>

#include "interpreter/analysis/command_help.h"

namespace pellith::interpreter {
namespace {

bool isVisible(uint8_t b) {
    return b > 0x20 && b < 0x7F;
}

// The bytes between single quotes.
std::string quoted(std::string_view bytes) {
    std::string s = "'";
    s += bytes;
    s += '\'';
    return s;
}

// The token's own bytes, when they are all visible ASCII: "'#42'".
std::string shown(std::string_view text, const Token& t) {
    const std::string_view bytes = text.substr(t.position - 1, t.last - t.position + 1);
    for (char c : bytes)
        if (!isVisible(static_cast<uint8_t>(c))) return "this";
    return quoted(bytes);
}

// A command's own words (command_help.h), after its byte: "'+': Replaces ...".
std::string said(uint8_t b) {
    return quoted(std::string(1, static_cast<char>(b))) + ": " + describeCommand(b);
}

std::string jumpWords(const Where& where, const Token& t) {
    std::string s = said(']');
    if (!t.known) return s;
    s += " Here the label is " + labelName(static_cast<uint8_t>(t.value));
    if (t.target == 0)
        return s + ", which no " + definitionName(static_cast<uint8_t>(t.value)) +
               " defines: when the jump is taken, the program ends here.";
    return s + ": the jump goes to the " + definitionName(static_cast<uint8_t>(t.value)) + " at " +
           where(t.target) + ".";
}

// A digit, or digits side by side: the first one's words, and what they make here.
std::string digitWords(std::string_view text, const Token& t, std::string_view me) {
    const auto first = static_cast<uint8_t>(text[t.position - 1]);
    std::string s = std::string(me) + ": " + describeCommand(first);
    if (t.last > t.position) s += " So does each digit after it.";
    if (t.kind == TokenKind::Extends)
        return s + " Here it goes on with the value on top" +
               (t.known ? ", making " + std::to_string(t.value) + "," : std::string()) +
               " instead of pushing a new number: '#' starts one.";
    return t.known ? s + " Here S0 becomes " + std::to_string(t.value) + "." : s;
}

std::string labelWords(const Where& where, const Token& t) {
    if (t.last == t.position) return "'[' at the end of the text defines no label.";
    const auto label = static_cast<uint8_t>(t.value);
    std::string s = "Label " + labelName(label) + " (" + std::to_string(label) +
                    "): running through it does nothing, and a jump to it goes on right after it.";
    if (t.target != t.position)
        s += " But this is not the first " + definitionName(label) + " of the program: jumps to " +
             labelName(label) + " go to the one at " + where(t.target) + ".";
    return s;
}

}  // namespace

std::string explainToken(const TokenReading& reading, std::size_t index, const Where& where) {
    const Token& t = reading.tokens[index];
    const std::string_view text = reading.text;
    const auto byte = static_cast<uint8_t>(text[t.position - 1]);
    const std::string me = shown(text, t);
    const std::string open =
        t.open ? " It is never closed: it runs to the end of the program." : "";
    switch (t.kind) {
        case TokenKind::String:
            return "A string: its bytes are written as they stand, line ends included, and "
                   "nothing in it is a command." +
                   open;
        case TokenKind::Comment:
            return "A comment: the run passes over it, up to the first ')' outside its strings "
                   "(comments do not nest). A double quote in it starts a string that is "
                   "written all the same." +
                   open;
        case TokenKind::CommentString:
            return "A string inside a comment: its bytes are written when the run passes here." +
                   open;
        case TokenKind::Label: return labelWords(where, t);
        case TokenKind::LabelInText: {
            bool inComment = false;  // or in a string: the token that holds it says
            for (std::size_t i = index; i-- > 0;) {
                const TokenKind k = reading.tokens[i].kind;
                if (k == TokenKind::Comment || k == TokenKind::String) {
                    inComment = k == TokenKind::Comment;
                    break;
                }
            }
            return "The first " + definitionName(static_cast<uint8_t>(t.value)) +
                   " of the program, inside a " + (inComment ? "comment" : "string") +
                   ": every jump to " + labelName(static_cast<uint8_t>(t.value)) +
                   " lands here, and what follows it runs as code.";
        }
        case TokenKind::NumberStart:
            if (t.last == t.position) return said('#');
            return me + " pushes the number " + std::to_string(t.value) + ". " + said('#');
        case TokenKind::Digit:
        case TokenKind::Extends: return digitWords(text, t, me);
        case TokenKind::Address: {
            const std::string letter(1, static_cast<char>(byte));
            return said(byte) + " '" + letter + "@' fetches the cell, '" + letter +
                   "!' stores into it.";
        }
        case TokenKind::Letter: return said(byte);
        case TokenKind::LabelName: {
            const long jump = [&] {
                for (std::size_t i = index + 1; i < reading.tokens.size(); ++i)
                    if (reading.tokens[i].kind == TokenKind::Jump) return static_cast<long>(i);
                return -1L;
            }();
            std::string s = me + " pushes " + std::to_string(t.value) + ": the label of the jump";
            if (jump >= 0) s += " at " + where(reading.tokens[jump].position);
            return s + ".";
        }
        case TokenKind::Jump: return jumpWords(where, t);
        case TokenKind::Input:
        case TokenKind::Operator:
        case TokenKind::Memory:
        case TokenKind::Output:
        case TokenKind::Stop: return me + ": " + describeCommand(byte);
        case TokenKind::Inert:
            if (byte == ')') return "A ')' outside any comment does nothing.";
            return "This does nothing: outside strings and comments only the command bytes act.";
    }
    return {};
}

std::string explainToken(const TokenReading& reading, const SourceLines& lines, std::size_t index) {
    return explainToken(reading, index, [&](uint64_t position) {
        const LineColumn lc = lineColumnOf(lines, position);
        return "line " + std::to_string(lc.line) + ", column " + std::to_string(lc.column);
    });
}

}  // namespace pellith::interpreter
