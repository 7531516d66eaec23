// The debugger's process entry and run: the same driver, dialogue and
// console as the console program, with the program run by the byte rules one
// unit at a time (interpreter/reference/step.h) under the page's control. Before each unit it
// reports the machine to the page and waits for Step or Continue; Continue runs on until a
// breakpoint label is reached, the page asks for a pause, or the run ends.
#include <emscripten.h>

#include <array>
#include <clocale>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/output.h"
#include "interpreter/analysis/source_lines.h"
#include "interpreter/dialogue/driver.h"
#include "interpreter/reference/step.h"
#include "interpreter/reference/units.h"
#include "platform/clock.h"
#include "platform/tty.h"

extern "C" {
// Sends the machine's state, as JSON of numbers only, to the page.
void pellith_debug_report(const char* json, std::size_t length);
// Sleeps until the page sends a command: 1 Step, 2 Continue. The labels
// that are breakpoints are written into `breakpoints`, one flag per byte.
int pellith_debug_wait_command(uint8_t* breakpoints);
// True once after the page asked a Continue to pause.
int pellith_debug_pause_requested();
}

namespace pellith::interpreter {
namespace {

using platform::nowMs;

enum Command { kStep = 1, kContinue = 2 };

// While Continue runs, the page gets its turn this often, to show the output
// and to ask for a pause.
constexpr int64_t kYieldMs = 50;
constexpr int kStepsPerClockLook = 4096;
constexpr int kMemoryCellsShown = 1024;

void appendNumber(std::string& out, uint64_t n) {
    out += std::to_string(n);
}

void appendPosition(std::string& out, const char* name, const SourceLines& lines, uint64_t at) {
    const LineColumn lc = lineColumnOf(lines, at);
    out += ",\"";
    out += name;
    out += "\":[";
    appendNumber(out, lc.line);
    out += ',';
    appendNumber(out, lc.column);
    out += ']';
}

const char* stopName(StopReason stop) {
    switch (stop) {
        case StopReason::Stop: return "stop";
        case StopReason::EndOfText: return "text";
        case StopReason::MissingLabel: return "label";
        default: return "";
    }
}

// Reports the machine before the unit at or after m.Pc (or after the end).
void report(const MachineState& m, const SourceLines& lines, const char* reason, StopReason stop,
            uint8_t missingLabel) {
    console::flushOutput();  // the screen shows everything written so far
    std::string json = "{\"reason\":\"";
    json += reason;
    json += "\",\"pc\":";
    appendNumber(json, m.Pc);
    json += ",\"stack\":[";
    const OperandStack& s = m.stack;
    for (uint16_t v : {s.S0, s.S1, s.S2, s.S3, s.S4, s.S5}) {
        if (json.back() != '[') json += ',';
        appendNumber(json, v);
    }
    json += "],\"memory\":[";
    int shown = 0;
    int more = 0;
    for (std::size_t a = 0; a < m.memory.size(); ++a) {
        if (m.memory[a] == 0) continue;
        if (shown++ == kMemoryCellsShown) {
            --shown;
            ++more;
            continue;
        }
        if (json.back() != '[') json += ',';
        json += '[';
        appendNumber(json, a);
        json += ',';
        appendNumber(json, m.memory[a]);
        json += ']';
    }
    json += "],\"moreCells\":";
    appendNumber(json, static_cast<uint64_t>(more));
    if (stop != StopReason::None) {
        json += ",\"ended\":\"";
        json += stopName(stop);
        json += "\",\"label\":";
        appendNumber(json, missingLabel);
    } else {
        uint64_t pos = m.Pc;
        const TextUnit next = nextUnit(lines.text, pos);
        if (next.kind != UnitKind::None) {
            appendPosition(json, "from", lines, next.position);
            appendPosition(json, "to", lines, next.last);
        }
    }
    json += '}';
    pellith_debug_report(json.data(), json.size());
}

// The driver's run of the loaded program.
void runUnderDebugger(MachineState& m, std::string_view text) {
    const StepEngine engine = makeStepEngine(text);
    const SourceLines lines = indexLines(text);
    std::array<uint8_t, 256> breakpoints{};

    report(m, lines, "start", StopReason::None, 0);
    int command = pellith_debug_wait_command(breakpoints.data());
    int64_t yieldedAt = nowMs();
    int toClockLook = kStepsPerClockLook;
    for (;;) {
        const Step s = step(engine, m);
        if (s.stop != StopReason::None) {
            report(m, lines, "end", s.stop, s.label);
            return;  // the driver goes on to its closing prompt
        }
        const char* pause = nullptr;
        if (command == kStep) {
            pause = "step";
        } else if ((s.kind == UnitKind::Label && breakpoints[s.byte]) ||
                   (s.jumped && breakpoints[s.label])) {
            pause = "breakpoint";
        } else if (--toClockLook == 0) {
            toClockLook = kStepsPerClockLook;
            if (nowMs() - yieldedAt >= kYieldMs) {
                platform::sleepMs(0);  // shows the output, takes in the page's messages
                yieldedAt = nowMs();
                if (pellith_debug_pause_requested()) pause = "pause";
            }
        }
        if (pause == nullptr) continue;
        report(m, lines, pause, StopReason::None, 0);
        command = pellith_debug_wait_command(breakpoints.data());
        yieldedAt = nowMs();
    }
}

}  // namespace
}  // namespace pellith::interpreter

int main() {
    std::setlocale(LC_ALL, "");
    pellith::interpreter::runTopLevel(&pellith::interpreter::runUnderDebugger);
}
