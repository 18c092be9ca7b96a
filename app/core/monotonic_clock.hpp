#pragma once

// The clock that durations are measured on: milliseconds from an arbitrary
// start that only ever run forward. Setting the computer's clock (by hand,
// from the GPS, from the network) and daylight saving leave it alone, so
// time-outs, pacing and "every so often" timing keep their length whatever
// the wall clock does. It keeps counting while the computer sleeps (Linux's
// CLOCK_BOOTTIME), so a laptop opened in the morning finds its last fix,
// its AIS targets and its instrument readings as old as they are, not as
// old as the minutes it was awake. Times that are shown or stored come from
// the wall clock or the fix instead.

#include <chrono>
#include <cstdint>

#if defined(__linux__)
#include <time.h>
#endif

namespace qov {

inline int64_t monotonicNowMs() {
#if defined(__linux__) && defined(CLOCK_BOOTTIME)
    // Cannot fail for this clock on the kernels Qt 5.15 runs on.
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
#else
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
#endif
}

} // namespace qov
