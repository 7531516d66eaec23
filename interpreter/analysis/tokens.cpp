/*
 * Splits a program text into tokens in one pass from the top, while following what is known of the
 * value on top. The labels are found first, because a jump can name one defined further down. For
 * each unit the Reader makes tokens of the skipped bytes before it, then of the unit itself, and a
 * jump takes its label from the value followed so far. Tokens stay in order of position, with
 * those inside a string or comment right after it, and tokenAt relies on that order.
 */
#include "interpreter/analysis/tokens.h"

#include <algorithm>

#include "interpreter/engine/decode.h"
#include "interpreter/reference/units.h"

namespace pellith::interpreter {
namespace {

bool isDigit(uint8_t b) {
    return b >= '0' && b <= '9';
}

bool isBlank(uint8_t b) {
    return b == ' ' || b == '\t' || b == '\r' || b == '\n';
}

TokenKind commandKind(uint8_t b) {
    if (b >= 'A' && b <= 'Z') return TokenKind::Address;
    if (b >= 'a' && b <= 'z') return TokenKind::Letter;
    switch (b) {
        case '#': return TokenKind::NumberStart;
        case '?': return TokenKind::Input;
        case '!':
        case '@': return TokenKind::Memory;
        case ';':
        case '.':
        case '\\': return TokenKind::Output;
        case ']': return TokenKind::Jump;
        case '}': return TokenKind::Stop;
        default: return TokenKind::Operator;
    }
}

// What S0 holds as the text reads from the top, and the token that pushed it.
struct Top {
    enum class Digits : uint8_t {
        Never,     // a digit extends a value that is no number being written
        Adjacent,  // right after "#" or its digits, a digit goes on with the number
        Always,    // the start (S0 is 0) and after "}" (only a jump comes on)
    };
    bool known = true;  // the run starts with 0 on top
    uint16_t value = 0;
    Digits digits = Digits::Always;
    // SIZE_MAX where no token did, as for the 0 at the start; a jump on that value is given no
    // label.
    std::size_t madeBy = SIZE_MAX;  // the token that pushed the known value
};

struct Reader {
    TokenReading r;
    Top top;
    uint64_t after = 1;      // the first byte after the last unit
    bool afterText = false;  // a string or comment came since the last command

    uint8_t byteAt(uint64_t position) const { return static_cast<uint8_t>(r.text[position - 1]); }

    // The reference holds only until the next add, since the vector may move its tokens.
    Token& add(uint64_t position, uint64_t last, TokenKind kind) {
        r.tokens.push_back({position, last, kind, false, false, 0, 0});
        return r.tokens.back();
    }

    // The bytes between units that are not blanks do nothing: one token a run.
    void inertBetween(uint64_t from, uint64_t to) {
        for (uint64_t q = from; q < to; ++q) {
            if (isBlank(byteAt(q))) continue;
            uint64_t end = q;
            while (end + 1 < to && !isBlank(byteAt(end + 1))) ++end;
            add(q, end, TokenKind::Inert);
            q = end;
        }
    }

    // A string or comment, followed by the tokens inside it: the strings a
    // comment holds, and the labels first defined in it.
    void textUnit(const TextUnit& u) {
        const bool comment = u.kind == UnitKind::Comment;
        const std::size_t container = r.tokens.size();
        add(u.position, u.last, comment ? TokenKind::Comment : TokenKind::String).open = u.open;
        bool inString = false;
        uint64_t stringFrom = 0;
        for (uint64_t q = u.position + 1; q <= u.last; ++q) {
            const uint8_t b = byteAt(q);
            // Only the place where a label is first defined gets a token. The label byte is not
            // skipped, so a double quote after "[" still opens or closes a string in a comment.
            if (b == '[' && q < u.last && r.firstDefinition[byteAt(q + 1)] == q) {
                Token& t = add(q, q + 1, TokenKind::LabelInText);
                t.value = byteAt(q + 1);
                t.target = q;
            }
            if (!comment || b != '"') continue;
            if (inString) add(stringFrom, q, TokenKind::CommentString);
            stringFrom = q;
            inString = !inString;
        }
        // The comment ended within a string, so the token runs to the comment's last byte.
        if (inString) add(stringFrom, u.last, TokenKind::CommentString).open = true;
        // A string is added at its closing quote, after the labels inside it. In ("[a") the label
        // at 3 is added before the string at 2; sorting puts the string first, and the comment
        // stays ahead of both.
        std::stable_sort(r.tokens.begin() + static_cast<long>(container) + 1, r.tokens.end(),
                         [](const Token& a, const Token& b) { return a.position < b.position; });
        afterText = true;
    }

