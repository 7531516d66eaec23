#pragma once
// The text of a trace: one line per step with where it was, what it was and
// the six stack cells after it, the run's end, and the profile of a run.

#include <cstdint>
#include <string>
#include <vector>

#include "interpreter/analysis/source_lines.h"
#include "interpreter/engine/machine.h"
#include "interpreter/reference/step.h"

namespace pellith::interpreter {

// A label as the trace names it: the byte itself when it is a visible ASCII
// character, else its value the way a program pushes it ("#200").
std::string traceLabelName(uint8_t label);

// The line that names the columns.
void appendTraceHeader(std::string& out);

// One step: its line and column, the unit, the stack after it, and what it
// stored or where it jumped.
void appendTraceLine(std::string& out, const SourceLines& lines, const Step& step,
                     const OperandStack& stack);

// How the run ended, from the step that ended it.
void appendStopReason(std::string& out, const SourceLines& lines, const Step& last);

// The run was stopped after `steps` steps, the limit.
void appendStepLimit(std::string& out, uint64_t steps);

// How often a step began at each position of the text.
struct Profile {
    std::vector<uint64_t> runs;  // index: 1-based position
};

Profile makeProfile(const SourceLines& lines);

inline void countStep(Profile& profile, const Step& step) {
    if (step.kind != UnitKind::None) ++profile.runs[step.position];
}

// The hottest lines first, then every line with how often each piece of it
// ran.
void appendProfile(std::string& out, const SourceLines& lines, const Profile& profile);

}  // namespace pellith::interpreter
