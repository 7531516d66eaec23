// Prints the console's screen for the page's tests to hold the page to: runs
// pellith in an 80 x 25 pty in a folder, types a file name, Enter and the
// given keys, waits for the closing prompt, and writes the screen as JSON:
//   {"rows": [25 rows], "cursor": [row, column], "scrollback": [rows]}
// rows as the pty harness reads them (UTF-8, without their trailing blanks).
//
// Usage: pellith_console_screens FOLDER NAME [KEYS]
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/pty_harness.h"

namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string list(const std::vector<std::string>& rows) {
    std::string out = "[";
    for (std::size_t i = 0; i < rows.size(); ++i) out += (i ? ", " : "") + quoted(rows[i]);
    return out + "]";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace pellith::pty;
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s FOLDER NAME [KEYS]\n", argv[0]);
        return 2;
    }
    PtyOptions options;
    options.rows = 25;
    options.columns = 80;
    options.directory = argv[1];
    PtyProcess p;
    if (!startInPty(p, {PELLITH_BINARY}, options) || !waitForCursor(p, {2, 2})) {
        std::fprintf(stderr, "%s: pellith did not reach its prompt\n", argv[0]);
        return 1;
    }
    typeBytes(p, std::string(argv[2]) + "\r" + (argc == 4 ? argv[3] : ""));
    // The closing prompt, and the cursor on the row below it: the screen is final.
    bool closed = false;
    for (int tries = 0; tries < 200 && !closed; ++tries) {
        pump(p, 50);
        const Cursor c = cursorOf(p.emulator);
        closed = c.column == 1 && c.row > 1 &&
                 rowText(p.emulator, c.row - 1) == pellith::pty::kPressAnyKeyOnScreen;
    }
    if (!closed) {
        std::fprintf(stderr, "%s: no closing prompt on\n%s", argv[0],
                     screenText(p.emulator).c_str());
        return 1;
    }
    std::vector<std::string> rows;
    for (int r = 1; r <= 25; ++r) rows.push_back(rowText(p.emulator, r));
    const Cursor c = cursorOf(p.emulator);
    std::printf("{\"rows\": %s, \"cursor\": [%d, %d], \"scrollback\": %s}\n", list(rows).c_str(),
                c.row, c.column, list(p.emulator.scrollback).c_str());
    return 0;
}
