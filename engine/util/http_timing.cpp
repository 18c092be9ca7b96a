/*
 * Turns HTTP reply headers and failure counts into timestamps and waiting times. The header
 * readers give optional values, empty when the text holds nothing usable; the timeout functions
 * accept an optional timestamp and a request count and give a Duration, where Duration::max()
 * means never. Overloads without a current time read the clock once and forward to those that take
 * it. Sums and differences go through the saturating helpers, so extreme header values clamp
 * instead of wrapping.
 */
#include "engine/util/http_header.hpp"
#include "engine/util/http_timing.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <limits>

namespace navgl {
namespace util {

namespace {

// The cap of 31 keeps the shift defined and the result within Duration: 2^31 seconds, about 68
// years, is 2.1e18 nanoseconds, below the 9.2e18 that fit. An exponent that wrapped below zero
// lands on the same cap.
Duration powerOfTwoSeconds(uint32_t exponent) {
    return std::chrono::duration_cast<Duration>(Seconds(int64_t(1) << std::min(exponent, 31u)));
}

} // namespace

Duration errorRetryTimeout(uint8_t reason, uint32_t failedRequests,
                           std::optional<Timestamp> retryAfter) {
    return errorRetryTimeout(reason, failedRequests, retryAfter, now());
}

Duration expirationTimeout(std::optional<Timestamp> expires, uint32_t expiredRequests) {
    return expirationTimeout(expires, expiredRequests, now());
}

Duration errorRetryTimeout(uint8_t reason, uint32_t failedRequests,
                           std::optional<Timestamp> retryAfter, Timestamp current) {
    switch (reason) {
    case 3: // server: a few quick retries, then back off
        if (failedRequests <= 3) {
            return Seconds(1);
        }
        // The count is at least 4 here, so failures 4, 5 and 6 wait 2, 4 and 8 seconds.
        return powerOfTwoSeconds(failedRequests - 3);
    case 4: // connection: back off from the first failure (0 wraps to "many")
        return powerOfTwoSeconds(failedRequests - 1);
    case 5: { // rate limit: the server's time when it lies ahead, else a fixed wait
        // A time now or in the past would retry at once, again and again.
        if (retryAfter) {
            const Duration wait = saturatingDifference(*retryAfter, current);
            if (wait > Duration::zero()) {
                return wait;
            }
        }
        return Seconds(5);
    }
    // Any other reason is not cured by waiting as far as this function goes: no retry is
    // scheduled.
    default:
        return Duration::max();
    }
}

Duration expirationTimeout(std::optional<Timestamp> expires, uint32_t expiredRequests,
                           Timestamp current) {
    // A non-zero count outranks the expiry date: counts 1, 2 and 3 wait 1, 2 and 4 seconds.
    // Testing it first also keeps the subtraction from wrapping at 0.
    if (expiredRequests) {
        return powerOfTwoSeconds(expiredRequests - 1);
    }
    if (expires) {
        // A date already past gives zero, so the wait is never negative.
        return std::max(Duration::zero(), saturatingDifference(*expires, current));
    }
    return Duration::max();
}

} // namespace util

namespace {

// A cursor over one header value. It holds a reference, so the string must outlive it. A read that
// fails leaves pos unchanged, and pos must never pass the end of the text: compare in literal
// throws beyond it.
class Reader {
public:
    explicit Reader(const std::string& text_) : text(text_) {}

    void skipSpace() {
        while (pos < text.size() && isSpace(text[pos])) {
            ++pos;
        }
    }
    bool atEnd() const { return pos >= text.size(); }
    char peek() const { return text[pos]; }

    // A case-sensitive prefix test. Near the end compare sees fewer than n characters and so finds
    // no match. What follows the word is left to the caller.
    bool literal(const char* word) {
        const std::size_t n = std::char_traits<char>::length(word);
        if (text.compare(pos, n, word) == 0) {
            pos += n;
            return true;
        }
        return false;
    }

    // Unsigned decimal that fits in 64 bits.
    std::optional<uint64_t> unsignedNumber() {
        std::size_t p = pos;
        uint64_t value = 0;
        while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
            const uint64_t digit = uint64_t(text[p] - '0');
            // Tested before multiplying, since unsigned overflow would wrap silently. With value
            // 1844674407370955161 a digit 5 still fits, giving the 64-bit maximum, while a 6 is
            // refused.
            if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
                return std::nullopt;
            }
            value = value * 10 + digit;
            ++p;
        }
        if (p == pos) {
            return std::nullopt;
        }
        pos = p;
        return value;
    }

    // Any run of characters other than '"' and ',' and of double-quoted
    // strings (a backslash escapes the next character). An unterminated
    // string is not consumed.
    void skipDirective() {
        while (pos < text.size()) {
            const char c = text[pos];
            if (c == ',') {
                return;
            }
            // A comma inside quotes does not end the directive: private="a,b" is passed over as
            // one.
            if (c == '"') {
                std::size_t p = pos + 1;
                bool closed = false;
                while (p < text.size()) {
                    if (text[p] == '\\' && p + 1 < text.size()) {
                        p += 2;
                    } else if (text[p] == '"') {
                        closed = true;
                        ++p;
                        break;
                    } else {
                        ++p;
                    }
                }
                // pos stays on the opening quote, so CacheControl::parse finds no comma there and
                // stops.
                if (!closed) {
                    return;
                }
                pos = p;
            } else {
                ++pos;
            }
        }
    }

