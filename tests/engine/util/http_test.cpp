#include "engine/util/http_header.hpp"
#include "engine/util/http_timing.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <limits>
#include <optional>
#include <string>

using namespace navgl;
using namespace navgl::util;
using std::chrono::duration_cast;

namespace {

enum class Reason : uint8_t { Success = 1, NotFound, Server, Connection, RateLimit, Other };

constexpr Duration never = Duration::max();

Duration secs(int64_t s) {
    return duration_cast<Duration>(Seconds(s));
}

// The wait that `waitFor` works out for a time `ahead` of the clock: at most
// that, and short of it only by the seconds the clock moved during the call.
template <class Wait>
void expectWaitUntil(Wait waitFor, Seconds ahead, const std::string& what) {
    const Timestamp before = now();
    const Duration wait = waitFor(before + ahead);
    const Duration moved = now() - before;
    EXPECT_LE(wait.count(), Duration(ahead).count()) << what << " (ns)";
    EXPECT_GE(wait.count(), (Duration(ahead) - moved).count()) << what << " (ns)";
}

// A time `ahead` of the clock as it was during `make`.
template <class Make>
void expectAheadOfNow(Make make, Seconds ahead, const char* what) {
    const Timestamp before = now();
    const std::optional<Timestamp> t = make();
    const Timestamp after = now();
    ASSERT_TRUE(t) << what;
    EXPECT_GE(t->time_since_epoch().count(), (before + ahead).time_since_epoch().count()) << what << " (s)";
    EXPECT_LE(t->time_since_epoch().count(), (after + ahead).time_since_epoch().count()) << what << " (s)";
}

// Whether the HTTP date parser's library was in the process before any test
// ran (read while the program's globals are made, before main).
const bool dateLibraryLoadedAtStart = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD) != nullptr;

} // namespace

TEST(ErrorRetryTimeout, BackOffByReason) {
    struct Case {
        Reason reason;
        uint32_t failures;
        Duration expected;
    };
    const Case cases[] = {
        { Reason::Server, 1, secs(1) },       { Reason::Server, 3, secs(1) },
        { Reason::Server, 4, secs(2) },       { Reason::Server, 5, secs(4) },
        { Reason::Server, 10, secs(128) },    { Reason::Server, 100, secs(int64_t(1) << 31) },
        { Reason::Connection, 1, secs(1) },   { Reason::Connection, 2, secs(2) },
        { Reason::Connection, 5, secs(16) },  { Reason::Connection, 40, secs(int64_t(1) << 31) },
        { Reason::Connection, 0, secs(int64_t(1) << 31) },
        { Reason::RateLimit, 1, secs(5) },    { Reason::NotFound, 1, never },
        { Reason::Other, 1, never },          { Reason::Success, 1, never },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorRetryTimeout(c.reason, c.failures), c.expected)
            << int(c.reason) << " x" << c.failures;
    }
}

TEST(ErrorRetryTimeout, RateLimitFollowsRetryAfter) {
    expectWaitUntil([](Timestamp at) { return errorRetryTimeout(Reason::RateLimit, 1, at); }, Seconds(30), "future");
    // A time now or past would retry at once, again and again: the fixed wait instead.
    EXPECT_EQ(errorRetryTimeout(Reason::RateLimit, 1, now() - Seconds(10)), secs(5));
    EXPECT_EQ(errorRetryTimeout(Reason::RateLimit, 1, Timestamp::min()), secs(5));
    // A retry-after at the end of time saturates instead of wrapping.
    EXPECT_EQ(errorRetryTimeout(Reason::RateLimit, 1, Timestamp::max()), never);
}

TEST(ExpirationTimeout, Cases) {
    EXPECT_EQ(expirationTimeout(now() + Seconds(1000), 3), secs(4));
    EXPECT_EQ(expirationTimeout(std::nullopt, 1), secs(1));
    EXPECT_EQ(expirationTimeout(std::nullopt, 100), secs(int64_t(1) << 31));
    EXPECT_EQ(expirationTimeout(now() - Seconds(100), 0), Duration::zero());
    EXPECT_EQ(expirationTimeout(std::nullopt, 0), never);
    expectWaitUntil([](Timestamp at) { return expirationTimeout(at, 0); }, Seconds(60), "expiry in a minute");
    EXPECT_EQ(expirationTimeout(Timestamp::max(), 0), never);
}

TEST(CacheControl, Parse) {
    struct Case {
        const char* value;
        std::optional<uint64_t> maxAge;
        bool mustRevalidate;
    };
    const Case cases[] = {
        { "max-age=3600, must-revalidate", 3600, true },
        { "public, max-age = 60", 60, false },
        { "Max-Age=60", std::nullopt, false },
        { "max-age=60s, must-revalidate", 60, false },
        { "foo=\"a, b\", max-age=5", 5, false },
        { "foo=\"a \\\" , b\", max-age=6", 6, false },
        { "foo=\"unterminated, max-age=5", std::nullopt, false },
        { "max-age=1, max-age=2", 2, false },
        { "max-age=, max-age=7", 7, false },
        { "max-age=99999999999999999999, must-revalidate", std::nullopt, true },
        { "max-age=18446744073709551615", std::numeric_limits<uint64_t>::max(), false },
        { "no-cache, private, s-maxage=10", std::nullopt, false },
        { "", std::nullopt, false },
        { " , must-revalidate", std::nullopt, true },
    };
    for (const auto& c : cases) {
        const CacheControl cc = CacheControl::parse(c.value);
        EXPECT_EQ(cc.maxAge, c.maxAge) << c.value;
        EXPECT_EQ(cc.mustRevalidate, c.mustRevalidate) << c.value;
    }
}

