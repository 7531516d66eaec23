#pragma once
// How two machine states differ, for the tests and fuzz targets that hold a
// fast engine to the byte rules: the stack, Pc, the flags and the memory.

#include <string>

#include "interpreter/engine/machine.h"

namespace pellith::harness {

// Empty when the states are the same; else what differs, the first memory
// cell that does among it.
std::string machineDifference(const interpreter::MachineState& expected,
                              const interpreter::MachineState& actual);

}  // namespace pellith::harness
