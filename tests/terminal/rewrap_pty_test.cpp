// The line editor in tmux, a terminal that re-wraps its rows when its window
// narrows and joins them again when it widens (xterm, and the libvterm the
// other pty tests watch, cut them instead). After each resize the prompt and
// the line being edited must stand once, on the rows where tmux now holds
// them, with nothing left of the old drawing. The real pellith runs in a
// tmux server of the test's own; the pane is read with capture-pane.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/support/case_name.h"
#include "tests/support/process_runner.h"

namespace pellith {
namespace {

constexpr int kTimeoutMs = 15000;
constexpr int kRows = 8;

class Tmux {
  public:
    explicit Tmux(const std::string& dir) : dir_(dir), socket_(dir + "/tmux.socket") {}
    ~Tmux() { run({"kill-server"}); }

    // Runs a tmux command against the test's server; its output.
    std::string run(std::vector<std::string> args) const {
        args.insert(args.begin(), {"-S", socket_, "-f", "/dev/null"});
        harness::RunOptions options;
        options.binary = TMUX_BINARY;
        options.args = args;
        options.timeoutSeconds = 10;
        return harness::runProgram(dir_, options).output;
    }
    // The pane: its rows without their trailing blanks, and the cursor as
    // "row,column", both 1-based.
    std::vector<std::string> rows() const {
        std::vector<std::string> rows;
        std::string text = run({"capture-pane", "-p"});
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos;
             start = end + 1) {
            std::string row = text.substr(start, end - start);
            while (!row.empty() && row.back() == ' ') row.pop_back();
            rows.push_back(row);
        }
        while (!rows.empty() && rows.back().empty()) rows.pop_back();
        return rows;
    }
    std::string cursor() const {
        std::string at =
            run({"display-message", "-p", "#{e|+:#{cursor_y},1},#{e|+:#{cursor_x},1}"});
        while (!at.empty() && at.back() == '\n') at.pop_back();
        return at;
    }
    // Waits until the pane shows these rows (and below them only blank ones)
    // with the cursor there.
    bool waitFor(const std::vector<std::string>& want, const std::string& cursorAt) const {
        const int64_t deadline = platform::nowMs() + kTimeoutMs;
        while (rows() != want || cursor() != cursorAt)
            if (platform::nowMs() > deadline) return false;
        return true;
    }
    std::string screen() const {
        std::string text;
        for (const std::string& row : rows()) text += row + "|\n";
        return text + "cursor " + cursor();
    }

  private:
    std::string dir_;
    std::string socket_;
};

const std::string k26 = "abcdefghijklmnopqrstuvwxyz";
// What the program writes before its number input.
const std::string kOutput(30, 'x');

struct Step {
    int width;
    std::vector<std::string> rows;  // from row 1, the blank ones at the bottom left out
    std::string cursor;
};

struct RewrapCase {
    const char* name;
    std::string program = {};  // empty: type at the file-name prompt; else at its first "?"
    std::string typed;
    std::vector<Step> steps;  // from 40 columns, one resize each
};
void PrintTo(const RewrapCase& c, std::ostream* os) {
    *os << c.name;
}

class RewrappingTerminal : public ::testing::TestWithParam<RewrapCase> {
  protected:
    void SetUp() override { dir_ = harness::makeTempDir(); }
    void TearDown() override { harness::removeTree(dir_); }
    std::string dir_;
};

TEST_P(RewrappingTerminal, ShowsThePromptAndTheLineOnceAfterEachResize) {
    const RewrapCase& c = GetParam();
    Tmux tmux(dir_);
    tmux.run({"new-session", "-d", "-x", "40", "-y", std::to_string(kRows), "-c", dir_,
              PELLITH_BINARY, ";", "set", "-g", "window-size", "manual", ";", "set", "-g", "status",
              "off"});
    ASSERT_TRUE(tmux.waitFor({"", "?"}, "2,2")) << tmux.screen();
    if (c.program.empty()) {
        tmux.run({"send-keys", "-l", c.typed});
        // "?" and the line on rows of 40 from row 2, the cursor after it.
        const std::string line = "?" + c.typed;
        std::vector<std::string> rows = {""};
        for (std::size_t at = 0; at < line.size(); at += 40) rows.push_back(line.substr(at, 40));
        const std::string cursor =
            std::to_string(2 + line.size() / 40) + "," + std::to_string(1 + line.size() % 40);
        ASSERT_TRUE(tmux.waitFor(rows, cursor)) << tmux.screen();
    } else {
        harness::writeFile(dir_ + "/prog.pel", c.program);
        tmux.run({"send-keys", "-l", "prog.pel"});
        tmux.run({"send-keys", "Enter"});
        ASSERT_TRUE(tmux.waitFor({"", "?prog.pel", kOutput + "?"}, "3,33")) << tmux.screen();
        tmux.run({"send-keys", "-l", c.typed});
    }
    for (const Step& step : c.steps) {
        SCOPED_TRACE(step.width);
        tmux.run({"resize-window", "-x", std::to_string(step.width), "-y", std::to_string(kRows)});
        EXPECT_TRUE(tmux.waitFor(step.rows, step.cursor)) << tmux.screen();
    }
}

const RewrapCase kRewrapCases[] = {
    // The row with the prompt becomes two; tmux keeps the cursor's row and
    // lets the empty first row go into its history.
    {.name = "ALineLongerThanTheNewWidth",
     .typed = k26,
     .steps = {{20, {"?abcdefghijklmnopqrs", "tuvwxyz"}, "2,8"},
               // The two rows are one again; the first row comes back.
               {40, {"", "?" + k26}, "2,28"}}},
    // The cursor stands within the new width on the line's second row: its
    // column cannot tell a terminal that re-wraps from one that cuts.
    {.name = "TheCursorWithinTheNewWidth",
     .typed = std::string(59, 'a'),
     .steps = {{30, {"?" + std::string(29, 'a'), std::string(30, 'a')}, "3,1"}}},
    // A number input after output on its row: the row splits before the
    // prompt, and joins again.
    {.name = "APromptAfterOutputOnItsRow",
     .program = "\"" + kOutput + "\"?\"<\".\">\"",
     .typed = "12345678901234",
     .steps = {{25, {"?prog.pel", std::string(25, 'x'), "xxxxx? 12345678901234"}, "3,22"},
               // tmux keeps the first row in its history this time.
               {40, {"?prog.pel", kOutput + "? 12345678", "901234"}, "3,7"}}},
};

INSTANTIATE_TEST_SUITE_P(TmuxPty, RewrappingTerminal, ::testing::ValuesIn(kRewrapCases),
                         CaseName());

}  // namespace
}  // namespace pellith