    void digit(uint64_t position, bool gap) {
        // In "#1 2" the 2 is not fresh because of the gap: it becomes an Extends token, yet the
        // value still goes on from 1 to 12.
        const bool fresh =
            top.digits == Top::Digits::Always || (top.digits == Top::Digits::Adjacent && !gap);
        // Values wrap at 65536, so "#65536" gives 0.
        top.value = static_cast<uint16_t>((top.value * 10u + (byteAt(position) - '0')) % 65536);
        top.digits = Top::Digits::Adjacent;
        Token* t = r.tokens.empty() ? nullptr : &r.tokens.back();
        const bool goesOn = t && !gap && t->last + 1 == position &&
                            (t->kind == TokenKind::NumberStart || t->kind == TokenKind::Digit ||
                             t->kind == TokenKind::Extends);
        // Digits right after a number lengthen its token: "#12" is one token of value 12, still
        // made by "#".
        if (goesOn) {
            t->last = position;
        } else {
            t = &add(position, position, fresh ? TokenKind::Digit : TokenKind::Extends);
            if (fresh) top.madeBy = r.tokens.size() - 1;
        }
        t->known = top.known;
        t->value = top.value;
    }

    void command(uint64_t position, bool gap) {
        const uint8_t b = byteAt(position);
        if (isDigit(b)) return digit(position, gap);
        const TokenKind kind = commandKind(b);
        Token& t = add(position, position, kind);
        const std::size_t index = r.tokens.size() - 1;
        const Top unknown{false, 0, Top::Digits::Never, SIZE_MAX};
        switch (kind) {
            case TokenKind::NumberStart: top = {true, 0, Top::Digits::Adjacent, index}; break;
            case TokenKind::Address:
                top = {true, static_cast<uint16_t>(b - 'A'), Top::Digits::Never, index};
                break;
            case TokenKind::Letter: top = {true, b, Top::Digits::Never, index}; break;
            case TokenKind::Output:
                // The value stays but the number is over: in "#1;2" the 2 is an Extends token of
                // value 12.
                if (b == ';')  // only a line end is written: S0 stays
                    top.digits = Top::Digits::Never;
                else
                    top = unknown;
                break;
            case TokenKind::Jump:
                if (top.known && top.madeBy != SIZE_MAX) {
                    // A label is a single byte, so "#353]" names byte 97, the label 'a'.
                    const auto label = static_cast<uint8_t>(top.value % 256);
                    t.known = true;
                    t.value = label;
                    t.target = r.firstDefinition[label];
                    // Tokens between the push and the jump may also be text or a ";", so the kind
                    // is tested before renaming. In "a5]" the value is 975 and the label byte 207;
                    // the "a" is renamed and the Extends token keeps its kind.
                    for (std::size_t i = top.madeBy; i < index; ++i) {
                        Token& made = r.tokens[i];
                        if (made.kind == TokenKind::NumberStart || made.kind == TokenKind::Digit ||
                            made.kind == TokenKind::Letter || made.kind == TokenKind::Address)
                            made.kind = TokenKind::LabelName;
                    }
                }
                top = unknown;
                break;
            case TokenKind::Stop: top = {false, 0, Top::Digits::Always, SIZE_MAX}; break;
            default: top = unknown; break;
        }
        if (top.madeBy == index) {
            t.known = true;
            t.value = top.value;
        }
    }
};

}  // namespace

TokenReading readTokens(std::string_view text) {
    Reader reader{{text, findLabels(text), {}}, {}, 1, false};
    TokenReading& r = reader.r;
    for (uint64_t pos = 1;;) {
        const TextUnit u = nextUnit(text, pos);
        // This comes before the exit so that bytes after the last unit get their tokens too.
        reader.inertBetween(reader.after, u.kind == UnitKind::None ? text.size() + 1 : u.position);
        if (u.kind == UnitKind::None) break;
        // Worked out before `after` and afterText move on. In 1"x"2 the 2 follows the string
        // directly, and only afterText shows that the number was broken off.
        const bool gap = u.position != reader.after || reader.afterText;
        reader.after = u.last + 1;
        if (u.kind == UnitKind::Command || u.kind == UnitKind::Label) reader.afterText = false;
        switch (u.kind) {
            case UnitKind::Command: reader.command(u.position, gap); break;
            case UnitKind::Label: {
                Token& t = reader.add(u.position, u.last, TokenKind::Label);
                // A "[" with no label byte after it keeps a value and target of 0.
                if (u.last > u.position) {
                    t.value = reader.byteAt(u.last);
                    t.target = r.firstDefinition[t.value];
                }
                reader.top = {false, 0, Top::Digits::Never, SIZE_MAX};  // whatever a jump brings
                break;
            }
            case UnitKind::String:
            case UnitKind::Comment: reader.textUnit(u); break;
            case UnitKind::None: break;
        }
    }
    return r;
}

long tokenAt(const TokenReading& reading, uint64_t position) {
    const std::vector<Token>& tokens = reading.tokens;
    auto it = std::upper_bound(tokens.begin(), tokens.end(), position,
                               [](uint64_t p, const Token& t) { return p < t.position; });
    while (it != tokens.begin()) {
        --it;
        // Inner tokens come after what holds them, so walking back meets the innermost first. In
        // ("a" b) position 6 lies past the string at 2 to 4, and one more step back finds the
        // comment.
        if (it->last >= position) return static_cast<long>(it - tokens.begin());
        // A token of another kind that ends before the position has nothing around it, so the
        // position lies between tokens.
        if (it->kind != TokenKind::CommentString && it->kind != TokenKind::LabelInText) break;
    }
    return -1;
}

}  // namespace pellith::interpreter
