#include "engine/util/chrono.hpp"

#include <curl/curl.h>

#include <limits>

namespace navgl {
namespace util {

Timestamp parseTimestamp(const char* text) {
    return Timestamp(Seconds(curl_getdate(text, nullptr)));
}

Timestamp parseTimestamp(int32_t seconds) {
    return Timestamp(Seconds(seconds));
}

Duration saturatingSeconds(int64_t seconds) {
    constexpr int64_t limit = std::numeric_limits<int64_t>::max() / 1000000000;
    if (seconds >= limit) {
        return Duration::max();
    }
    if (seconds <= -limit) {
        return Duration::min();
    }
    return std::chrono::duration_cast<Duration>(Seconds(seconds));
}

Timestamp saturatingAdd(Timestamp t, Seconds s) {
    const int64_t a = t.time_since_epoch().count();
    const int64_t b = s.count();
    int64_t sum;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? Timestamp::max() : Timestamp::min();
    }
    return Timestamp(Seconds(sum));
}

Duration saturatingDifference(Timestamp a, Timestamp b) {
    int64_t diff;
    if (__builtin_sub_overflow(a.time_since_epoch().count(), b.time_since_epoch().count(), &diff)) {
        return a > b ? Duration::max() : Duration::min();
    }
    return saturatingSeconds(diff);
}

} // namespace util
} // namespace navgl
