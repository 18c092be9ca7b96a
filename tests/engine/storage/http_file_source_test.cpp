// The HTTP client against a loopback server: status codes, caching headers
// and their order, validators, shared transfers, cancelling, connection
// failures and the tile-redirect header.

#include "engine/storage/http_file_source.hpp"
#include "engine/storage/response_limits.hpp"
#include "engine/storage/transfer_pace.hpp"
#include "engine/storage/url.hpp"
#include "engine/util/run_loop.hpp"

#include "fakes.hpp"
#include "manual_clock.hpp"
#include "temp_dir.hpp"
#include "tests/support/http_test_server.hpp"

#include <QDir>
#include <QFile>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace navgl {
namespace {

using qovtest::HttpTestServer;
using Reply = HttpTestServer::Reply;
using Reason = Response::Error::Reason;

// The framework builds a fresh fixture for each test, so request logs, canned replies and transfer
// counts do not carry over from one test to the next. Tests can therefore compare absolute counts
// such as transferCount() == 1.
class HTTPFileSourceTest : public ::testing::Test {
protected:
    HTTPFileSourceTest() : loop(util::RunLoop::Type::New) {}
    // The response limits are set through a free function and so outlive the fixture. Resetting
    // them here, not at the end of a test body, also covers a test that leaves early on a failed
    // ASSERT.
    ~HTTPFileSourceTest() override { setResponseLimits(nullptr); }

    // Turns the asynchronous request into a blocking call by waiting until the callback has filled
    // the optional. The handle must stay in scope during the wait, because dropping it cancels the
    // request. On a timeout this records a non-fatal failure and returns a default Response, so
    // callers should ASSERT on a field before they dereference it.
    Response fetch(const Resource& resource) {
        std::optional<Response> answer;
        auto req = http.request(resource, [&](Response r) { answer = std::move(r); });
        EXPECT_TRUE(qovtest::waitFor([&] { return answer.has_value(); })) << resource.url;
        return answer ? std::move(*answer) : Response();
    }

    // The default kind matters to callers that test error codes: a 404 for a Style is NotFound,
    // while the same status for a Tile is reported as Other.
    Response fetch(const std::string& path, Resource::Kind kind = Resource::Style) {
        return fetch(Resource(kind, server.url(path)));
    }

    // Takes the zoom first, as in a z/x/y path, whereas Resource::tile takes it after x and y.
    // Swapping them still compiles.
    Resource tile(const std::string& path, int8_t z, int32_t x, int32_t y,
                  Resource::TileScheme scheme = Resource::TileScheme::XYZ) {
        Resource r = Resource::tile(server.url(path), 1, x, y, z, scheme);
        // The URL is put back to the literal server path, so the request matches the path given to
        // setReply while the tile coordinates stay in the resource.
        r.url = server.url(path);
        return r;
    }

