/*
 * Builds a ProgramView from the editor's UTF-8 text and converts places between the two.
 * viewProgram encodes the text, loads the bytes through the program file reader, then runs the
 * checker and the classifier over the loaded text. Three coordinates are in play: editor
 * positions, 0-based offsets into the encoded bytes, and 1-based positions in the loaded text.
 * Conversions go through the byte offset, using the per-line tables that load fills.
 */
#include "app/lsp/program_view.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "files/program_file.h"
#include "interpreter/engine/decode.h"

namespace pellith::lsp {
namespace {

// Writes the bytes into a memory file, for the program file reader.
int memoryFile(std::string_view bytes) {
    const int fd = ::memfd_create("pellith-lsp", MFD_CLOEXEC);
    if (fd < 0) return -1;
    // write may take fewer bytes than asked, so the loop goes on from `done`.
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    return fd;
}

// Loads the encoded bytes as pellith loads a file, and keeps for each line
// where its bytes came from. A line is a copy of its bytes but where the
// reader dropped a CR or NUL bytes at a piece's end; then each byte's origin
// is kept.
void load(ProgramView& v) {
    const std::string& bytes = v.encoded.bytes;
    if (bytes.empty()) return;
    const int fd = memoryFile(bytes);
    files::ProgramFile file;
    if (fd < 0 || !files::openDescriptor(file, fd)) {
        // The descriptor is closed here only when opening failed. The view then keeps an empty
        // text and empty line tables, a case the position functions test for first.
        if (fd >= 0) ::close(fd);
        return;
    }
    v.text.reserve(bytes.size() + bytes.size() / 8 + 2);
    while (!files::atEnd(file)) {
        const uint64_t from = file.position;
        const std::size_t start = v.text.size();
        files::appendLine(file, v.text);
        const std::size_t length = v.text.size() - start;
        v.textLineStart.push_back(start + 1);
        v.byteLineStart.push_back(from);
        if (bytes.compare(from, length, v.text, start, length) == 0) {
            v.offsetsAt.push_back(-1);
        } else {
            v.offsetsAt.push_back(static_cast<int64_t>(v.byteOffsets.size()));
            // Matches each kept byte to its origin, stepping over the dropped ones. A line read as
            // AB from A, CR, B at offset 10 gets 10, 12 and 13, the last for the line end.
            uint64_t j = from;
            for (std::size_t k = start; k < v.text.size(); ++k, ++j) {
                while (j < file.position && bytes[j] != v.text[k]) ++j;
                v.byteOffsets.push_back(j);
            }
            v.byteOffsets.push_back(j);  // the line end
        }
        v.text += "\r\n";
    }
    v.loadedBytes = file.position;
    files::close(file);
}

void findDefinitions(ProgramView& v) {
    v.firstDefinition = interpreter::findLabels(v.text);
    for (const interpreter::ClassSpan& s : v.classes) {
        // Positions are 1-based, so indexing the text with the position of the "[" gives the byte
        // after it, the label. A span shorter than 2 has no label byte.
        if (s.kind != interpreter::TextClass::Label || s.length < 2) continue;
        const auto label = static_cast<uint8_t>(v.text[s.position]);
        v.labels.push_back({s.position, label, true, v.firstDefinition[label] == s.position});
    }
    // A label's first definition can lie in a string or comment, where the loop above doesn't see
    // it, yet jumps land there. These are added in label order, hence the sort.
    for (int label = 0; label < 256; ++label) {
        const uint64_t p = v.firstDefinition[label];
        if (p == 0) continue;
        const interpreter::ClassSpan* s = classAt(v, p);
        if (s == nullptr || s->kind != interpreter::TextClass::Label)
            v.labels.push_back({p, static_cast<uint8_t>(label), false, true});
    }
    std::sort(
        v.labels.begin(), v.labels.end(),
        [](const LabelDefinition& a, const LabelDefinition& b) { return a.position < b.position; });
}

// The loaded line that holds a text position.
std::size_t lineOfText(const ProgramView& v, uint64_t position) {
    // Needs a position of at least 1 and a loaded line, or the subtraction wraps.
    const auto after = std::upper_bound(v.textLineStart.begin(), v.textLineStart.end(), position);
    return static_cast<std::size_t>(after - v.textLineStart.begin()) - 1;
}

uint64_t lineLength(const ProgramView& v, std::size_t line) {
    // Takes off the CR LF that load puts after every line. For a text of just AB CR LF, the next
    // start is 4 + 1 and the length 5 - 1 - 2 = 2.
    const uint64_t next =
        line + 1 < v.textLineStart.size() ? v.textLineStart[line + 1] : v.text.size() + 1;
    return next - v.textLineStart[line] - 2;
}

}  // namespace

ProgramView viewProgram(std::string_view utf8) {
    ProgramView v;
    v.encoded = encodeText(utf8);
    load(v);
    interpreter::checkProgram(
        v.text, {}, [&](const interpreter::Diagnostic& d) { v.diagnostics.push_back(d); },
        [&](const interpreter::JumpSite& j) { v.jumps.push_back(j); });
    v.cut = interpreter::checkCut(v.encoded.bytes);
    v.classes = interpreter::classifyText(v.text);
    // Reads both the text and the classes, so it comes after them.
    findDefinitions(v);
    return v;
}

Position positionOfByte(const ProgramView& view, uint64_t offset) {
    return positionOf(view.encoded, offset);
}

Position positionOfText(const ProgramView& view, uint64_t position) {
    if (view.text.empty() || position == 0) return positionOf(view.encoded, 0);
    if (position > view.text.size()) return positionOf(view.encoded, view.loadedBytes);
    const std::size_t line = lineOfText(view, position);
    // A position on the CR or LF is held to the line's end; in byteOffsets that is the extra entry
    // after the last byte's.
    const uint64_t k = std::min(position - view.textLineStart[line], lineLength(view, line));
    const int64_t at = view.offsetsAt[line];
    const uint64_t offset =
        at < 0 ? view.byteLineStart[line] + k : view.byteOffsets[static_cast<std::size_t>(at) + k];
    return positionOf(view.encoded, offset);
}

uint64_t textPositionAt(const ProgramView& view, Position p) {
    const uint64_t offset = offsetOf(view.encoded, p);
    if (view.text.empty() || offset > view.loadedBytes) return 0;
    const auto after =
        std::upper_bound(view.byteLineStart.begin(), view.byteLineStart.end(), offset);
    const auto line = static_cast<std::size_t>(after - view.byteLineStart.begin()) - 1;
    const uint64_t length = lineLength(view, line);
    uint64_t k = offset - view.byteLineStart[line];
    if (const int64_t at = view.offsetsAt[line]; at >= 0) {
        const auto first = view.byteOffsets.begin() + at;
        // The offset of a dropped byte goes to the next kept one: with 10 and 12 kept, 11 gives k
        // = 1.
        k = static_cast<uint64_t>(
            std::lower_bound(first, first + static_cast<int64_t>(length), offset) - first);
    }
    return view.textLineStart[line] + std::min(k, length);
}

const interpreter::ClassSpan* classAt(const ProgramView& view, uint64_t position) {
    const auto after = std::upper_bound(
        view.classes.begin(), view.classes.end(), position,
        [](uint64_t p, const interpreter::ClassSpan& s) { return p < s.position; });
    // The candidate is the last span starting at or before the position. A span at 5 of length 3
    // holds 5 to 7, but not 8.
    if (after == view.classes.begin()) return nullptr;
    const interpreter::ClassSpan& s = *(after - 1);
    return position < s.position + s.length ? &s : nullptr;
}

}  // namespace pellith::lsp
