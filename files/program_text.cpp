#include "files/program_text.h"

#include <vector>

namespace pellith::files {

std::string loadProgramText(ProgramFile& file) {
    std::vector<std::string> lineTable;
    while (!atEnd(file)) lineTable.push_back(readLine(file));
    close(file);
    std::size_t length = 0;
    for (const std::string& line : lineTable) length += line.size() + 2;
    std::string text;
    text.reserve(length);
    for (const std::string& line : lineTable) {
        text += line;
        text += "\r\n";
    }
    return text;
}

}  // namespace pellith::files
