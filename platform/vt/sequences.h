#pragma once
// Every control sequence this program sends to the terminal, and the parser
// for the one reply it asks for. Nothing else that is not a printable
// character ever goes to the terminal: a program's own control bytes are
// drawn as glyphs (see console/display.h).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/control_bytes.h"
#include "platform/cp932.h"

namespace pellith::platform::vt {

// DECAWM off while the program runs: the screen model wraps and scrolls by
// itself, so the terminal must never wrap at the right edge on its own.
inline constexpr std::string_view kAutowrapOff = "\x1b[?7l";
// DECAWM on again at every way out (the terminal's usual state).
inline constexpr std::string_view kAutowrapOn = "\x1b[?7h";
// Keypad-transmit mode while keys are read, xterm's form (DECCKM and
// DECKPAM): the terminal's cursor and editing keys then send what its
// terminfo entry says they send (st, for one, sends ESC [ P for Delete
// without it). A terminal with a terminfo entry gets the entry's own smkx
// instead, when it is plain escape sequences, or nothing when the entry has
// none (its keys transmit anyway): see platform/posix/terminal_modes.h.
inline constexpr std::string_view kKeypadTransmitOn = "\x1b[?1h\x1b=";
// Keypad-transmit mode off at every way out (DECCKM reset and DECKPNM), or
// the entry's rmkx.
inline constexpr std::string_view kKeypadTransmitOff = "\x1b[?1l\x1b>";
// xterm's metaSendsEscape while keys are read on xterm: Alt with a key sends ESC and
// the key, which the decoder reads as Alt, instead of the key's byte with the
// eighth bit set (Alt+1 would type ±). The mode's setting is saved first
// (XTSAVE) and put back when the keys are read no more and at every way
// out (XTRESTORE), so that a user's own setting survives the program. Sent
// only where $TERM names one of xterm's own entries (or has no terminfo
// entry): st, for one, would take the save for a cursor save, and kitty
// (xterm-kitty) logs them as errors.
inline constexpr std::string_view kAltSendsEscapeSave = "\x1b[?1036s";
inline constexpr std::string_view kAltSendsEscapeOn = "\x1b[?1036h";
inline constexpr std::string_view kAltSendsEscapeRestore = "\x1b[?1036r";
// DSR 6: asks where the cursor is; the answer is ESC [ row ; column R.
inline constexpr std::string_view kQueryCursor = "\x1b[6n";
// DA1 (primary device attributes), sent right after DSR 6: every terminal of
// the VT100 line answers it (ESC [ ? ... c), after its cursor report, since
// a terminal answers in order. Its answer ends the wait for the report: one
// that has not come before it is not coming. So the wait ends when the
// terminal has spoken, however long that takes on a loaded machine or a slow
// link, and no answer is left to come in late, as keys or at the shell.
inline constexpr std::string_view kQueryDeviceAttributes = "\x1b[c";
// ED 2: blanks the whole screen in the current colours; the cursor stays.
inline constexpr std::string_view kEraseScreen = "\x1b[2J";
// LF on the bottom row scrolls the screen up one row, and the terminal keeps
// the row that leaves in its scrollback. Output processing is off (no OPOST),
// so the cursor keeps its column. CR LF, or CR after a LF, also ends the row
// the output was cut in when the process ends (platform/posix/restore.h).
inline constexpr char kLineFeed = static_cast<char>(control::kLf);
// BEL: the terminal's bell, the tone of a beep.
inline constexpr char kBell = static_cast<char>(control::kBel);
// CR: the cursor to column 1 of its row.
inline constexpr char kCarriageReturn = static_cast<char>(control::kCr);
// BS: the cursor one column left (never used in column 1, where terminals
// differ).
inline constexpr char kBackspace = static_cast<char>(control::kBs);

// How many bytes at the start of `unsent` finish the escape sequence or the
// character that `sent` stops inside (0 when it stops between two). A write
// cut short and followed by these bytes leaves every terminal in step: no
// sequence is left open for whatever comes next to complete.
std::size_t restOfCutUnit(std::string_view sent, std::string_view unsent, Codeset codeset);

// Appends CUP (ESC [ row ; column H), which puts the cursor on a 1-based cell.
void appendCursorTo(std::string& out, int row, int column);

// Where the cursor is known to be, on a screen of `height` rows.
struct CursorAt {
    int row;  // 0: not known
    int column;
    int height;
    bool lineFeedKeepsColumn;  // output processing is off
};

// Appends the shortest move from `from` to (row, column): CR, BS, LF, CR LF,
// or CUP where none of those does it (and where the cursor is not known).
// A LF is used only above the bottom row, where it does not scroll.
void appendCursorMove(std::string& out, const CursorAt& from, int row, int column);

struct CursorReport {
    int row = 0;
    int column = 0;
};

// Finds the first complete cursor position report in `bytes` and takes it
// out; everything else, before and after it, stays in `bytes` in order (those
// are keys typed meanwhile). Nothing when there is no complete report.
std::optional<CursorReport> extractCursorReport(std::string& bytes);
// The same for the first complete answer to DA1; true when there was one.
bool extractDeviceAttributes(std::string& bytes);

}  // namespace pellith::platform::vt
