// The online file source against a loopback server, with a clock moved by
// hand: back-off after failures, expiry and clock-skew correction, 304
// handling, the limit of 20 running transfers, the online switch and the
// process-wide network status.

#include "engine/storage/online_file_source.hpp"
#include "engine/storage/resource_transform.hpp"
#include "engine/storage/url.hpp"
#include "engine/util/actor.hpp"
#include "engine/util/network_status.hpp"
#include "engine/util/run_loop.hpp"

#include "fakes.hpp"
#include "manual_clock.hpp"
#include "tests/support/http_test_server.hpp"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace navgl {
namespace {

using qovtest::HttpTestServer;
using Reply = HttpTestServer::Reply;
using Reason = Response::Error::Reason;
using test::ManualClock;

class OnlineFileSourceTest : public ::testing::Test {
protected:
    OnlineFileSourceTest()
        : loop(util::RunLoop::Type::New),
          clock(std::make_shared<ManualClock>()),
          online(std::make_unique<OnlineFileSource>(clock)) {}

    ~OnlineFileSourceTest() override { NetworkStatus::Set(NetworkStatus::Status::Online); }

    // Starts a request that records its answers.
    std::unique_ptr<AsyncRequest> start(const Resource& resource) {
        return online->request(resource, [this](Response r) { answers.push_back(std::move(r)); });
    }

    // Fires the due timers after `d` and waits for the next answer.
    void advanceAndWait(Duration d) {
        const std::size_t before = answers.size();
        clock->advance(d);
        ASSERT_TRUE(qovtest::waitFor([&] { return answers.size() > before; })) << "no answer";
    }

    // The delays armed after each of the answers, starting with the first.
    std::vector<Seconds> backoff(const Resource& resource, std::size_t attempts) {
        auto req = start(resource);
        std::vector<Seconds> delays;
        Duration next = Duration::zero();
        for (std::size_t i = 0; i < attempts; ++i) {
            advanceAndWait(next);
            next = clock->lastDelay();
            delays.push_back(std::chrono::duration_cast<Seconds>(next));
        }
        return delays;
    }