TEST(CacheControl, TimePoint) {
    EXPECT_EQ(CacheControl::parse("public").toTimePoint(), std::nullopt);
    expectAheadOfNow([] { return CacheControl::parse("max-age=120").toTimePoint(); }, Seconds(120), "max-age");

    // A huge max-age lies far in the future, never in the past.
    for (const char* value : { "max-age=18446744073709551615", "max-age=9223372036854775807",
                               "max-age=9223372036800000000" }) {
        const auto far = CacheControl::parse(value).toTimePoint();
        ASSERT_TRUE(far) << value;
        EXPECT_GT(*far, now() + Seconds(1000LL * 365 * 24 * 3600)) << value;
        EXPECT_EQ(expirationTimeout(far, 0), never) << value;
    }
}

TEST(RetryHeaders, Cases) {
    const auto retryAfter = [](const char* value, std::optional<std::string> reset = std::nullopt) {
        return [=] { return parseRetryHeaders(std::string(value), reset); };
    };
    expectAheadOfNow(retryAfter("120"), Seconds(120), "120");
    expectAheadOfNow(retryAfter("  +7xyz"), Seconds(7), "prefix");
    EXPECT_EQ(parseRetryHeaders(std::string("Sun, 06 Nov 1994 08:49:37 GMT"), std::nullopt),
              Timestamp(Seconds(784111777)));
    // Letters go to the date parser, which cannot read them either.
    EXPECT_EQ(parseRetryHeaders(std::string("soon"), std::nullopt), std::nullopt);
    // Outside the 32-bit range is still a number of seconds.
    expectAheadOfNow(retryAfter("3000000000"), Seconds(3000000000LL), "64-bit seconds");

    EXPECT_EQ(parseRetryHeaders(std::nullopt, std::string("1500000000")),
              Timestamp(Seconds(1500000000)));
    EXPECT_EQ(parseRetryHeaders(std::nullopt, std::string("later")), std::nullopt);
    EXPECT_EQ(parseRetryHeaders(std::nullopt, std::nullopt), std::nullopt);
    // retry-after wins over x-rate-limit-reset.
    expectAheadOfNow(retryAfter("10", std::string("1500000000")), Seconds(10), "both");
}

// Each form of the header, and the wait that follows from it.
TEST(RetryHeaders, DelayPerForm) {
    const Timestamp at = Timestamp(Seconds(1800000000));
    struct Case {
        const char* value;
        Duration delay;
    };
    const Case cases[] = {
        { "99999999999999999999", never },             // seconds that fit no clock: the longest wait
        { "9223372036854775807", never },
        { "-5", secs(5) },                             // negative: the fixed wait
        { "-99999999999999999999", secs(5) },
        { "Sun, 06 Nov 1994 08:49:37 GMT", secs(5) },  // a date in the past
        { "Fri, 15 Jan 2027 08:00:00 GMT", secs(5) },  // the very moment: still not zero
        { "Fri, 15 Jan 2027 09:00:00 GMT", secs(3600) },
        { "soon", secs(5) },                           // garbage
        { "", secs(5) },
        { "+", secs(5) },
        { "0", secs(5) },
        { "30", secs(30) },
    };
    for (const auto& c : cases) {
        const auto retry = parseRetryHeaders(std::string(c.value), std::nullopt, at);
        EXPECT_EQ(errorRetryTimeout(uint8_t(Reason::RateLimit), 1, retry, at), c.delay) << '"' << c.value << '"';
    }
}

TEST(Timestamps, Parse) {
    EXPECT_EQ(parseTimestamp("Sun, 06 Nov 1994 08:49:37 GMT"), Timestamp(Seconds(784111777)));
    EXPECT_EQ(parseTimestamp(int32_t(0)), Timestamp(Seconds(0)));
    EXPECT_EQ(parseTimestamp(int32_t(86400)), Timestamp(Seconds(86400)));
}

// The three forms an HTTP date comes in, and texts that are no date.
TEST(Timestamps, EveryHttpDateForm) {
    const Timestamp nov6 = Timestamp(Seconds(784111777));
    const Timestamp unreadable = Timestamp(Seconds(-1));
    struct Case {
        const char* text;
        Timestamp expected;
    };
    const Case cases[] = {
        { "Sun, 06 Nov 1994 08:49:37 GMT", nov6 },   // the preferred form
        { "Sunday, 06-Nov-94 08:49:37 GMT", nov6 },  // the obsolete long form
        { "Sun Nov  6 08:49:37 1994", nov6 },        // the C library's form
        { "Thu, 01 Jan 1970 00:00:00 GMT", Timestamp(Seconds(0)) },
        { "soon", unreadable },
        { "", unreadable },
        { "Fri, 15 Jan 2027 09:00:00 GMT", Timestamp(Seconds(1800003600)) }, // a good one after the bad
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseTimestamp(c.text), c.expected) << '"' << c.text << '"';
    }
}

// The parser's library is loaded by the first date read, not with the
// program, so a start does not load it and everything it needs.
TEST(Timestamps, DateParserLoadsAtFirstRead) {
    EXPECT_FALSE(dateLibraryLoadedAtStart);
    EXPECT_EQ(parseTimestamp("Sun, 06 Nov 1994 08:49:37 GMT"), Timestamp(Seconds(784111777)));
    EXPECT_NE(dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD), nullptr);
}
