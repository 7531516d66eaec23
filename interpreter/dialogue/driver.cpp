#include "interpreter/dialogue/driver.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "console/fields.h"
#include "console/input_source.h"
#include "console/keys.h"
#include "console/line_input.h"
#include "console/output.h"
#include "files/program_file.h"
#include "files/program_text.h"
#include "interpreter/dialogue/session.h"
#include "platform/tty.h"

namespace pellith::interpreter {
namespace {

// The dialogue's texts; the Japanese ones are Shift_JIS bytes.
constexpr std::string_view kPrompt = "?";
constexpr std::string_view kShowBanner = "#ver";
constexpr std::string_view kQuit = "#esc";
constexpr std::string_view kBanner = "\x83\x79\x83\x8a\x83\x58(Pellith) Version1.2";  // ペリス
constexpr std::string_view kEnterFileName =  // ファイル名を入力してください
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xf0\x93\xfc\x97\xcd\x82\xb5\x82\xc4"
    "\x82\xad\x82\xbe\x82\xb3\x82\xa2";
constexpr std::string_view kFileNotFound = "FILE NOT FOUND";
constexpr std::string_view kPressAnyKey =  // 何かキーを押してください
    "\x89\xbd\x82\xa9\x83\x4c\x81\x5b\x82\xf0\x89\x9f\x82\xb5\x82\xc4\x82\xad\x82\xbe"
    "\x82\xb3\x82\xa2";

// Asks for names until one opens a file that holds something; the file is
// left open.
void promptForProgram(files::ProgramFile& file) {
    for (;;) {
        // Redirected input that never ends keeps this loop going for ever:
        // only a signal can end it.
        platform::serviceSignals();
        console::writeNewline();
        console::readPromptedLine(kPrompt, console::AfterPrompt::Nothing,
                                  console::AfterLine::LineEnd);
        const uint64_t before = console::inputReadPosition();
        std::string name = console::takeTextField();
        if (name == kShowBanner) {
            console::writeText(kBanner);
            console::writeNewline();
            continue;
        }
        if (name == kQuit) endProcess();
        if (name.empty()) {
            // Redirected input that has ended can give no name any more. Only a
            // field that found no byte at all counts: a blank line that a CR, an
            // LF or CR LF ended is answered, and the next read finds the end.
            if (console::inputSource().kind == console::InputSource::Kind::Stream &&
                console::inputStreamEnded() && console::inputReadPosition() == before)
                endProcess();
            console::writeText(kEnterFileName);
            console::writeNewline();
            console::writeNewline();
            continue;
        }
        files::openForInput(file, name);
        if (!files::atEnd(file)) return;
        files::close(file);
        console::writeNewline();
        console::writeText(kFileNotFound);
        console::writeNewline();
        console::writeNewline();
    }
}

}  // namespace

void runTopLevel(ProgramRunner run) {
    files::ProgramFile& file = files::programFile();
    promptForProgram(file);
    const std::string programText = files::loadProgramText(file);
    runLoadedProgram(programText, run);

    console::writeNewline();
    console::writeText(kPressAnyKey);
    console::writeNewline();
    console::flushOutput();
    console::waitForKey();
    endProcess();
}

}  // namespace pellith::interpreter
