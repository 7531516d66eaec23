#pragma once
// The units a program text is made of, the smallest pieces of a run that can
// be seen: a command byte, a label definition passed in sequence, or a whole
// string or comment (strings inside a comment belong to it). Bytes that do
// nothing (blanks, line ends, bytes without a rule, a ")" outside a comment)
// lie between units.

#include <cstdint>
#include <string_view>

namespace pellith::interpreter {

enum class UnitKind : uint8_t {
    None,     // the text ended before another unit began
    Command,  // one command byte
    Label,    // "[" and the label byte after it, passed in sequence
    String,   // from a double quote to the next one, or to the end of the text
    Comment,  // from "(" to ")", or to the end of the text
};

bool isCommandByte(uint8_t b);

// A unit of the text as it reads from the top, with no jump taken.
struct TextUnit {
    UnitKind kind = UnitKind::None;
    uint64_t position = 0;  // first byte, 1-based
    uint64_t last = 0;      // last byte
    bool open = false;      // a string or comment that the end of the text cut off
};

// The unit that begins at or after `pos` (1-based; a place outside strings
// and comments), and `pos` moved past it.
TextUnit nextUnit(std::string_view text, uint64_t& pos);

}  // namespace pellith::interpreter
