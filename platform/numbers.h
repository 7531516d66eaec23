#pragma once
// Reading a floating-point number as the C library's strtod does in the "C"
// locale, so that the decimal point is "." whatever the user's locale says.

namespace pellith::platform {

// The number at the start of the terminated `text`, as strtod reads it.
double parseDoubleC(const char* text);

}  // namespace pellith::platform