    // Declared first so that it is built before the server and the source and destroyed after both
    // of them.
    util::RunLoop loop;
    HttpTestServer server;
    HTTPFileSource http;
};

// The marker keeps a missing body apart from an empty one, which would both print as "" otherwise.
std::string dataOf(const Response& r) { return r.data ? *r.data : std::string("<none>"); }

TEST_F(HTTPFileSourceTest, StatusCodesBecomeAnswers) {
    // An empty reason marks a row that expects success; its message is then not looked at.
    struct Case {
        int status;
        Resource::Kind kind;
        std::optional<Reason> reason;
        std::string message;
    };
    // The two 404 rows differ just in kind and show that the answer depends on it. The 301 row
    // expects an error, so a redirect status is handed to the caller and not followed.
    const Case cases[] = {
        { 200, Resource::Style, std::nullopt, "" },
        { 404, Resource::Tile, Reason::Other, "HTTP 404 turned into Other" },
        { 404, Resource::Style, Reason::NotFound, "HTTP status code 404" },
        { 500, Resource::Source, Reason::Server, "HTTP status code 500" },
        { 503, Resource::Glyphs, Reason::Server, "HTTP status code 503" },
        { 301, Resource::Style, Reason::Other, "HTTP status code 301" },
        { 429, Resource::Style, Reason::RateLimit, "HTTP status code 429" },
    };
    for (const auto& c : cases) {
        // The kind is part of the path so that the two 404 rows get separate URLs on the server.
        const std::string path = "/status/" + std::to_string(c.status) + "/" + std::to_string(int(c.kind));
        server.setReply(path, Reply::withStatus(c.status, "body"));
        const Response r = fetch(path, c.kind);
        SCOPED_TRACE(path);
        if (!c.reason) {
            EXPECT_FALSE(r.error);
            EXPECT_EQ("body", dataOf(r));
            continue;
        }
        ASSERT_TRUE(r.error);
        EXPECT_EQ(*c.reason, r.error->reason);
        EXPECT_EQ(c.message, r.error->message);
        // This holds for the 429 row too: without a header that names a time, a rate limit answer
        // carries no retry time.
        EXPECT_FALSE(r.error->retryAfter);
    }

    // A 200 with an empty body must still set data, to an empty string. A 204 leaves data unset
    // and raises noContent instead, so callers can tell "empty" from "nothing there".
    server.setReply("/empty", Reply::ok(""));
    Response empty = fetch("/empty");
    ASSERT_TRUE(empty.data);
    EXPECT_EQ("", *empty.data);

    server.setReply("/nocontent", Reply::withStatus(204));
    Response none = fetch("/nocontent");
    EXPECT_TRUE(none.noContent);
    EXPECT_FALSE(none.data);
    EXPECT_FALSE(none.error);

    // The request carries no validator here, and the 304 is still reported as notModified and not
    // as an error.
    server.setReply("/same", Reply::withStatus(304));
    Response same = fetch("/same");
    EXPECT_TRUE(same.notModified);
    EXPECT_FALSE(same.error);
}

TEST_F(HTTPFileSourceTest, RateLimitCarriesRetryTime) {
    server.setReply("/busy", Reply::withStatus(429).header("Retry-After", "120"));
    // Retry-After counts from the moment the answer is handled, which the test cannot know
    // exactly. Reading the clock before and after the fetch gives a lower and an upper bound for
    // it.
    const Timestamp before = util::now();
    Response r = fetch("/busy");
    ASSERT_TRUE(r.error && r.error->retryAfter);
    EXPECT_GE(*r.error->retryAfter, before + Seconds(120));
    EXPECT_LE(*r.error->retryAfter, util::now() + Seconds(120));

    // This header holds an absolute time in seconds since the epoch, so the result can be compared
    // exactly, with no bounds around it.
    server.setReply("/reset", Reply::withStatus(429).header("X-Rate-Limit-Reset", "1700000000"));
    r = fetch("/reset");
    ASSERT_TRUE(r.error && r.error->retryAfter);
    EXPECT_EQ(Timestamp(Seconds(1700000000)), *r.error->retryAfter);
}

TEST_F(HTTPFileSourceTest, BrokenConnectionsAreConnectionErrors) {
    server.setReply("/cut", Reply::ok(std::string(10000, 'x')).truncated(100));
    server.setReply("/drop", Reply::dropped());
    // Listening on port 0 lets the system pick a free port. The probe closes at the end of the
    // block, so nothing listens there any more and the later connection is refused.
    uint16_t closedPort;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    for (const std::string& url : { server.url("/cut"), server.url("/drop"),
                                    "http://127.0.0.1:" + std::to_string(closedPort) + "/x" }) {
        Response r = fetch(Resource::style(url));
        SCOPED_TRACE(url);
        ASSERT_TRUE(r.error);
        EXPECT_EQ(Reason::Connection, r.error->reason);
        EXPECT_FALSE(r.error->message.empty());
        // For "/cut" this means that the part of the body that did arrive is not passed on as if
        // it were a whole answer.
        EXPECT_FALSE(r.data);
    }
}

// A server that takes the connection and never answers: the transfer ends
// as a connection error once nothing moved for the stall limit, and the next
// request for the same URL goes out again instead of joining a dead one.
TEST_F(HTTPFileSourceTest, StalledTransfersEndAsConnectionErrors) {
    auto limits = std::make_shared<ResponseLimits>();
    // Short enough to keep the test quick, while the reply's delay of ten minutes is far longer,
    // so the limit is what ends the transfer. The number reappears in the expected message below
    // and has to change with it.
    limits->stallMs = 300;
    setResponseLimits(limits);
    server.setReply("/silent", Reply::ok("late").delay(10 * 60 * 1000));
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const Response r = fetch(tile("/silent", 0, 0, 0));
        ASSERT_TRUE(r.error);
        EXPECT_EQ(Reason::Connection, r.error->reason);
        EXPECT_EQ("No byte moved for 300 ms", r.error->message);
        EXPECT_FALSE(r.data);
        EXPECT_EQ(0u, http.transferCount());
        // The count goes up by exactly one for each fetch. The second attempt opened a new
        // request, and the source did not repeat a failed one by itself.
        EXPECT_EQ(std::size_t(attempt), server.requestCount("/silent"));
    }
}

