#include "interpreter/analysis/text_classes.h"

#include "interpreter/analysis/tokens.h"

namespace pellith::interpreter {
namespace {

TextClass commandClass(uint8_t b) {
    if ((b >= '0' && b <= '9') || b == '#') return TextClass::Number;
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) return TextClass::Letter;
    if (b == ']') return TextClass::Jump;
    if (b == '}') return TextClass::End;
    return TextClass::Command;
}

void add(std::vector<ClassSpan>& out, uint64_t from, uint64_t to, TextClass kind) {
    if (to >= from) out.push_back({from, to - from + 1, kind});
}

}  // namespace

// The tokens' reading, coloured: a comment gives way to the strings in it, a
// label inside a string or comment takes the colour of what holds it, and
// each command byte is a stretch of its own.
std::vector<ClassSpan> classifyText(std::string_view text) {
    const std::vector<Token> tokens = readTokens(text).tokens;
    std::vector<ClassSpan> out;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        switch (t.kind) {
            case TokenKind::Comment: {
                // Its strings follow it, in their order.
                uint64_t from = t.position;
                for (; i + 1 < tokens.size() && tokens[i + 1].position <= t.last; ++i) {
                    const Token& inner = tokens[i + 1];
                    if (inner.kind != TokenKind::CommentString) continue;
                    add(out, from, inner.position - 1, TextClass::Comment);
                    add(out, inner.position, inner.last, TextClass::String);
                    from = inner.last + 1;
                }
                add(out, from, t.last, TextClass::Comment);
                break;
            }
            case TokenKind::String: add(out, t.position, t.last, TextClass::String); break;
            case TokenKind::Label: add(out, t.position, t.last, TextClass::Label); break;
            case TokenKind::LabelInText:
            case TokenKind::Inert: break;
            default:
                for (uint64_t p = t.position; p <= t.last; ++p)
                    add(out, p, p, commandClass(static_cast<uint8_t>(text[p - 1])));
        }
    }
    return out;
}

}  // namespace pellith::interpreter
