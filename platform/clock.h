#pragma once
// The one clock: milliseconds of the monotonic clock, for every deadline and
// for the key decoder's wait for the rest of a sequence. clock_gettime may
// be called in a signal handler, so the restore after a fault uses it too.

#include <time.h>

#include <cstdint>

namespace pellith::platform {

inline int64_t nowMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace pellith::platform
