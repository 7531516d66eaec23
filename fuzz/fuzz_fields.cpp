// The field scanner on arbitrary bytes, from a standard input stream and from
// a typed line. Fields never exceed their maximum, the read position only
// moves forward and always stands where the next byte is read, and both forms
// of the source scan the same bytes into the same fields.
//
// Input: byte 0 chooses the stream's buffer size (low 4 bits, 1 to 16), a
// small maximum field length (bits 4 to 6, 1 to 8) and whether the real
// maxima are used instead (bit 7); byte 1 is the pattern of field kinds, one
// bit per field, repeated; the rest is what the source holds.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/fields.h"
#include "console/input_source.h"
#include "fuzz/fuzz_support.h"

using namespace pellith::console;
using pellith::fuzz::check;

namespace {

struct Scanned {
    std::string bytes;
    bool floating;
    uint64_t positionAfter;
    bool operator==(const Scanned&) const = default;
};

void loadStream(const std::string& content, std::size_t bufferSize) {
    const int fd = pellith::fuzz::memoryFileHolding(content);
    check(::lseek(fd, 0, SEEK_SET) == 0);
    setInputStreamFdForTesting(fd, bufferSize);
    useInputStream();
}

// Takes fields from the current source until it is used up, plus one more.
std::vector<Scanned> scanAll(uint64_t size, uint8_t kinds, bool realMaxima, std::size_t smallMax,
                             const std::string& content) {
    std::vector<Scanned> fields;
    for (unsigned i = 0;; ++i) {
        check(i <= size + 1);  // every field but the one at the end consumes a byte
        FieldKind kind = (kinds >> (i % 8)) & 1 ? FieldKind::Number : FieldKind::Text;
        std::size_t max =
            realMaxima ? (kind == FieldKind::Text ? kTextFieldMax : kNumberFieldMax) : smallMax;
        uint64_t before = inputReadPosition();
        Field field = takeField(kind, max);
        uint64_t after = inputReadPosition();

        check(field.bytes.size() <= max);
        check(after <= size);
        if (before == size) {
            check(after == size && field.bytes.empty());
        } else {
            check(after > before);
        }
        if (kind == FieldKind::Number) (void)numberFieldValue(field.bytes, field.floating);

        // The position stands on the byte that is read next.
        if (after < size) {
            check(takeInputByte() == static_cast<unsigned char>(content[after]));
            pushBackInputByte();
            check(inputReadPosition() == after);
        } else {
            check(takeInputByte() == kEndMark);
        }

        fields.push_back({field.bytes, field.floating, after});
        if (before == size) return fields;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::size_t bufferSize = (data[0] & 0x0F) + 1;
    std::size_t smallMax = ((data[0] >> 4) & 0x07) + 1;
    bool realMaxima = (data[0] & 0x80) != 0;
    uint8_t kinds = data[1];
    std::string content(reinterpret_cast<const char*>(data + 2), size - 2);

    loadStream(content, bufferSize);
    std::vector<Scanned> fromStream = scanAll(content.size(), kinds, realMaxima, smallMax, content);

    useInputLine(content);
    std::vector<Scanned> fromLine = scanAll(content.size(), kinds, realMaxima, smallMax, content);
    check(fromStream == fromLine);

    // The two requests the system makes, one field from a fresh line each.
    useInputLine(content);
    std::string text = takeTextField();
    check(text.size() <= kTextFieldMax && text.find('\0') == std::string::npos);
    useInputLine(content);
    (void)takeNumberField();

    // The conversion on the raw bytes, either form.
    std::string_view head(content.data(),
                          content.size() < kNumberFieldMax ? content.size() : kNumberFieldMax);
    (void)numberFieldValue(head, true);
    (void)numberFieldValue(head, false);
    return 0;
}
