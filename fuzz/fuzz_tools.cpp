// What the companion tools make of an arbitrary program: the checks, their
// compiler-form text, the cut at 0x1A, a trace of the first steps and the
// profile. No crash, no undefined behaviour; every diagnostic names a line
// and column that exist, and its caret line ends in the caret.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "console/input_mode.h"
#include "console/output.h"
#include "fuzz/fuzz_support.h"
#include "interpreter/analysis/check.h"
#include "interpreter/analysis/source_lines.h"
#include "interpreter/analysis/trace.h"
#include "interpreter/engine/machine.h"
#include "interpreter/reference/step.h"
#include "tests/support/console_fixture.h"

using namespace pellith;
using namespace pellith::interpreter;
using pellith::fuzz::check;

namespace {

constexpr int kMaxSteps = 200;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const SourceLines lines = indexLines(text);

    std::string report;
    for (const Diagnostic& d : checkProgram(text)) {
        check(d.line >= 1 && d.line <= lines.starts.size());
        check(d.column >= 1 && d.column <= lineText(lines, d.line).size() + 2);
        report.clear();
        appendDiagnostic(report, "f", d);
        check(report.ends_with("^\n"));
    }
    if (auto cut = checkCut(text)) {
        check(cut->column <= cut->sourceLine.size());
        appendDiagnostic(report, "f", *cut);
    }

    // Output is dropped; "?" reads an empty stream and gets 0.
    static std::string output;
    harness::attachStream(&output);
    console::useInputMode(console::InputMode::Stream);
    static auto m = std::make_unique<MachineState>();
    resetMachine(*m);
    const StepEngine engine = makeStepEngine(text);
    Profile profile = makeProfile(lines);
    std::string trace;
    appendTraceHeader(trace);
    Step s;
    for (int i = 0; i < kMaxSteps && s.stop == StopReason::None; ++i) {
        s = step(engine, *m);
        countStep(profile, s);
        if (s.kind != UnitKind::None) appendTraceLine(trace, lines, s, m->stack);
    }
    appendStopReason(trace, lines, s);
    appendProfile(trace, lines, profile);
    console::flushOutput();
    output.clear();
    return 0;
}
