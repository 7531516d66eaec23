/*
 * Collects examples from documentation: fenced blocks and tables of Markdown through
 * readDocExamples, and the EXAMPLES section of a roff manual through readManExamples. The Markdown
 * side walks the lines once and hands each whole fence or table to Reader, which holds a program
 * block until its output block arrives, so blocks must come in document order. Malformed pieces do
 * not stop the reading: they are noted as problems with a line number, and reading goes on.
 */
#include "tests/docs/doc_examples.h"

#include <map>
#include <optional>
#include <sstream>

namespace pellith::harness {
namespace {

const std::string kLineEndMark = "⏎";

// Strips spaces and tabs only. A blank string returns early, because substr would throw if given
// npos as its start.
std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The search resumes after the text just put in, so `to` may contain `from`: "a\nb" becomes
// "a\r\nb" and the new LF is not found again. `from` must not be empty, or the loop would keep
// inserting.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// The cells of a table row; `\|` is a bar inside a cell.
std::vector<std::string> cellsOf(const std::string& row) {
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
            cell += '|';
            ++i;
        } else if (row[i] == '|') {
            cells.push_back(trim(cell));
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    cells.push_back(trim(cell));
    // The bars at both ends leave an empty cell before the first and after the last.
    if (!cells.empty() && cells.front().empty()) cells.erase(cells.begin());
    // Only one empty cell goes from each end, so a blank column survives: `| a | |` splits into
    // "", "a", "", "" and leaves "a", "". The check for an empty vector matters here, since a
    // blank row has just lost its only cell.
    if (!cells.empty() && cells.back().empty()) cells.pop_back();
    return cells;
}

// The text of a cell that is one code span, or nothing.
std::optional<std::string> codeSpan(const std::string& cell) {
    // A lone backtick would pass as both ends, hence the size check. Two backticks give an empty
    // string, which is not the same as nothing.
    if (cell.size() < 2 || cell.front() != '`' || cell.back() != '`') return std::nullopt;
    const std::string inner = cell.substr(1, cell.size() - 2);
    // "`a` or `b`" also begins and ends with a backtick, but it is two spans.
    if (inner.find('`') != std::string::npos) return std::nullopt;
    return inner;
}

int columnOf(const std::vector<std::string>& header, const std::string& name) {
    for (std::size_t i = 0; i < header.size(); ++i)
        if (header[i] == name) return static_cast<int>(i);
    return -1;
}

struct Fence {
    int line = 0;
    std::string kind;
    std::map<std::string, std::string> attributes;
    std::string text;  // every line followed by LF
    std::vector<std::string> lines;
};

// Carries the blocks still waiting for their output from one fence to the next; tables leave them
// untouched.
struct Reader {
    DocReading reading;
    std::optional<Fence> program;  // a `pel` block waiting for its output
    std::optional<Fence> answers;

    void problem(int line, const std::string& what) {
        reading.problems.push_back("line " + std::to_string(line) + ": " + what);
    }

    // Gives up on a waiting program when a block arrives that cannot complete it, or when the
    // document ends. A program with a `file` attribute may stand alone, as takeFence has already
    // listed it among the files.
    void finishProgram() {
        if (program && !program->attributes.count("file"))
            problem(program->line, "a program block with no output block after it");
        if (answers) problem(answers->line, "an answers block with no output block after it");
        program.reset();
        answers.reset();
    }

    void takeFence(Fence fence) {
        if (fence.kind == "pel") {
            finishProgram();
            if (fence.attributes.count("file"))
                reading.files.push_back({fence.attributes["file"], fence.text});
            // The move comes last because the file entry above copies from the fence. A file's
            // program waits like the others, so an output block after it makes an example too.
            program = std::move(fence);
        } else if (fence.kind == "answers") {
            if (!program || answers)
                problem(fence.line, "an answers block that follows no program");
            answers = std::move(fence);
        } else if (fence.kind == "output") {
            if (!program) {
                problem(fence.line, "an output block that follows no program");
                return;
            }
            DocExample example;
            example.kind = ExampleKind::Program;
            example.line = program->line;
            example.program = program->text;
            example.input = answers ? answers->text : "";
            // The block's lines end in LF, the expected output in CR LF: "HI\n" is compared as
            // "HI\r\n".
            example.expected = replaceAll(fence.text, "\n", "\r\n");
            reading.examples.push_back(std::move(example));
            program.reset();
            answers.reset();
        } else if (fence.kind == "console" || fence.kind == "terminal") {
            finishProgram();
            DocExample example;
            example.kind = fence.kind == "console" ? ExampleKind::Console : ExampleKind::Terminal;
            example.line = fence.line;
            example.lines = fence.lines;
            if (fence.attributes.count("typed")) {
                // `typed=A|B` gives "A" and "B". An empty part in the middle is kept, but a bar at
                // the very end adds none. A part cannot hold a space, since fenceHeader splits at
                // white space.
                std::stringstream typed(fence.attributes["typed"]);
                for (std::string part; std::getline(typed, part, '|');)
                    example.typed.push_back(part);
            }
            reading.examples.push_back(std::move(example));
        } else {
            problem(fence.line, "a fenced block that is no example: '" + fence.kind + "'");
        }
    }

