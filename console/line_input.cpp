#include "console/line_input.h"

#include <algorithm>
#include <cstdint>

#include "console/input_mode.h"
#include "console/input_source.h"
#include "console/keys.h"
#include "console/output.h"
#include "platform/control_bytes.h"
#include "platform/default_size.h"

namespace pellith::console {
namespace {

// One call of the editor. Screen cells are counted along the rows from 0 (row
// 1, column 1) to W*H - 1; a cell above the screen has a negative number.
struct LineEditor {
    std::string buffer;
    std::size_t pos = 0;  // the cursor's index in the buffer, 0 to buffer.size()
    // W and H: the screen's when the call began or last changed.
    long width = platform::kDefaultColumns;
    long height = platform::kDefaultRows;
    bool screen = true;  // output is a terminal: keep the line drawn on it
    // When the cell of byte pos has scrolled off the top, the cursor is shown
    // on row 1, column 1 instead: this many cells after its true cell.
    long hiddenCells = 0;
    // What stands before the line from the marked cell on (the prompt and its
    // "? "), drawn again with the line when the terminal changes.
    std::string_view prompt;
    ScreenChanges seen;  // the changes of the terminal the drawing follows
};

long cells(const LineEditor& e) {
    return e.width * e.height;
}

long cellOfCursor(const LineEditor& e) {
    ScreenPosition p = cursorPosition();
    return (p.row - 1) * e.width + (p.column - 1);
}

// The cell of byte pos, from where the console says the cursor is.
long cellOfPos(const LineEditor& e) {
    return cellOfCursor(e) - e.hiddenCells;
}

// Puts the cursor on cell t. The cell just below the bottom row is reached by
// a line end from the last cell, which scrolls the screen up one row; a cell
// above the screen shows the cursor on the first cell.
void placeCursor(LineEditor& e, long t) {
    e.hiddenCells = 0;
    if (!e.screen) return;
    if (t >= cells(e)) {
        moveCursor(static_cast<int>(e.height), static_cast<int>(e.width));
        writeNewline();
    } else if (t < 0) {
        moveCursor(1, 1);
        e.hiddenCells = -t;
    } else {
        moveCursor(static_cast<int>(t / e.width + 1), static_cast<int>(t % e.width + 1));
    }
}

// Writes `bytes` as they stand from cell s on, leaving out the part that falls
// above the screen. Returns the rows the write scrolled.
long drawFrom(LineEditor& e, long s, std::string_view bytes) {
    long skip = s < 0 ? -s : 0;
    if (skip >= static_cast<long>(bytes.size())) return 0;
    if (s < 0) {
        moveCursor(1, 1);
        s = 0;
    }
    bytes.remove_prefix(static_cast<std::size_t>(skip));
    writeText(bytes);
    long last = s + static_cast<long>(bytes.size()) - 1;
    return std::max(0L, last / e.width - (e.height - 1));
}

void moveBy(LineEditor& e, long d) {
    long s = cellOfPos(e);
    e.pos = static_cast<std::size_t>(static_cast<long>(e.pos) + d);
    placeCursor(e, s + d);
}

// The bytes from pos on are written again; the cursor goes to just after the
// new bytes, wherever the write's scrolling has left them.
void insertBytes(LineEditor& e, std::string_view bytes) {
    if (!e.screen) {
        e.buffer.insert(e.pos, bytes);
        e.pos += bytes.size();
        writeText(bytes);  // a stream cannot be redrawn: it gets the bytes typed
        return;
    }
    long s = cellOfPos(e);
    e.buffer.insert(e.pos, bytes);
    long scrolled = drawFrom(e, s, std::string_view(e.buffer).substr(e.pos));
    e.pos += bytes.size();
    placeCursor(e, s + static_cast<long>(bytes.size()) - scrolled * e.width);
}

// The bytes from pos on are written again, then blanks over the cells the
// line no longer uses; the cursor goes back to the cell of byte pos. Every
// cell written held the line before, so nothing scrolls.
void deleteBytes(LineEditor& e, std::size_t m) {
    e.buffer.erase(e.pos, m);
    if (!e.screen) return;
    long s = cellOfPos(e);
    std::string redraw = e.buffer.substr(e.pos);
    redraw.append(m, ' ');
    drawFrom(e, s, redraw);
    placeCursor(e, s);
}

// Draws the prompt and the line again at the screen's new size. After a
// resize it starts where the prompt's first cell now stands, which the
// screen model found from the cursor the terminal reports (row 1, column 1
// when that has left the top; column 1 of the next row when the resize cut
// its row short), and blanks the rest of the screen, where the old drawing
// may have left rows: nothing but the line being edited is ever shown below
// its prompt. After a resume it starts at the cursor, on a row of its own below
// what the shell wrote meanwhile.
void redrawLine(LineEditor& e, bool resumed) {
    e.width = std::max(1, screenWidth());
    e.height = std::max(1, screenHeight());
    e.hiddenCells = 0;
    if (resumed) {
        if (cursorPosition().column != 1) writeNewline();
    } else {
        ScreenPosition m = markedCell();
        if (m.row < 1)
            placeCursor(e, 0);
        else if (m.column > e.width)
            placeCursor(e, m.row * e.width);
        else
            moveCursor(m.row, m.column);
    }
    const long start = cellOfCursor(e);
    markCursorCell();
    std::string text(e.prompt);
    text += e.buffer;
    if (!resumed) {
        const long end = start + static_cast<long>(text.size());
        const long blanks = end <= cells(e) ? cells(e) - end : (e.width - end % e.width) % e.width;
        text.append(static_cast<std::size_t>(blanks), ' ');
    }
    const long scrolled = drawFrom(e, start, text);
    placeCursor(e, start + static_cast<long>(e.prompt.size() + e.pos) - scrolled * e.width);
}

// Follows what happened to the terminal since the drawing was last right.
void followScreen(LineEditor& e) {
    if (!e.screen) return;
    const ScreenChanges now = screenChanges();
    if (now == e.seen) return;
    const bool resumed = now.resumes != e.seen.resumes;
    e.seen = now;
    redrawLine(e, resumed);
}

// The editing keys that act alone or with Shift.
bool unmodifiedOrShift(const Key& k) {
    return k.modifier == KeyModifier::None || k.modifier == KeyModifier::Shift;
}

// Acts on one key; true when it ends the line.
bool actOnKey(LineEditor& e, const Key& k) {
    long len = static_cast<long>(e.buffer.size());
    long pos = static_cast<long>(e.pos);
    if (k.name == KeyName::None) {
        uint8_t b = k.byte;
        switch (b) {
            case control::kBs:
                if (pos > 0) {
                    moveBy(e, -1);
                    deleteBytes(e, 1);
                }
                return false;
            case control::kTab: insertBytes(e, std::string(8 - e.pos % 8, ' ')); return false;
            case control::kLf:
            case control::kCr: return true;
            case control::kEsc:
                if (len > 0) {
                    moveBy(e, -pos);
                    deleteBytes(e, static_cast<std::size_t>(len));
                }
                return false;
            default:
                if (b >= 32) {
                    char c = static_cast<char>(b);
                    insertBytes(e, std::string_view(&c, 1));
                }
                return false;  // the other control bytes are ignored
        }
    }
    if (!unmodifiedOrShift(k)) return false;
    switch (k.name) {
        case KeyName::Home: moveBy(e, -pos); break;
        case KeyName::End: moveBy(e, len - pos); break;
        case KeyName::Left:
            if (pos > 0) moveBy(e, -1);
            break;
        case KeyName::Right:
            if (pos < len) moveBy(e, 1);
            break;
        case KeyName::Up:
            if (pos >= e.width) moveBy(e, -e.width);
            break;
        case KeyName::Down:
            if (pos + e.width <= len) moveBy(e, e.width);
            break;
        case KeyName::Delete:
            if (pos < len)
                deleteBytes(e, 1);
            else
                beep();
            break;
        default: break;  // Insert, Page Up and Down, the function keys
    }
    return false;
}

// How often the editor looks for a key, and at the terminal's changes.
constexpr int kEditorStepMs = 25;

// The next key, waiting for it in kEditorStepMs steps and keeping the line
// drawn meanwhile. Nothing when no key can come (a terminal that is gone ends
// the process instead).
std::optional<Key> nextKey(LineEditor& e) {
    for (;;) {
        const KeyLook look = lookForKey(kEditorStepMs);
        switch (look.outcome) {
            case KeyLook::Outcome::Key: return look.key;
            case KeyLook::Outcome::NoneCanCome: return std::nullopt;
            case KeyLook::Outcome::NothingYet: followScreen(e); break;
        }
    }
}

// Edits a line that follows `prompt`, written from the marked cell on; `seen`
// are the terminal's changes when the mark was set.
std::string editAfterPrompt(std::string_view prompt, ScreenChanges seen) {
    LineEditor e;
    e.width = std::max(1, screenWidth());
    e.height = std::max(1, screenHeight());
    e.screen = outputIsTerminal();
    e.prompt = prompt;
    e.seen = seen;
    // A prompt that filled the bottom row's last cell leaves a wrap pending:
    // the first typed byte takes that cell instead. So after every key.
    cancelPendingWrap();
    for (;;) {
        std::optional<Key> k = nextKey(e);
        followScreen(e);  // a change that came with the key is drawn before it acts
        // Without a key the line ends as with Enter (only a test's script can run out).
        if (!k || actOnKey(e, *k)) break;
        cancelPendingWrap();
    }
    endKeyReading();
    moveBy(e, static_cast<long>(e.buffer.size()) - static_cast<long>(e.pos));
    return std::move(e.buffer);
}

}  // namespace

std::string editLine() {
    markCursorCell();
    return editAfterPrompt({}, screenChanges());
}

void readPromptedLine(std::string_view prompt, AfterPrompt afterPrompt, AfterLine afterLine) {
    if (!inputIsInteractive()) {
        useInputStream();
        return;
    }
    settleWrap();
    markCursorCell();
    const ScreenChanges seen = screenChanges();
    std::string shown(prompt);
    if (!prompt.empty()) writeText(prompt);
    if (afterPrompt == AfterPrompt::QuestionMark) {
        writeText("? ");
        shown += "? ";
    }
    std::string line = editAfterPrompt(shown, seen);
    if (afterLine == AfterLine::LineEnd) writeNewline();
    useInputLine(std::move(line));
}

}  // namespace pellith::console