// The pace rule by itself: arrivals (milliseconds, body bytes so far)
// against a floor of 64 bytes a second over windows of 60 s.
TEST(TransferPaceRule, EndsOnlyAWindowThatMovedTooLittle) {
    // The byte count is a running total since the start of the body, not the size of one piece.
    struct Arrival {
        int64_t ms;
        uint64_t bytes;
    };
    struct Case {
        const char* what;
        std::vector<Arrival> arrivals;
        int slowAt; // index of the arrival that ends it; -1: none does
    };
    // The floor for one window is 64 * 60 = 3840 bytes, and counting starts at the first arrival.
    // In the first row 61 - 1 = 60 bytes moved in 60000 ms, so index 3 ends it. In the third row
    // the first byte comes at 590000 and the last at 640000, which is 50000 ms and not yet a
    // window. In the fifth, the stretch from 60000 to 120000 moved just 60 bytes, and the two
    // million before it do not help.
    const Case cases[] = {
        { "a byte a second is cut once a window has passed",
          { { 0, 1 }, { 30000, 31 }, { 59000, 60 }, { 60000, 61 } }, 3 },
        { "a satellite phone's 300 bytes a second keeps the pace",
          { { 0, 300 }, { 60000, 18300 }, { 120000, 36300 }, { 180000, 54300 } }, -1 },
        { "a long wait for the first byte does not count",
          { { 590000, 100 }, { 591000, 200 }, { 640000, 9000 } }, -1 },
        { "a burst makes up for the slow stretch before it",
          { { 0, 1 }, { 59000, 2 }, { 61000, 100000 } }, -1 },
        { "a fast start does not carry a later drip",
          { { 0, 1000000 }, { 60000, 2000000 }, { 120000, 2000060 } }, 2 },
        { "exactly the floor keeps the pace", { { 0, 0 }, { 60000, 3840 } }, -1 },
        { "one byte under the floor does not", { { 0, 0 }, { 60000, 3839 } }, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The object remembers earlier arrivals, so each row needs its own.
        TransferPace pace(60000, 64);
        int slowAt = -1;
        // Stops at the first arrival judged too slow, so slowAt is the earliest such index and
        // later arrivals are not fed in.
        for (std::size_t i = 0; i < c.arrivals.size() && slowAt < 0; ++i) {
            if (pace.tooSlow(c.arrivals[i].ms, c.arrivals[i].bytes)) slowAt = int(i);
        }
        EXPECT_EQ(c.slowAt, slowAt);
    }
    TransferPace pace(60000, 64);
    // The first call only sets the starting point, at 0 ms with 1 byte. That is why the message
    // speaks of 60 bytes although the total has reached 61.
    pace.tooSlow(0, 1);
    ASSERT_TRUE(pace.tooSlow(60000, 61));
    EXPECT_EQ("Slower than 64 bytes a second: 60 bytes moved in 60000 ms", pace.message());
    // A floor of zero turns the rule off: even one byte in ten minutes passes.
    TransferPace off(60000, 0);
    EXPECT_FALSE(off.tooSlow(0, 1) || off.tooSlow(600000, 2));
}

// A server that drips its answer never stalls. On the source's clock, which
// the test moves one second for every piece the server has sent, a byte a
// second ends as a connection error once a stall period has passed, while
// 300 bytes a second (a satellite phone) loads the whole body.
TEST(HTTPFileSourcePace, ADrippingServerIsCutAndASlowHonestOneIsNot) {
    util::RunLoop loop(util::RunLoop::Type::New);
    HttpTestServer server;
    // Time on this clock passes only when the test advances it, so minutes of slow transfer do not
    // have to be waited for.
    auto clock = std::make_shared<test::ManualClock>();
    HTTPFileSource http(clock);
    // At 300 bytes a piece the body is 100 pieces, or 100 seconds on the manual clock. At one byte
    // a piece it would be 30000 seconds, so a cut comes well before its end.
    const std::string body(30000, 'b');
    server.setReply("/drip", Reply::ok(body).dripped(1, 5));
    server.setReply("/honest", Reply::ok(body).dripped(300, 5));
    struct Case {
        const char* path;
        std::size_t piece; // bytes a second
        bool cut;
    };
    for (const Case& c : { Case{ "/drip", 1, true }, Case{ "/honest", 300, false } }) {
        SCOPED_TRACE(c.path);
        std::optional<Response> answer;
        auto req = http.request(Resource::tile(server.url(c.path), 1, 0, 0, 0, Resource::TileScheme::XYZ),
                                [&](Response r) { answer = std::move(r); });
        std::size_t seen = 0; // bytes sent that the clock has moved for
        while (!answer) {
            ASSERT_TRUE(qovtest::waitFor([&] { return answer || server.bodyBytesSent(c.path) >= seen + c.piece; }));
            // Several pieces may have gone out between two looks. With 900 new bytes at 300 a
            // piece this gives 3, and the clock moves three seconds. The division drops an
            // unfinished piece, which stays uncounted in seen until it is whole. If the answer
            // came without a new piece the result is 0 and the clock stands still.
            const std::size_t pieces = (server.bodyBytesSent(c.path) - seen) / c.piece;
            seen += pieces * c.piece;
            clock->advance(Seconds(pieces));
        }
        if (c.cut) {
            ASSERT_TRUE(answer->error);
            EXPECT_EQ(Reason::Connection, answer->error->reason);
            // Position 0 means the message starts with this text. The rest holds measured numbers,
            // which depend on when the pieces arrived.
            EXPECT_EQ(0u, answer->error->message.find("Slower than 64 bytes a second: ")) << answer->error->message;
            EXPECT_FALSE(answer->data);
            // Cut within a period or two, long before the body's end.
            EXPECT_LT(seen, 200u);
        } else {
            // The streamed message is evaluated only if the expectation fails, which is when an
            // error exists to read it from.
            EXPECT_FALSE(answer->error) << answer->error->message;
            EXPECT_EQ(body, dataOf(*answer));
        }
        EXPECT_EQ(0u, http.transferCount());
    }
}

// The head dripped a byte at a time carries no body: the stall limit, which
// watches the body, ends it.
TEST_F(HTTPFileSourceTest, AHeadDrippedAByteAtATimeEndsAtTheStallLimit) {
    auto limits = std::make_shared<ResponseLimits>();
    limits->stallMs = 300;
    setResponseLimits(limits);
    // Bytes do keep arriving here, but they belong to the head. The expected message is the same
    // as for a silent server, so head bytes must not restart the stall count.
    server.setReply("/head", Reply::ok(std::string(1000, 'h')).dripped(1, 20, true));
    const Response r = fetch(tile("/head", 0, 0, 0));
    ASSERT_TRUE(r.error);
    EXPECT_EQ(Reason::Connection, r.error->reason);
    EXPECT_EQ("No byte moved for 300 ms", r.error->message);
    EXPECT_EQ(0u, http.transferCount());
}

TEST_F(HTTPFileSourceTest, CachingHeadersLaterOneWins) {
    const std::string expiresText = "Wed, 21 Oct 2037 07:28:00 GMT";
    const Timestamp expiresAt = util::parseTimestamp(expiresText.c_str());

    // The order of the header calls is what is being tested. Cache-Control comes last and names no
    // max-age, so it wipes the expiry that the Expires header had set.
    server.setReply("/a", Reply::ok("a").header("Expires", expiresText).header("Cache-Control", "public"));
    EXPECT_FALSE(fetch("/a").expires);

    // The reverse order: Expires comes last and replaces the 60 seconds of max-age, although it is
    // the weaker header in HTTP caching rules.
    server.setReply("/b", Reply::ok("b").header("Cache-Control", "max-age=60").header("Expires", expiresText));
    EXPECT_EQ(expiresAt, fetch("/b").expires);

    const Timestamp before = util::now();
    // The lower-case name shows that header names are matched without regard to case. Both
    // directives of the one header must take effect, max-age as the expiry and must-revalidate as
    // the flag.
    server.setReply("/c", Reply::ok("c")
                              .header("cache-control", "max-age=60, must-revalidate")
                              .header("ETag", "\"v7\"")
                              .header("Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT"));
    Response c = fetch("/c");
    ASSERT_TRUE(c.expires);
    EXPECT_GE(*c.expires, before + Seconds(60));
    EXPECT_LE(*c.expires, util::now() + Seconds(60));
    EXPECT_TRUE(c.mustRevalidate);
    // The quotes are part of the stored tag. It is sent back in that form, so stripping them would
    // break the later comparison on the server.
    EXPECT_EQ("\"v7\"", c.etag.value_or(""));
    EXPECT_EQ(Timestamp(Seconds(784111777)), c.modified);

    // Headers stay on error answers.
    server.setReply("/d", Reply::withStatus(500).header("ETag", "\"e\""));
    Response d = fetch("/d");
    ASSERT_TRUE(d.error);
    EXPECT_EQ("\"e\"", d.etag.value_or(""));
}

// With both validators known, only the tag is sent. The date goes out when there is no tag, and a
// resource with neither gets a plain request.
TEST_F(HTTPFileSourceTest, SendsOneValidatorAndTheUserAgent) {
    server.setReply("/v", Reply::ok("v"));
    Resource both = Resource::style(server.url("/v"));
    both.priorEtag = std::string("\"tag\"");
    both.priorModified = Timestamp(Seconds(784111777));
    fetch(both);
    Resource modifiedOnly = Resource::style(server.url("/v"));
    modifiedOnly.priorModified = Timestamp(Seconds(784111777));
    fetch(modifiedOnly);
    fetch(Resource::style(server.url("/v")));

    // Each fetch above waits for its answer, so the log order equals the call order and can be
    // indexed. header() gives an empty string for a header that was not sent, which is how absence
    // is checked below.
    const auto log = server.requests();
    ASSERT_EQ(3u, log.size());
    EXPECT_EQ("\"tag\"", log[0].header("if-none-match"));
    EXPECT_EQ("", log[0].header("if-modified-since"));
    EXPECT_EQ("Sun, 06 Nov 1994 08:49:37 GMT", log[1].header("if-modified-since"));
    EXPECT_EQ("", log[1].header("if-none-match"));
    EXPECT_EQ("", log[2].header("if-none-match"));
    EXPECT_EQ("", log[2].header("if-modified-since"));
    // Compared as a whole, so any change to the agent text, the Qt version in it included, has to
    // be repeated here.
    EXPECT_EQ("NavGL/b32773b1 (Qt 5.12.5)", log[2].header("user-agent"));
}

TEST_F(HTTPFileSourceTest, EncodedURLIsSentAsItStands) {
    // Decoding the path on the way would turn %2F into a separator and ask for another resource;
    // encoding it again would turn %2F into %252F. The raw target in the log rules out both.
    server.setReply("/a%2Fb%20c", Reply::ok("encoded"));
    EXPECT_EQ("encoded", dataOf(fetch("/a%2Fb%20c")));
    EXPECT_EQ("/a%2Fb%20c", server.requests().back().target);
}

TEST_F(HTTPFileSourceTest, OverlappingRequestsShareOneTransfer) {
    // The delay keeps the first transfer open while the second request is made; an answered
    // transfer could not be joined.
    server.setReply("/shared", Reply::ok("shared").delay(200));
    std::vector<std::string> order;
    auto first = http.request(Resource::style(server.url("/shared")), [&](Response r) { order.push_back("1" + dataOf(r)); });
    auto second = http.request(Resource::style(server.url("/shared")), [&](Response r) { order.push_back("2" + dataOf(r)); });
    // Checked before the loop has run, so the joining takes place inside request() itself.
    EXPECT_EQ(1u, http.transferCount());
    ASSERT_TRUE(qovtest::waitFor([&] { return order.size() == 2; }));
    // Waiters are answered in the order in which they asked, each with the full body.
    EXPECT_EQ((std::vector<std::string>{ "1shared", "2shared" }), order);
    EXPECT_EQ(1u, server.requestCount("/shared"));
}

TEST_F(HTTPFileSourceTest, RequestsWithOtherValidatorsGetTheirOwnTransfer) {
    // The server answers by validator, as a real one would. If the two requests shared the tagged
    // transfer, the second would get a 304 for a document it does not hold.
    server.setHandler([](const HttpTestServer::Request& req) -> std::optional<Reply> {
        if (req.header("if-none-match") == "\"v1\"") return Reply::withStatus(304).delay(100);
        return Reply::ok("full").delay(100);
    });
    Resource withTag = Resource::style(server.url("/doc"));
    withTag.priorEtag = std::string("\"v1\"");
    std::optional<Response> a, b;
    auto ra = http.request(withTag, [&](Response r) { a = std::move(r); });
    auto rb = http.request(Resource::style(server.url("/doc")), [&](Response r) { b = std::move(r); });
    EXPECT_EQ(2u, http.transferCount());
    ASSERT_TRUE(qovtest::waitFor([&] { return a && b; }));
    EXPECT_TRUE(a->notModified);
    EXPECT_FALSE(b->notModified);
    EXPECT_EQ("full", dataOf(*b));
    EXPECT_EQ(2u, server.requestCount("/doc"));
}

TEST_F(HTTPFileSourceTest, CancellingWaiters) {
    server.setReply("/slow", Reply::ok("slow").delay(150));
    int firstCalls = 0;
    std::optional<Response> second;
    auto first = http.request(Resource::style(server.url("/slow")), [&](Response) { ++firstCalls; });
    auto keep = http.request(Resource::style(server.url("/slow")), [&](Response r) { second = std::move(r); });
    // Giving up one waiter must not stop the transfer, since the other one still depends on it.
    first.reset();
    ASSERT_TRUE(qovtest::waitFor([&] { return second.has_value(); }));
    EXPECT_EQ(0, firstCalls);
    EXPECT_EQ("slow", dataOf(*second));

    int lastCalls = 0;
    // The earlier transfer has ended by now, so this request starts a new one and is its only
    // waiter.
    auto last = http.request(Resource::style(server.url("/slow")), [&](Response) { ++lastCalls; });
    EXPECT_EQ(1u, http.transferCount());
    last.reset();
    // With no waiter left the transfer is dropped at once, without a turn of the loop. The 300 ms
    // that follow are twice the reply's delay, so a late answer would have time to show up.
    EXPECT_EQ(0u, http.transferCount());
    qovtest::runFor(std::chrono::milliseconds(300)); // nothing may reach the cancelled request within the period
    EXPECT_EQ(0, lastCalls);

    // The callback may destroy its own handle.
    std::unique_ptr<AsyncRequest> self;
    bool called = false;
    self = http.request(Resource::style(server.url("/slow")), [&](Response) {
        // Set before the reset, because destroying the handle may destroy this callback and its
        // captures with it. The source, for its part, must not rely on the handle once the
        // callback has returned.
        called = true;
        self.reset();
    });
    ASSERT_TRUE(qovtest::waitFor([&] { return called; }));
}

TEST(TileRedirectHeader, ValuesAndTheirReading) {
    // The complains field separates two kinds of refusal: a value of the wrong shape is dropped
    // silently, while one with the right number of parts but an unusable number also writes a line
    // to stderr.
    struct Case {
        const char* value;
        bool accepted;
        int64_t z, x, y;
        int32_t flags;
        bool complains;
    };
    // The notfound prefix gives flag 1, and a non-zero number after the second colon adds 2: ":5"
    // gives 3, while ":0" and ":x" stay at 1. Number reading is lenient about a leading space, a
    // plus sign and trailing letters, but 99999999999 does not fit in 32 bits and is refused with
    // a complaint.
    const Case cases[] = {
        { "12/2048/1365", true, 12, 2048, 1365, 0, false },
        { "notfound:11/1024/682", true, 11, 1024, 682, 1, false },
        { "notfound:11/1024/682:5", true, 11, 1024, 682, 3, false },
        { "notfound:11/1024/682:0", true, 11, 1024, 682, 1, false },
        { "notfound:11/1024/682:x", true, 11, 1024, 682, 1, false },
        { "notfound:11/1024/682:1:extra", true, 11, 1024, 682, 3, false },
        { " 12/+2048/1365abc", true, 12, 2048, 1365, 0, false },
        { "notfound", false, 0, 0, 0, 0, false },
        { "notfound:", false, 0, 0, 0, 0, false },
        { "12/2048", false, 0, 0, 0, 0, false },
        { "12/2048/", false, 0, 0, 0, 0, false },
        { "1/2/3/4", false, 0, 0, 0, 0, false },
        { "", false, 0, 0, 0, 0, false },
        { "12/ab/1365", false, 0, 0, 0, 0, true },
        { "notfound:11/x/682", false, 0, 0, 0, 0, true },
        { "12/99999999999/1", false, 0, 0, 0, 0, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ::testing::internal::CaptureStderr();
        // The capture surrounds just this call, so any text in err comes from the parser.
        const auto raw = http::parseTileRedirect(c.value);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.accepted, raw.has_value());
        if (raw) {
            EXPECT_EQ(c.z, raw->z);
            EXPECT_EQ(c.x, raw->x);
            EXPECT_EQ(c.y, raw->y);
            EXPECT_EQ(c.flags, raw->flags);
        }
        if (c.complains) {
            EXPECT_NE(std::string::npos, err.find("Could not parse X-TILE-REDIRECT:")) << err;
        } else {
            // Applies to accepted values as well as to those refused for their shape: neither may
            // write anything.
            EXPECT_EQ("", err);
        }
    }
}

TEST(TileRedirectHeader, OnlyAncestorsInsideTheGridAreTaken) {
    // Requested tile 13/4097/2731; its ancestors are 12/2048/1365, 11/1024/682, ..., 0/0/0.
    const Resource requested = Resource::tile("http://t/{z}/{x}/{y}", 1, 4097, 2731, 13, Resource::TileScheme::XYZ);
    // The raw form can hold negative and oversized numbers, so the range checks must come before
    // anything is narrowed to tile coordinates.
    struct Case {
        http::RawTileRedirect raw;
        bool taken;
    };
    // An ancestor is found by halving x and y once per zoom level. From 13 to 7 that is six
    // halvings: 4097 / 64 gives 64 and 2731 / 64 gives 42, rounded down. The zoom 268 is 256 + 12,
    // so narrowing it first would make it look like the valid 12. At zoom 2 columns run from 0 to
    // 3, which puts column 4 outside.
    const Case cases[] = {
        { { 12, 2048, 1365, 0 }, true },
        { { 13, 4097, 2731, 1 }, true },      // the tile itself
        { { 0, 0, 0, 3 }, true },
        { { 7, 64, 42, 3 }, true },
        { { 14, 8194, 5462, 0 }, false },     // deeper than the request
        { { 268, 2048, 1365, 0 }, false },    // would wrap to 12 in a byte
        { { 12, 2049, 1365, 0 }, false },     // not an ancestor
        { { 12, -1, 1365, 0 }, false },
        { { 2, 4, 0, 0 }, false },            // outside the zoom-2 grid
        { { -1, 0, 0, 0 }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.raw.z) + "/" + std::to_string(c.raw.x) + "/" + std::to_string(c.raw.y));
        const auto redirect = http::acceptRedirect(c.raw, requested);
        ASSERT_EQ(c.taken, redirect.has_value());
        if (redirect) {
            EXPECT_EQ(c.raw.z, redirect->target.z);
            // The casts lose nothing here, since an accepted redirect has passed the checks
            // against negative values.
            EXPECT_EQ(uint32_t(c.raw.x), redirect->target.x);
            EXPECT_EQ(uint32_t(c.raw.y), redirect->target.y);
            EXPECT_EQ(c.raw.flags, redirect->flags);
        }
    }
    // TMS rows (row 1 in the URL of tile 1/1/0) are compared counted from the north.
    const Resource tms = Resource::tile("http://t/{z}/{x}/{y}", 1, 1, 0, 1, Resource::TileScheme::TMS);
    // At zoom 1 there are two rows, so row 0 from the north is stored as 2 - 1 - 0 = 1. The
    // redirect with row 0 is accepted as the tile itself, and the one with row 1 is refused
    // although it equals the stored number.
    ASSERT_EQ(1, tms.tileData->y);
    EXPECT_TRUE(http::acceptRedirect({ 1, 1, 0, 0 }, tms));
    EXPECT_FALSE(http::acceptRedirect({ 1, 1, 1, 0 }, tms));
    // Only tiles take redirects.
    EXPECT_FALSE(http::acceptRedirect({ 0, 0, 0, 0 }, Resource::style("http://t/s.json")));
}