    std::size_t pos = 0;

private:
    static bool isSpace(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }
    const std::string& text;
};

} // namespace

std::optional<int32_t> util::parseLeadingInt32(const std::string& text) {
    std::size_t p = 0;
    while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) {
        ++p;
    }
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
        negative = text[p] == '-';
        ++p;
    }
    const std::size_t digitsStart = p;
    int64_t value = 0;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
        value = value * 10 + (text[p] - '0');
        // One more than INT_MAX is let through because the sign is applied later: -2147483648
        // fits, while +2147483648 is refused by the range test below. Leaving early also keeps
        // long digit runs from overflowing value.
        if (value > int64_t(INT_MAX) + 1) {
            return std::nullopt;
        }
        ++p;
    }
    if (p == digitsStart) {
        return std::nullopt;
    }
    if (negative) {
        value = -value;
    }
    if (value < INT_MIN || value > INT_MAX) {
        return std::nullopt;
    }
    return int32_t(value);
}

// Each pass reads one directive and then needs a comma to go on. A repeated max-age replaces the
// earlier one.
CacheControl CacheControl::parse(const std::string& value) {
    CacheControl result;
    Reader in(value);
    while (true) {
        in.skipSpace();
        const std::size_t start = in.pos;
        bool matched = false;
        if (in.literal("must-revalidate")) {
            result.mustRevalidate = true;
            matched = true;
        } else if (in.literal("max-age")) {
            in.skipSpace();
            if (!in.atEnd() && in.peek() == '=') {
                ++in.pos;
                in.skipSpace();
                if (auto number = in.unsignedNumber()) {
                    result.maxAge = number;
                    matched = true;
                }
            }
        }
        // A max-age without a readable number may have moved pos part of the way. Going back to
        // the start lets skipDirective pass it whole, as with an unknown directive: max-age="60"
        // sets nothing, and the directives after it are still read.
        if (!matched) {
            in.pos = start;
            in.skipDirective();
        }
        in.skipSpace();
        if (in.atEnd() || in.peek() != ',') {
            break;
        }
        ++in.pos;
    }
    return result;
}

std::optional<Timestamp> CacheControl::toTimePoint() const {
    return toTimePoint(util::now());
}

std::optional<Timestamp> CacheControl::toTimePoint(Timestamp now) const {
    if (!maxAge) {
        return std::nullopt;
    }
    const auto limit = uint64_t(std::numeric_limits<int64_t>::max());
    // Checked before the cast below, where a larger unsigned value would turn negative and put the
    // expiry in the past.
    if (*maxAge >= limit) {
        return Timestamp::max();
    }
    return util::saturatingAdd(now, Seconds(int64_t(*maxAge)));
}

std::optional<Timestamp> parseRetryHeaders(const std::optional<std::string>& retryAfter,
                                           const std::optional<std::string>& xRateLimitReset) {
    return parseRetryHeaders(retryAfter, xRateLimitReset, util::now());
}

std::optional<Timestamp> parseRetryHeaders(const std::optional<std::string>& retryAfter,
                                           const std::optional<std::string>& xRateLimitReset, Timestamp now) {
    // Once this header is present the other one is not consulted, even if this text proves
    // unreadable.
    if (retryAfter) {
        // delta-seconds: digits only. A number too large for any clock is
        // the longest wait there is, never a time in the past.
        std::size_t p = 0;
        const std::string& text = *retryAfter;
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) {
            ++p;
        }
        // A digit or sign selects the seconds form; other text goes to the date parser, as HTTP
        // dates begin with a weekday name.
        if (p < text.size() && (text[p] == '-' || text[p] == '+' || (text[p] >= '0' && text[p] <= '9'))) {
            const bool negative = text[p] == '-';
            if (text[p] == '-' || text[p] == '+') {
                ++p;
            }
            const std::size_t digits = p;
            uint64_t value = 0;
            bool overflow = false;
            while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
                const uint64_t digit = uint64_t(text[p] - '0');
                // The bound is the signed maximum because Seconds is built from an int64_t. The
                // flag stays set once raised, whatever digits follow, and the loop merely runs
                // through them.
                if (value > (uint64_t(std::numeric_limits<int64_t>::max()) - digit) / 10) {
                    overflow = true;
                } else {
                    value = value * 10 + digit;
                }
                ++p;
            }
            if (p == digits || negative) {
                // A sign without digits, or a negative wait: no usable time.
                return std::nullopt;
            }
            if (overflow) {
                return Timestamp::max();
            }
            return util::saturatingAdd(now, Seconds(int64_t(value)));
        }
        const Timestamp date = util::parseTimestamp(text.c_str());
        // One second before the epoch is how parseTimestamp reports unreadable text, also when the
        // date parser could not be loaded.
        if (date == Timestamp(Seconds(-1))) {
            return std::nullopt; // not a date either
        }
        return date;
    }
    if (xRateLimitReset) {
        // This value is an absolute time, so now is not added. The int32_t selects the
        // parseTimestamp overload that takes seconds, and a number beyond 2147483647 gives
        // nothing.
        if (auto seconds = util::parseLeadingInt32(*xRateLimitReset)) {
            return util::parseTimestamp(*seconds);
        }
    }
    return std::nullopt;
}

} // namespace navgl