    void takeTable(int line, const std::vector<std::string>& rows) {
        const std::vector<std::string> header = cellsOf(rows[0]);
        const int exampleColumn = columnOf(header, "Example");
        const int writesColumn = columnOf(header, "Writes");
        const int answerColumn = columnOf(header, "Answer");
        const int valueColumn = columnOf(header, "Value");
        const bool commands = exampleColumn >= 0 && writesColumn >= 0;
        const bool answerTable = answerColumn >= 0 && valueColumn >= 0;
        if (!commands && !answerTable) return;
        for (std::size_t r = 2; r < rows.size(); ++r) {
            const int rowLine = line + static_cast<int>(r);
            const std::vector<std::string> cells = cellsOf(rows[r]);
            auto cell = [&](int column) {
                // A row may have fewer cells than the header; the lacking ones read as empty.
                return column < static_cast<int>(cells.size()) ? cells[column] : std::string();
            };
            DocExample example;
            example.line = rowLine;
            if (commands) {
                const std::string exampleCell = cell(exampleColumn), writes = cell(writesColumn);
                if (exampleCell.empty()) {
                    if (!writes.empty()) problem(rowLine, "output with no example");
                    continue;
                }
                const auto text = codeSpan(exampleCell);
                // An empty Writes cell means that the example writes nothing, whereas an empty
                // Answer or Value cell below is a problem.
                const auto output =
                    writes.empty() ? std::optional<std::string>("") : codeSpan(writes);
                if (!text || !output) {
                    problem(rowLine, "an example or its output that is not one code span");
                    continue;
                }
                example.kind = ExampleKind::Program;
                example.program = *text;
                example.expected = replaceAll(*output, kLineEndMark, "\r\n");
                example.exact = true;
            } else {
                const auto answer = codeSpan(cell(answerColumn));
                const auto value = codeSpan(cell(valueColumn));
                if (!answer || !value) {
                    problem(rowLine, "an answer or its value that is not one code span");
                    continue;
                }
                example.kind = ExampleKind::Answer;
                example.input = *answer;
                example.expected = *value;
            }
            reading.examples.push_back(std::move(example));
        }
    }
};

// "pel file=A" gives the kind "pel" and the attribute file = "A". Each word is split at its first
// '=', and later words without one are ignored.
Fence fenceHeader(int line, const std::string& info) {
    Fence fence;
    fence.line = line;
    std::stringstream words(info);
    words >> fence.kind;
    for (std::string word; words >> word;) {
        const auto eq = word.find('=');
        if (eq != std::string::npos) fence.attributes[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return fence;
}

}  // namespace

DocReading readDocExamples(const std::string& markdown) {
    std::vector<std::string> lines;
    std::stringstream in(markdown);
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    Reader reader;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int lineNumber = static_cast<int>(i) + 1;
        if (lines[i].starts_with("```")) {
            Fence fence = fenceHeader(lineNumber, trim(lines[i].substr(3)));
            std::size_t j = i + 1;
            for (; j < lines.size() && !lines[j].starts_with("```"); ++j) {
                fence.text += lines[j] + "\n";
                fence.lines.push_back(lines[j]);
            }
            if (j == lines.size()) reader.problem(lineNumber, "a fenced block that never ends");
            reader.takeFence(std::move(fence));
            // j is the closing fence, which the loop's own step then passes; otherwise it would
            // open a new block.
            i = j;
        } else if (lines[i].starts_with("|") && i + 1 < lines.size() &&
                   lines[i + 1].starts_with("|---")) {
            std::vector<std::string> rows;
            std::size_t j = i;
            for (; j < lines.size() && lines[j].starts_with("|"); ++j) rows.push_back(lines[j]);
            reader.takeTable(lineNumber, rows);
            // j is already the first line after the table, so step back one for the loop's
            // increment.
            i = j - 1;
        }
    }
    // A program waiting at the end of the document is noticed only here.
    reader.finishProgram();
    return std::move(reader.reading);
}

namespace {

// A line of no-fill text as the reader sees it.
std::string unescapeRoff(const std::string& line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\' || i + 1 == line.size()) {
            out += line[i];
            continue;
        }
        // `\e` becomes a backslash, `\-` a hyphen, and `\&` nothing, so "\&.nf" reads ".nf". Other
        // escapes stay as written, backslash included.
        const char next = line[++i];
        if (next == 'e')
            out += '\\';
        else if (next == '-')
            out += '-';
        else if (next != '&')
            out += std::string{'\\', next};
    }
    return out;
}

}  // namespace

ManExamples readManExamples(const std::string& roff) {
    ManExamples found;
    std::stringstream in(roff);
    bool inExamples = false, markedTerminal = false, inBlock = false;
    DocExample block;
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        if (line.starts_with(".SH")) {
            // A new section inside an open block drops that block, reported at its first text
            // line.
            if (inBlock)
                found.problems.push_back("line " + std::to_string(block.line) + ": no .fi");
            inExamples = line == ".SH EXAMPLES";
            inBlock = false;
        } else if (!inExamples) {
        } else if (!inBlock) {
            // The mark holds until the next block closes. That block is then only counted in
            // atTerminal, not returned as an example.
            if (line == ".\\\" typed at a terminal") markedTerminal = true;
            if (line == ".nf") {
                inBlock = true;
                block = DocExample{};
                block.kind = ExampleKind::Console;
                block.line = lineNumber + 1;
            }
        } else if (line == ".fi") {
            inBlock = false;
            if (markedTerminal)
                ++found.atTerminal;
            else
                found.examples.push_back(block);
            markedTerminal = false;
        } else {
            block.lines.push_back(unescapeRoff(line));
        }
    }
    return found;
}

}  // namespace pellith::harness