TEST_F(HTTPFileSourceTest, TileRedirectHeaderOnReplies) {
    server.setReply("/t/204", Reply::withStatus(204).header("X-TILE-REDIRECT", "12/2048/1365"));
    Response r = fetch(tile("/t/204", 13, 4097, 2731));
    // An accepted redirect changes what a 204 means: the answer points to another tile and no
    // longer says that there is no content.
    EXPECT_FALSE(r.noContent);
    EXPECT_FALSE(r.data);
    EXPECT_FALSE(r.error);
    ASSERT_TRUE(r.tileRedirect);
    EXPECT_EQ((TileRedirect{ { 12, 2048, 1365 }, 0 }), *r.tileRedirect);

    server.setReply("/t/200", Reply::ok("tile").header("x-tile-redirect", "notfound:11/1024/682:5"));
    r = fetch(tile("/t/200", 13, 4097, 2731));
    // With a 200 the body and the redirect are both delivered; neither replaces the other.
    EXPECT_EQ("tile", dataOf(r));
    ASSERT_TRUE(r.tileRedirect);
    EXPECT_EQ((TileRedirect{ { 11, 1024, 682 }, 3 }), *r.tileRedirect);

    // Not an ancestor: ignored, and 204 then means no content.
    server.setReply("/t/deeper", Reply::withStatus(204).header("X-TILE-REDIRECT", "14/8194/5462"));
    r = fetch(tile("/t/deeper", 13, 4097, 2731));
    EXPECT_FALSE(r.tileRedirect);
    EXPECT_TRUE(r.noContent);
}

} // namespace
} // namespace navgl

