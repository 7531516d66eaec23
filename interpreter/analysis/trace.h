#pragma once
// The text of a trace: one line per step with where it was, what it was and
// the six stack cells after it, the run's end, and the profile of a run.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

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

// The run was stopped after `steps` steps, the limit that `option` sets
// ("--steps" counts the steps traced, "--max-steps" all of them).
void appendStepLimit(std::string& out, uint64_t steps, std::string_view option);

// How often a step began at each position of the text. The counts take a
// byte a position, and only where steps ran: the memory is allocated as
// zero pages, which the system provides only once written.
struct Profile {
    struct Free {
        void operator()(uint8_t* p) const;
    };
    // Per 1-based position: the count's low 8 bits.
    std::unique_ptr<uint8_t[], Free> low;
    // The rest, for the positions whose count has passed 255: multiples of 256.
    std::unordered_map<uint64_t, uint64_t> high;
};

Profile makeProfile(const SourceLines& lines);

inline void countStep(Profile& profile, const Step& step) {
    if (step.kind == UnitKind::None) return;
    if (++profile.low[step.position] == 0) profile.high[step.position] += 256;
}

// The hottest lines first, then every line with how often each piece of it
// ran. `drain` is called whenever `out` has grown large, to send it on: the
// profile of a long program is longer than the program.
void appendProfile(std::string& out, const SourceLines& lines, const Profile& profile,
                   const std::function<void(std::string&)>& drain);

}  // namespace pellith::interpreter
