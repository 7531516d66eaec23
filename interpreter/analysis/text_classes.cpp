#include "interpreter/analysis/text_classes.h"

#include "interpreter/reference/units.h"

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

// A comment from `first` to `last`: the comment's own bytes, and the strings
// its double quotes open.
void addComment(std::vector<ClassSpan>& out, std::string_view text, uint64_t first, uint64_t last) {
    uint64_t from = first;
    bool inString = false;
    for (uint64_t q = first + 1; q <= last; ++q) {
        if (text[q - 1] != '"') continue;
        if (!inString) {
            add(out, from, q - 1, TextClass::Comment);
            from = q;
        } else {
            add(out, from, q, TextClass::String);
            from = q + 1;
        }
        inString = !inString;
    }
    add(out, from, last, inString ? TextClass::String : TextClass::Comment);
}

}  // namespace

std::vector<ClassSpan> classifyText(std::string_view text) {
    std::vector<ClassSpan> out;
    for (uint64_t pos = 1;;) {
        const TextUnit u = nextUnit(text, pos);
        switch (u.kind) {
            case UnitKind::None: return out;
            case UnitKind::Command:
                out.push_back(
                    {u.position, 1, commandClass(static_cast<uint8_t>(text[u.position - 1]))});
                break;
            case UnitKind::Label:
                out.push_back({u.position, u.last - u.position + 1, TextClass::Label});
                break;
            case UnitKind::String:
                out.push_back({u.position, u.last - u.position + 1, TextClass::String});
                break;
            case UnitKind::Comment: addComment(out, text, u.position, u.last); break;
        }
    }
}

}  // namespace pellith::interpreter
