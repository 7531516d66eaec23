/*
 * Runs console output over one OutputState made on first use. Nearly every operation enters
 * through ready(), which the first time finds out whether output is a terminal and later takes in
 * a resume or resize, before the operation touches the screen model. On a terminal, writes and
 * cursor moves then change the model and its display; otherwise text goes straight to the
 * platform's output buffer and the screen operations do nothing. Flushing goes around ready(), so
 * it neither starts the terminal nor follows its changes.
 */
#include "console/output.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "console/output_state.h"
#include "platform/bell.h"
#include "platform/output_buffer.h"
#include "platform/tty.h"

namespace pellith::console {
namespace {

OutputState* gOutput = nullptr;

OutputState& out() {
    if (gOutput == nullptr) [[unlikely]]
        gOutput = new OutputState;
    return *gOutput;
}

// A fresh screen model where the terminal's cursor is; with no answer from
// the terminal, on the bottom row, so output scrolls up as any program's does.
void beginScreen(OutputState& o, platform::TerminalSize size,
                 const std::optional<platform::CursorReport>& cursor) {
    int row = size.rows;
    int column = 1;
    if (cursor) {
        row = std::clamp(cursor->row, 1, size.rows);
        column = std::clamp(cursor->column, 1, size.columns);
    }
    resetScreen(o.screen, size.columns, size.rows, row, column);
    resetDisplay(o.display, o.screen, platform::localeCodeset(), cursor.has_value());
    // Kept for follow(): after a resize it asks for the cursor only if the terminal answered here.
    o.answersQueries = cursor.has_value();
    o.display.lineFeedKeepsColumn = platform::startTerminal().rawOutput;
}

// Where the terminal shows its cursor, from its answer.
CursorShown shownAt(const std::optional<platform::CursorReport>& cursor) {
    return cursor ? CursorShown{cursor->row, cursor->column} : CursorShown{};
}

void flushAtExit() {
    flushOutput();
}

void start(OutputState& o) {
    o.started = true;
    const platform::TerminalInfo& info = platform::startTerminal();
    o.terminal = info.outputIsTerminal;
    // Once this is true, the inline writes in the header go past ready() altogether.
    detail::gOutputStreams = !o.terminal;
    std::atexit(flushAtExit);  // runs before the terminal layer's restore
    o.rewrap = platform::terminalRewrapsRows() ? Rewrap::Split : Rewrap::Cut;
    if (o.terminal)
        beginScreen(o, platform::terminalSize(),
                    platform::queryCursorPosition(platform::kCursorReportMs));
}

// Follows what happened to the terminal since the last operation.
void follow(OutputState& o) {
    // Both events are taken before either is acted on. A resize that came with a resume is thus
    // used up here, and beginScreen reads the new size anyway.
    platform::Continued continued = platform::takeContinued();
    const bool resized = platform::takeResize();
    if (continued.happened) {
        // The shell has written on the screen meanwhile: start from where the
        // cursor is now.
        beginScreen(o, platform::terminalSize(), continued.cursor);
        ++o.changes.resumes;
        return;
    }
    if (!resized) return;
    platform::TerminalSize size = platform::terminalSize();
    // A resize that ends at the size the model already has keeps the cells and is not counted, so
    // the line editor does not redraw.
    if (size.columns == o.screen.width && size.rows == o.screen.height) return;
    // Where the cursor went tells where the rows went: the prompt is found
    // again from it, not from the rows the model had.
    std::optional<platform::CursorReport> cursor;
    if (o.answersQueries) cursor = platform::queryCursorPosition(platform::kCursorReportMs);
    followNewSize(o, size.columns, size.rows, shownAt(cursor));
}

OutputState& ready() {
    OutputState& o = out();
    if (!o.started)
        start(o);
    else if (o.terminal)
        follow(o);
    return o;
}

}  // namespace

OutputState& outputState() {
    return out();
}

void followNewSize(OutputState& o, int width, int height, CursorShown cursor) {
    // Must come before resizeScreen, since it compares the old cursor with the reported one. Going
    // from 80 to 40 columns with the cursor at column 50 of a line's first row, a report of column
    // 10 means the rows were split, column 40 that they were cut. With no verdict the earlier one
    // stands.
    if (std::optional<Rewrap> seen = rewrapSeen(o.screen, width, height, cursor)) o.rewrap = *seen;
    resizeScreen(o.screen, width, height, cursor, o.rewrap);
    forgetShown(o.display, o.screen);
    ++o.changes.resizes;
}

namespace detail {

bool gOutputStreams = false;

void writeTextOnConsole(std::string_view text) {
    OutputState& o = ready();
    if (o.terminal)
        writeOnScreen(o.screen, o.display, text);
    else
        platform::bufferOutput(text);
}

void writeEachByteOnConsole(std::string_view text) {
    OutputState& o = ready();
    if (o.terminal)
        writeEachOnScreen(o.screen, o.display, text);
    else
        platform::bufferOutput(text);
}

}  // namespace detail

void writeUnsigned(uint16_t value) {
    char digits[5];
    int n = 0;
    do {
        // Digits fill the array from its end: 307 puts 7, 0, 3 at indexes 4, 3, 2, and the text
        // starts at 5 - 3 = 2. The loop runs once even for 0, and 65535 just fits.
        digits[4 - n++] = static_cast<char>('0' + value % 10);
        value = static_cast<uint16_t>(value / 10);
    } while (value != 0);
    writeText(std::string_view(digits + 5 - n, static_cast<std::size_t>(n)));
}

void settleWrap() {
    OutputState& o = ready();
    if (o.terminal) settleWrapOnScreen(o.screen, o.display);
}

void clearScreen() {
    OutputState& o = ready();
    if (o.terminal) clearScreenCells(o.screen, o.display);
}

ScreenPosition cursorPosition() {
    OutputState& o = ready();
    if (!o.terminal) return {};
    return {o.screen.row, o.screen.column};
}

void moveCursor(int row, int column) {
    OutputState& o = ready();
    if (!o.terminal) return;
    moveCursorOnScreen(o.screen, row, column);
    placeTerminalCursor(o.display, o.screen);
}

void cancelPendingWrap() {
    OutputState& o = ready();
    if (!o.terminal) return;
    // A pending wrap leaves row and column on the filled cell, so dropping the flag is enough.
    o.screen.wrapPending = false;
    placeTerminalCursor(o.display, o.screen);
}

void beep() {
    OutputState& o = ready();
    if (o.terminal) {
        soundTone(o.display, o.screen, o.screen.row, o.screen.column);
    } else {
        // Sent first, so that text written earlier is out before the tone sounds.
        platform::flushBufferedOutput();
        platform::ringControllingTerminal();
        platform::pauseForTone();
    }
}

void markCursorCell() {
    OutputState& o = ready();
    if (!o.terminal) return;
    // Scrolling and resizing shift this mark, but a resume resets the model and loses it: the
    // caller must then mark again.
    o.screen.markRow = o.screen.row;
    o.screen.markColumn = o.screen.column;
}

ScreenPosition markedCell() {
    OutputState& o = ready();
    if (!o.terminal) return {};
    return {o.screen.markRow, o.screen.markColumn};
}

ScreenChanges screenChanges() {
    return ready().changes;
}

int screenWidth() {
    OutputState& o = ready();
    return o.terminal ? o.screen.width : platform::kDefaultColumns;
}

int screenHeight() {
    OutputState& o = ready();
    return o.terminal ? o.screen.height : platform::kDefaultRows;
}

bool outputIsTerminal() {
    return ready().terminal;
}

void flushOutput() {
    OutputState& o = out();
    if (!o.started) return;
    if (o.terminal) {
        drawChanges(o.display, o.screen);
        placeTerminalCursor(o.display, o.screen);
    }
    platform::flushBufferedOutput();
}

void collectOutputIn(std::string* sink) {
    OutputState& o = out();
    platform::sendOutputTo(sink);
    // Keeps ready() from running start(). If nothing was written before, no exit handler is
    // registered, so the caller must call flushOutput to get the last bytes into the sink.
    o.started = true;
    o.terminal = false;
    detail::gOutputStreams = true;
}

}  // namespace pellith::console