namespace navgl {
namespace {

// Whether Qt's network manager has started its bearer thread in this process
// (the kernel keeps the first 15 bytes of a thread's name).
bool bearerThreadRuns() {
    // Linux lists one folder per thread here. Without /proc the list is empty and the function
    // returns false.
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        // A thread may end between the listing and the open; its file then fails to open and is
        // skipped. The trim removes the newline that the kernel puts after the name.
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "Qt bearer threa") return true;
    }
    return false;
}

// A source that is made and not asked starts no network machinery (its
// maker waits for it to be made); its first request does. In a process of
// its own, so that no earlier case has started it.
TEST_F(HTTPFileSourceTest, NetworkManagerStartsAtTheFirstRequest) {
    // In this style the child process starts the test binary again and runs this test from the
    // beginning, instead of forking from the current state, where Qt threads of earlier tests may
    // already have run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Has to stand before EXPECT_EXIT: the child runs these lines too, with its own fixture and
    // server, and needs the reply in place for its fetch. The exit code carries the verdict, and
    // the printed line shows which of the three conditions failed.
    server.setReply("/first", Reply::withStatus(200, "body"));
    EXPECT_EXIT(
        {
            const bool before = bearerThreadRuns();
            const Response first = fetch("/first");
            const bool after = bearerThreadRuns();
            std::fprintf(stderr, "before %d, after %d, body %s\n", before, after, dataOf(first).c_str());
            std::exit(!before && after && dataOf(first) == "body" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "before 0, after 1, body body");
}

// The loopback server serves fixture files by path and refuses paths that
// climb out of its folder.
TEST_F(HTTPFileSourceTest, TestServerServesFixtureFiles) {
    server.serveDirectory(std::string(QOV_TEST_DATA_DIR) + "/storage");
    const Response file = fetch("/not_a_database.db");
    ASSERT_FALSE(file.error);
    // Opened as binary so that the comparison is byte for byte, with no newline translation.
    std::ifstream in(test::dataPath("not_a_database.db"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), dataOf(file));
    // This path leaves the served folder and comes back to the same existing file. A refusal
    // therefore shows that climbing itself is rejected, not merely that the target was not found.
    const Response climbing = fetch("/../storage/not_a_database.db");
    ASSERT_TRUE(climbing.error);
    const Response missing = fetch("/no-such-file");
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(Reason::NotFound, missing.error->reason);
    // Three entries mean that the climbing request did reach the server and was refused there, not
    // stopped by the client.
    EXPECT_EQ(3u, server.requests().size());
    server.clearLog();
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace navgl
