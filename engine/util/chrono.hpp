#pragma once

// Durations (signed 64-bit nanoseconds; Duration::max() means never) and
// timestamps (wall-clock seconds since 1970-01-01 UTC).

#include "engine/base/export.hpp"

#include <chrono>
#include <cstdint>
#include <string>

namespace navgl {

using Clock = std::chrono::steady_clock;

using Seconds = std::chrono::seconds;
using Milliseconds = std::chrono::milliseconds;

using TimePoint = Clock::time_point;
using Duration = std::chrono::nanoseconds;

using Timestamp = std::chrono::time_point<std::chrono::system_clock, Seconds>;

namespace util {

// The system clock truncated to whole seconds.
inline Timestamp now() {
    return std::chrono::time_point_cast<Seconds>(std::chrono::system_clock::now());
}

// An HTTP date text ("Sun, 06 Nov 1994 08:49:37 GMT" and the other forms the
// date parser knows). Text it cannot read gives one second before the epoch,
// as the date parser reports it.
QOV_EXPORT Timestamp parseTimestamp(const char* text);
// That many seconds after 1970-01-01 00:00:00 UTC.
QOV_EXPORT Timestamp parseTimestamp(int32_t seconds);

// Saturating arithmetic on durations and timestamps: results that do not
// fit become the largest (or smallest) value instead of wrapping.
QOV_EXPORT Duration saturatingSeconds(int64_t seconds);
QOV_EXPORT Timestamp saturatingAdd(Timestamp t, Seconds s);
QOV_EXPORT Duration saturatingDifference(Timestamp a, Timestamp b);

} // namespace util
} // namespace navgl
