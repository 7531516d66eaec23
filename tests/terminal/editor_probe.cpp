// A test-only program for the terminal tests of the line editor and the key
// wait. "line N" reads N lines at the "?" prompt and writes each back in hex;
// "number" reads one line at the "? " prompt and writes it back as "<line>";
// "wait [MS]" writes "wait", pauses MS milliseconds without reading, waits
// for a key and writes the key it got.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/input_source.h"
#include "console/keys.h"
#include "console/line_input.h"
#include "console/output.h"
#include "platform/tty.h"

namespace {

using namespace pellith::console;

void showLine() {
    static const char digits[] = "0123456789abcdef";
    std::string hex = "[";
    for (unsigned char c : inputSource().line) {
        if (hex.size() > 1) hex += ' ';
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    hex += "]";
    writeText(hex);
    writeNewline();
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    const char* mode = argc > 1 ? argv[1] : "line";
    if (std::strcmp(mode, "wait") == 0) {
        writeText("wait");
        writeNewline();
        flushOutput();
        if (argc > 2) pellith::platform::sleepMs(std::atoi(argv[2]));
        Key k = waitForKey();
        char text[48];
        std::snprintf(text, sizeof text, "key %d %d %d", static_cast<int>(k.name), k.byte,
                      static_cast<int>(k.modifier));
        writeText(text);
        writeNewline();
    } else if (std::strcmp(mode, "number") == 0) {
        readPromptedLine("", AfterPrompt::QuestionMark, AfterLine::Nothing);
        writeText("<" + inputSource().line + ">");
    } else {
        int lines = argc > 2 ? std::atoi(argv[2]) : 1;
        for (int i = 0; i < lines; ++i) {
            readPromptedLine("?", AfterPrompt::Nothing, AfterLine::LineEnd);
            showLine();
        }
    }
    flushOutput();
    return 0;
}
