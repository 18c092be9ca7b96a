#pragma once

// The clock that durations are measured on: milliseconds on the system's
// monotonic clock, from an arbitrary start. Setting the computer's clock
// (by hand, from the GPS, from the network) and daylight saving leave it
// alone, so time-outs, pacing and "every so often" timing keep their length
// whatever the wall clock does. Times that are shown or stored come from the
// wall clock or the fix instead.

#include <chrono>
#include <cstdint>

namespace qov {

inline int64_t monotonicNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace qov
