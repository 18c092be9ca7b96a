#pragma once

// Reading of the caching and rate-limit headers of HTTP replies.

#include "engine/base/export.hpp"
#include "engine/util/chrono.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace navgl {

class QOV_EXPORT CacheControl {
public:
    // Reads "max-age" and "must-revalidate" from a "cache-control" value;
    // other directives are skipped. Parsing stops, keeping what it read, at
    // the first directive not followed by "," or the end.
    static CacheControl parse(const std::string& value);

    std::optional<uint64_t> maxAge;
    bool mustRevalidate = false;

    // Now plus maxAge seconds (at most the latest timestamp), or none.
    std::optional<Timestamp> toTimePoint() const;
    std::optional<Timestamp> toTimePoint(Timestamp now) const;
};

namespace util {
// Leading blanks, an optional sign and decimal digits within the signed
// 32-bit range, as std::stoi reads them; whatever follows the digits is
// ignored. Nothing when there are no digits or the value does not fit.
QOV_EXPORT std::optional<int32_t> parseLeadingInt32(const std::string& text);
} // namespace util

// From a "retry-after" value (seconds from now, else an HTTP date) or, when
// there is none, an "x-rate-limit-reset" value (seconds since the epoch).
// A number of seconds too large to hold gives Timestamp::max() (the longest
// wait); a negative number, or text that is neither a number nor a date,
// gives nothing.
QOV_EXPORT std::optional<Timestamp> parseRetryHeaders(const std::optional<std::string>& retryAfter,
                                                      const std::optional<std::string>& xRateLimitReset);
QOV_EXPORT std::optional<Timestamp> parseRetryHeaders(const std::optional<std::string>& retryAfter,
                                                      const std::optional<std::string>& xRateLimitReset,
                                                      Timestamp now);

} // namespace navgl
