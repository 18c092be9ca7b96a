#pragma once

// When an online request is retried after a failure or refreshed after it
// expired. Results are durations; Duration::max() means never. The arithmetic
// saturates: nothing here overflows into a time in the past.

#include "engine/base/export.hpp"
#include "engine/util/chrono.hpp"

#include <cstdint>
#include <optional>
#include <type_traits>

namespace navgl {
namespace util {

// `reason` is the response's failure reason code: success 1, not found 2,
// server 3, connection 4, rate limit 5, other 6. A rate limit waits until
// `retryAfter` when that lies ahead, else 5 seconds: never zero.
QOV_EXPORT Duration errorRetryTimeout(uint8_t reason, uint32_t failedRequests,
                                      std::optional<Timestamp> retryAfter = std::nullopt);

template <class Reason, std::enable_if_t<std::is_enum<Reason>::value, int> = 0>
Duration errorRetryTimeout(Reason reason, uint32_t failedRequests,
                           std::optional<Timestamp> retryAfter = std::nullopt) {
    return errorRetryTimeout(static_cast<uint8_t>(reason), failedRequests, retryAfter);
}

QOV_EXPORT Duration expirationTimeout(std::optional<Timestamp> expires,
                                      uint32_t expiredRequests);

// The same, measured from a given `now` instead of the system clock.
QOV_EXPORT Duration errorRetryTimeout(uint8_t reason, uint32_t failedRequests,
                                      std::optional<Timestamp> retryAfter, Timestamp now);
QOV_EXPORT Duration expirationTimeout(std::optional<Timestamp> expires,
                                      uint32_t expiredRequests, Timestamp now);

} // namespace util
} // namespace navgl
