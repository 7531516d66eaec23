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
#include "interpreter/analysis/report.h"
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
    uint64_t lastOffset = 0;
    const auto inText = [&](const SourcePosition& at) {
        check(at.line >= 1 && at.line <= lines.count);
        check(at.column >= 1 && at.column <= lineText(lines, at.line).size() + 2);
        check(at.offset < text.size() && lineColumnOf(lines, at.offset + 1).line == at.line);
    };
    checkProgram(text, CheckOptions{}, [&](const Diagnostic& d) {
        inText(d.at);
        check(d.at.offset >= lastOffset);  // in the order of their places
        lastOffset = d.at.offset;
        for (const DiagnosticNote& n : d.notes) inText(n.at);
        if (d.fix)
            for (const TextEdit& e : d.fix->edits) inText(e.at);
        report.clear();
        appendDiagnosticText(report, "f", d, {.color = false, .utf8 = true});
        check(report.ends_with("^\n"));
        report.clear();
        appendDiagnosticJson(report, "f", d);
        check(report.ends_with("}\n"));
    });
    if (auto cut = checkCut(text)) {
        check(cut->at.column <= cut->sourceLine.size());
        appendDiagnosticText(report, "f", *cut);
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
    appendProfile(trace, lines, profile, [](std::string& out) { out.clear(); });
    console::flushOutput();
    output.clear();
    return 0;
}
