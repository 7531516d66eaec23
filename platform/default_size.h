#pragma once
// The screen size taken when the terminal tells none, and when output is not
// a terminal at all: the 80 x 25 of the text console Pellith was written
// for, which its programs' layouts expect.

namespace pellith::platform {

inline constexpr int kDefaultColumns = 80;
inline constexpr int kDefaultRows = 25;

}  // namespace pellith::platform
