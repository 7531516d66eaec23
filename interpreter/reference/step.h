#pragma once
// The byte rules run exactly as they read, one byte at a time on a
// MachineState, with nothing decoded ahead. Slow and plain: it is the
// reference the fast run loop is held to, and the engine of the tracer and
// the debugger, which drive it one step at a time and own the loop.
//
// A step carries out the byte rules up to and including the next unit (see
// units.h); the bytes that do nothing before it are passed on the way.

#include <array>
#include <cstdint>
#include <string_view>

#include "interpreter/engine/machine.h"
#include "interpreter/reference/units.h"

namespace pellith::interpreter {

// The program text with, per label byte, the 1-based position of the first
// "[" followed by it (0 when there is none).
struct StepEngine {
    std::string_view text;
    std::array<uint64_t, 256> labelAt{};
};

StepEngine makeStepEngine(std::string_view text);

enum class StopReason : uint8_t {
    None,          // the run goes on
    EndOfText,     // Pc has passed the last byte
    Stop,          // "}"; Pc stays on it
    MissingLabel,  // a taken jump to a label that no "[" defines; Pc stays on the "]"
    JumpHeld,      // a jump about to be taken was held back; Pc stays on the "]"
};

// What one step did.
struct Step {
    UnitKind kind = UnitKind::None;
    uint64_t position = 0;  // the unit's first byte (1-based)
    uint64_t last = 0;      // its last byte
    uint8_t byte = 0;       // the command byte, or the label byte of a Label
    bool stored = false;    // "!" wrote `value` into the cell at `address`
    uint16_t address = 0;
    uint16_t value = 0;
    bool jumped = false;  // a taken jump, to the "[" at `target`
    uint8_t label = 0;    // the label of a jump taken or not found
    uint64_t target = 0;
    StopReason stop = StopReason::None;  // how the run ended in this step
};

// Carries out the next unit from m.Pc, writing and reading through the
// console as the run loop does. With holdJumps, a jump about to be taken is
// held back: the step ends on its "]" with StopReason::JumpHeld and nothing
// changed, and the next step without holdJumps takes it.
Step step(const StepEngine& engine, MachineState& m, bool holdJumps = false);

// Where execution goes on after a jump to `label`: the byte after its first
// definition; 0 when no "[" defines it.
uint64_t labelEntry(const StepEngine& engine, uint8_t label);

// Runs the text from m.Pc with m's flags until it ends. A jump about to be
// taken after maxJumps taken jumps ends it too, before the jump; the result
// is then false.
bool runByteRules(MachineState& m, std::string_view text, uint64_t maxJumps);

}  // namespace pellith::interpreter