    util::RunLoop loop;
    HttpTestServer server;
    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<OnlineFileSource> online;
    std::vector<Response> answers;
};

std::vector<Seconds> seconds(std::initializer_list<int> values) {
    std::vector<Seconds> out;
    for (int v : values) out.emplace_back(v);
    return out;
}

TEST_F(OnlineFileSourceTest, ServerFailuresBackOff) {
    server.setReply("/fail", Reply::withStatus(500));
    EXPECT_EQ(seconds({ 1, 1, 1, 2, 4, 8 }), backoff(Resource::style(server.url("/fail")), 6));
    EXPECT_EQ(6u, server.requestCount("/fail"));
    for (const auto& a : answers) {
        ASSERT_TRUE(a.error);
        EXPECT_EQ(Reason::Server, a.error->reason);
    }
}

TEST_F(OnlineFileSourceTest, ConnectionFailuresBackOff) {
    uint16_t closedPort;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    EXPECT_EQ(seconds({ 1, 2, 4 }),
              backoff(Resource::style("http://127.0.0.1:" + std::to_string(closedPort) + "/x"), 3));
    ASSERT_TRUE(answers.back().error);
    EXPECT_EQ(Reason::Connection, answers.back().error->reason);
}

TEST_F(OnlineFileSourceTest, SuccessAndNotFoundAreNotRetried) {
    server.setReply("/missing", Reply::withStatus(404));
    server.setReply("/fine", Reply::ok("fine"));
    auto a = start(Resource::style(server.url("/missing")));
    auto b = start(Resource::style(server.url("/fine")));
    clock->advance(Duration::zero());
    ASSERT_TRUE(qovtest::waitFor([&] { return answers.size() == 2; }));
    clock->advance(std::chrono::hours(24 * 365));
    qovtest::runFor(std::chrono::milliseconds(50)); // nothing may be asked again within the period
    EXPECT_EQ(2u, answers.size());
    EXPECT_EQ(0u, clock->armedCount());
    EXPECT_EQ(1u, server.requestCount("/missing"));
}

TEST_F(OnlineFileSourceTest, RateLimitWaitsForTheRetryTime) {
    server.setReplies("/limited", { Reply::withStatus(429).header("Retry-After", "120"),
                                    Reply::withStatus(429).header("X-Rate-Limit-Reset", "1000"),
                                    Reply::ok("now") });
    auto req = start(Resource::style(server.url("/limited")));
    advanceAndWait(Duration::zero());
    EXPECT_EQ(Duration(Seconds(120)), clock->lastDelay());
    // A reset time long past would retry at once, again and again: the fixed wait instead.
    advanceAndWait(Seconds(120));
    EXPECT_EQ(Duration(Seconds(5)), clock->lastDelay());
    advanceAndWait(Seconds(5));
    EXPECT_EQ("now", answers.back().data ? *answers.back().data : "");
    EXPECT_EQ(3u, server.requestCount("/limited"));
}

// Every form of Retry-After from a server, and the wait armed after it. None
// of them may retry at once: that asked the server 1,500 times a second.
// Seconds that fit no clock are the longest wait: no retry is armed at all.
TEST_F(OnlineFileSourceTest, RetryAfterFormsGiveTheirWait) {
    const std::optional<Duration> none;
    struct Case {
        std::string value; // "<date+N>": an HTTP date N seconds from the clock's now
        std::optional<Duration> delay; // nothing: no retry armed
    };
    const Case cases[] = {
        { "99999999999999999999", none },
        { "-30", Duration(Seconds(5)) },
        { "<date-3600>", Duration(Seconds(5)) },
        { "tomorrow, perhaps", Duration(Seconds(5)) },
        { "<date+90>", Duration(Seconds(90)) },
    };
    int i = 0;
    for (const Case& c : cases) {
        const std::string path = "/busy" + std::to_string(i++);
        const std::string value = c.value.rfind("<date", 0) == 0
                                      ? util::rfc1123(clock->now() + Seconds(std::stoll(c.value.substr(5))))
                                      : c.value;
        server.setReply(path, Reply::withStatus(429).header("Retry-After", value));
        const std::size_t startsBefore = clock->startCount();
        auto req = start(Resource::style(server.url(path)));
        advanceAndWait(Duration::zero());
        if (c.delay) {
            EXPECT_EQ(*c.delay, clock->lastDelay()) << c.value;
        } else {
            EXPECT_EQ(startsBefore + 1, clock->startCount()) << c.value << ": only the first start was armed";
            EXPECT_EQ(0u, clock->armedCount()) << c.value;
        }
        // Nothing is asked again before the wait is over.
        clock->advance(Seconds(4));
        qovtest::runFor(std::chrono::milliseconds(30));
        EXPECT_EQ(1u, server.requestCount(path)) << c.value;
    }
}

TEST_F(OnlineFileSourceTest, WaitsLongerThanATimerHoldsAreCut) {
    Resource resource = Resource::style(server.url("/later"));
    resource.priorExpires = clock->now() + std::chrono::hours(24 * 100);
    auto req = start(resource);
    EXPECT_EQ(Duration(std::chrono::milliseconds(2147483647)), clock->lastDelay());

    Resource soon = Resource::style(server.url("/later"));
    soon.priorExpires = clock->now() + std::chrono::hours(1);
    auto req2 = start(soon);
    EXPECT_EQ(Duration(std::chrono::hours(1)), clock->lastDelay());
    clock->advance(std::chrono::minutes(59));
    qovtest::runFor(std::chrono::milliseconds(30)); // nothing may be asked before the hour within the period
    EXPECT_EQ(0u, server.requestCount("/later"));
}

TEST_F(OnlineFileSourceTest, NotModifiedGivesThePriorDataOnce) {
    server.setReply("/doc", Reply::withStatus(304).header("Expires", util::rfc1123(clock->now() - Seconds(5))));
    Resource resource = Resource::style(server.url("/doc"));
    resource.priorData = std::make_shared<const std::string>("old copy");
    resource.priorEtag = std::string("\"v1\"");
    auto req = start(resource);
    advanceAndWait(Duration::zero());
    ASSERT_EQ(1u, answers.size());
    EXPECT_FALSE(answers[0].notModified);
    ASSERT_TRUE(answers[0].data);
    EXPECT_EQ("old copy", *answers[0].data);
    EXPECT_EQ("\"v1\"", answers[0].etag.value_or(""));
    EXPECT_EQ("\"v1\"", server.requests().back().header("if-none-match"));

    advanceAndWait(clock->lastDelay());
    EXPECT_TRUE(answers[1].notModified);
    EXPECT_FALSE(answers[1].data);
}

// A 304 to a request that named no copy is an error, not an empty answer
// its requester would wait on for good.
TEST_F(OnlineFileSourceTest, NotModifiedToARequestWithoutACopyIsAnError) {
    server.setReply("/doc", Reply::withStatus(304));
    auto req = start(Resource::style(server.url("/doc")));
    advanceAndWait(Duration::zero());
    ASSERT_EQ(1u, answers.size());
    EXPECT_FALSE(answers[0].notModified);
    EXPECT_FALSE(answers[0].data);
    ASSERT_TRUE(answers[0].error);
    EXPECT_EQ(Reason::Other, answers[0].error->reason);
    EXPECT_EQ("HTTP status code 304 to a request that held no copy", answers[0].error->message);
    EXPECT_EQ("", server.requests().back().header("if-none-match"));
}

TEST_F(OnlineFileSourceTest, ExpiryInThePastIsCorrectedForClockSkew) {
    struct Case {
        int priorOffset;
        int replyOffset;
        int expected;
    };
    for (const Case c : { Case{ -100, -10, 90 }, Case{ -15, -10, 30 } }) {
        SCOPED_TRACE(c.priorOffset);
        answers.clear();
        const Timestamp now = clock->now();
        server.setReply("/skew", Reply::ok("x").header("Expires", util::rfc1123(now + Seconds(c.replyOffset))));
        Resource resource = Resource::style(server.url("/skew"));
        resource.priorExpires = now + Seconds(c.priorOffset);
        auto req = start(resource);
        advanceAndWait(Duration::zero());
        ASSERT_TRUE(answers[0].expires);
        EXPECT_EQ(now + Seconds(c.expected), *answers[0].expires);
        EXPECT_EQ(Duration(Seconds(c.expected)), clock->lastDelay());
    }
}

TEST_F(OnlineFileSourceTest, SameExpiryAgainBacksOff) {
    server.setReply("/stale", Reply::ok("x").header("Expires", util::rfc1123(clock->now() - Seconds(10))));
    EXPECT_EQ(seconds({ 1, 2, 4 }), backoff(Resource::style(server.url("/stale")), 3));
}

TEST_F(OnlineFileSourceTest, TwentyRunAndTheRestWaitInArrivalOrder) {
    std::vector<std::unique_ptr<AsyncRequest>> requests;
    std::vector<int> done(25, 0);
    for (int i = 0; i < 25; ++i) {
        const std::string path = "/slow/" + std::to_string(i);
        server.setReply(path, Reply::ok(std::to_string(i)).delay(300));
        requests.push_back(online->request(Resource::style(server.url(path)), [&, i](Response) { ++done[i]; }));
    }
    clock->advance(Duration::zero());
    EXPECT_EQ(20u, online->activeRequestCount());
    std::vector<std::string> expected;
    for (int i = 20; i < 25; ++i) expected.push_back(server.url("/slow/" + std::to_string(i)));
    EXPECT_EQ(expected, online->queuedRequestURLs());

    // A queued request leaves the queue; an active one hands its slot to the
    // oldest waiting request.
    requests[22].reset();
    expected.erase(expected.begin() + 2);
    EXPECT_EQ(expected, online->queuedRequestURLs());
    requests[3].reset();
    EXPECT_EQ(20u, online->activeRequestCount());
    expected.erase(expected.begin());
    EXPECT_EQ(expected, online->queuedRequestURLs());

    ASSERT_TRUE(qovtest::waitFor([&] {
        int n = 0;
        for (int d : done) n += d;
        return n == 23;
    }, std::chrono::milliseconds(10000)));
    EXPECT_EQ(0, done[3]);
    EXPECT_EQ(0, done[22]);
    EXPECT_EQ(0u, online->activeRequestCount());
    EXPECT_TRUE(online->queuedRequestURLs().empty());
    EXPECT_EQ(0u, server.requestCount("/slow/22"));
}

TEST_F(OnlineFileSourceTest, OnlineSwitchOffFailsAtOnceAndRetries) {
    server.setReply("/doc", Reply::ok("doc"));
    online->setOnlineStatus(false);
    auto req = start(Resource::style(server.url("/doc")));
    std::vector<Duration> delays;
    Duration next = Duration::zero();
    for (int i = 0; i < 4; ++i) {
        clock->advance(next);
        ASSERT_EQ(std::size_t(i + 1), answers.size());
        ASSERT_TRUE(answers.back().error);
        EXPECT_EQ(Reason::Connection, answers.back().error->reason);
        EXPECT_EQ("Online connectivity is disabled.", answers.back().error->message);
        next = clock->lastDelay();
        delays.push_back(next);
    }
    EXPECT_EQ((std::vector<Duration>{ Seconds(1), Seconds(2), Seconds(4), Seconds(8) }), delays);
    EXPECT_EQ(0u, server.requestCount("/doc"));

    online->setOnlineStatus(true);
    EXPECT_EQ(Duration::zero(), clock->lastDelay());
    advanceAndWait(Duration::zero());
    EXPECT_EQ("doc", answers.back().data ? *answers.back().data : "");
}

TEST(OnlineFileSourceNetwork, OfflineParksRequestsUntilReachable) {
    util::RunLoop loop(util::RunLoop::Type::New);
    HttpTestServer server;
    server.setReply("/doc", Reply::ok("doc"));
    OnlineFileSource online;
    std::vector<Response> answers;
    NetworkStatus::Set(NetworkStatus::Status::Offline);
    auto req = online.request(Resource::style(server.url("/doc")), [&](Response r) { answers.push_back(r); });
    qovtest::runFor(std::chrono::milliseconds(200)); // nothing may be asked while offline within the period
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(0u, server.requestCount("/doc"));

    NetworkStatus::Set(NetworkStatus::Status::Online);
    ASSERT_TRUE(qovtest::waitFor([&] { return !answers.empty(); }, std::chrono::milliseconds(2000)));
    EXPECT_FALSE(answers[0].error);
    EXPECT_EQ(1u, server.requestCount("/doc"));
}

TEST_F(OnlineFileSourceTest, MapServiceURLsAreRewrittenAndImagesLeftAlone) {
    online->setAPIBaseURL(server.baseURL());
    online->setAccessToken("tok");
    server.setReply("/styles/v1/user/style", Reply::ok("style"));
    auto a = start(Resource::style("mapsvc://styles/user/style"));
    auto b = start(Resource::image("mapsvc://images/x.png"));
    advanceAndWait(Duration::zero());
    qovtest::waitFor([&] { return answers.size() == 2; });
    ASSERT_EQ(1u, server.requests().size());
    EXPECT_EQ("/styles/v1/user/style?access_token=tok", server.requests()[0].target);
}

TEST_F(OnlineFileSourceTest, TransformRewritesBeforeTheFirstAttempt) {
    server.setReply("/moved", Reply::ok("moved"));
    const std::string target = server.url("/moved");
    Actor<ResourceTransform> transform(*Scheduler::GetCurrent(),
                                       [target](Resource::Kind, const std::string&) { return target; });
    online->setResourceTransform(transform.self());
    auto req = start(Resource::style("http://elsewhere.invalid/style.json"));
    ASSERT_TRUE(qovtest::waitFor([&] { return clock->armedCount() == 1; }));
    advanceAndWait(Duration::zero());
    EXPECT_EQ("moved", answers.back().data ? *answers.back().data : "");
}

} // namespace
} // namespace navgl
