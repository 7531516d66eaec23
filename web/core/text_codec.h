#pragma once
// The page's editor holds text; programs are code page 932 bytes. These
// convert between the two with the same tables the terminal uses.
//
// Bytes that are no code page 932 character on their own (a lone lead byte,
// 0x80, 0xA0, 0xFD-0xFF, a pair that maps to nothing or to a character whose
// preferred bytes are others) and a CR that is not a line end's become the
// private-use characters U+F700 + byte, and turn back into that byte: a file
// opened and saved again keeps its bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pellith::web {

// What encodeText made of UTF-8 text.
struct EncodedText {
    std::string bytes;
    // Per byte, the UTF-16 index of the character it belongs to (the page's
    // strings count in UTF-16 units); then one more entry, the text's length.
    std::vector<uint32_t> charAt;
    long failedAt = -1;      // the UTF-8 offset of the first character with no code page 932 form
    long failedAtChar = -1;  // the same as a UTF-16 index
};

// With `substitute`, a character that has no code page 932 form becomes the
// byte 0xFF (which is no command and begins no pair) and the text goes on;
// without, encoding stops there.
EncodedText encodeText(std::string_view utf8, bool substitute);

// Code page 932 bytes to UTF-8 text. With crlfLines (every line of the file
// ends in CR LF, which saving will write again) a CR LF becomes LF; any other
// CR is a byte of its line.
std::string decodeBytes(std::string_view bytes, bool crlfLines);

// Where the exports put the bytes or text they answer with, for the page to
// take (pellith_codec_result and pellith_codec_result_length).
std::string& exportResult();

}  // namespace pellith::web
