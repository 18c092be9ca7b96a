// The route request worker and its owner against the routing service played
// on 127.0.0.1: legs requested one after another with the query in the
// service's order, every kind of failed or malformed reply, Cancel, a
// stalled server and HTTPS.

#include "app/core/app_options.hpp"
#include "app/net/request_builder.hpp"
#include "app/overlays/auto_route_worker.hpp"
#include "tests/app/overlays/auto_route_test_support.hpp"
#include "tests/app/tracks/test_storage_root.hpp"

#include <QElapsedTimer>
#include <QProgressDialog>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

using namespace qov;
using routetest::FakeRoutingService;
using routetest::legXml;
using Reply = qovtest::HttpTestServer::Reply;

namespace {

// What one request has brought so far. These are counters, not flags, so a signal sent twice shows
// up as 2. A test that sends several requests assigns a fresh Outcome before each one, since
// waitForOutcome() would otherwise return at once on the old counts.
struct Outcome {
    int found = 0;
    int errors = 0;
    int cancels = 0;
    // Null until a route is found. Each entry pairs a flat list (longitude, latitude, longitude,
    // latitude and so on) with the list of depths.
    AllRoutesCoordDrval1Ptr legs;
    std::vector<std::pair<QString, QString>> boxes; // (title, text)
};

// Runs the owner, its worker and a real loopback connection together. The signal handlers use util
// as their context, so they run on the test's own thread and write `out` without a lock; the
// service's reply handler runs on the server's thread and needs one for whatever it shares with
// the test.
class AutoRouteWorkerTest : public ::testing::Test {
protected:
    // The service member is built before SetUp() runs, so the fake server is already in place when
    // the options are set and the owner is created.
    void SetUp() override {
        testStorageRoot();
        // Set again for every test, because some shorten it and AppOptions is one shared instance.
        // The value is in milliseconds.
        AppOptions::instance().setRouteRequestTimeout(10000);
        AppOptions::instance().setRouteTokenKey(QStringLiteral("Rt7kQ2mZ9"));
        parent = std::make_unique<QWidget>();
        util = new GetRouteOverNetworkWorkerUtil(parent.get());
        // Collects the title and text of each error, so a test can check both the wording and that
        // it came exactly once.
        util->errorReporter = [this](const QString& title, const QString& text) { out.boxes.emplace_back(title, text); };
        QObject::connect(util, &GetRouteOverNetworkWorkerUtil::foundRouteBetweenPoints, util,
                         [this](AllRoutesCoordDrval1Ptr legs) {
                             ++out.found;
                             out.legs = legs;
                         });
        QObject::connect(util, &GetRouteOverNetworkWorkerUtil::errorFindingRoute, util, [this] { ++out.errors; });
        QObject::connect(util, &GetRouteOverNetworkWorkerUtil::actionCanceledByUser, util, [this] { ++out.cancels; });
    }
    // The owner goes before the widget it was given. A test that has already deleted it leaves
    // util null, which makes this delete do nothing. Pending deletions are then run while the
    // service still exists, as members are destroyed only after TearDown().
    void TearDown() override {
        delete util;
        parent.reset();
        qovtest::runPending(2000, qovtest::Deletes::Flush);
    }
    // Ends on a result or an error but not on a cancel: a cancelled request brings neither, so the
    // cancel test reads out.cancels directly.
    bool waitForOutcome(int ms = 10000) {
        return qovtest::waitFor([this] { return out.found + out.errors > 0; }, ms);
    }

    // A slanted line of n points, which makes n - 1 legs. points(3) gives (-70.00, 42.000),
    // (-69.99, 42.005) and (-69.98, 42.010), longitude first. No two points share a coordinate, so
    // a swapped or shifted value in a query is noticed.
    static LonLatList points(int n) {
        LonLatList p;
        for (int i = 0; i < n; ++i) p.emplace_back(-70.0 + 0.01 * i, 42.0 + 0.005 * i);
        return p;
    }

    // Declared first, so it is destroyed last, after the widget and the recorded outcome.
    FakeRoutingService service;
    std::unique_ptr<QWidget> parent;
    GetRouteOverNetworkWorkerUtil* util = nullptr;
    Outcome out;
};

// The custom reply notes when each leg arrives and answers late, so the gaps between arrivals show
// whether the legs overlap. The recorded queries are then compared with the points, and the
// delivered legs with the replies.
TEST_F(AutoRouteWorkerTest, FivePointsAreFourSequentialLegsWithTheQueryInOrder) {
    service.innerPoints = 2;
    // Every reply comes 60 ms late; a leg asked before the previous reply
    // arrived would show up less than 60 ms after it.
    std::vector<qint64> arrivals;
    QElapsedTimer clock;
    clock.start();
    // Guards the arrival times while the server's thread appends to them. The test reads them only
    // after the outcome, when all four replies have been received.
    std::mutex m;
    service.setReply([&](int, const routetest::LegQuery& q) -> std::optional<Reply> {
        {
            std::lock_guard<std::mutex> lock(m);
            arrivals.push_back(clock.elapsed());
        }
        // Two inner points make a leg of four points, that is eight numbers and three depths,
        // which the end of the test counts.
        return Reply::ok(legXml(QString::fromStdString(q.value("srclon")).toDouble(), QString::fromStdString(q.value("srclat")).toDouble(), QString::fromStdString(q.value("destlon")).toDouble(),
                                QString::fromStdString(q.value("destlat")).toDouble(), 2))
            .delay(60);
    });
    const LonLatList p = points(5);
    util->findRoute(p, 2.5, false, 0.0);
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(1, out.found);
    EXPECT_EQ(0, out.errors);
    EXPECT_TRUE(out.boxes.empty());

    const auto queries = service.legQueries();
    ASSERT_EQ(4u, queries.size());
    // Whole key lists are compared, so order matters as well as presence. A zero offset and a
    // false flag leave out their optional keys, which the next test covers.
    const std::vector<std::string> keys{"srclon", "srclat", "destlon", "destlat", "mindepth", "of", "ts", "token"};
    for (std::size_t k = 0; k < queries.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(keys, queries[k].keys());
        // Coordinates go out with six fixed decimals. Leg 1 starts where leg 0 ends: its source is
        // "-69.990000", "42.005000".
        EXPECT_EQ(QString::number(p[k].first, 'f', 6).toStdString(), queries[k].value("srclon"));
        EXPECT_EQ(QString::number(p[k].second, 'f', 6).toStdString(), queries[k].value("srclat"));
        EXPECT_EQ(QString::number(p[k + 1].first, 'f', 6).toStdString(), queries[k].value("destlon"));
        EXPECT_EQ(QString::number(p[k + 1].second, 'f', 6).toStdString(), queries[k].value("destlat"));
        EXPECT_EQ("2.500000", queries[k].value("mindepth"));
        EXPECT_EQ("xml", queries[k].value("of"));
        // The first leg has no predecessor to measure against. The limit is 55 rather than 60
        // because elapsed() gives whole milliseconds and timers are not exact.
        if (k) {
            EXPECT_GE(arrivals[k] - arrivals[k - 1], 55);
        }
    }
    ASSERT_TRUE(out.legs);
    ASSERT_EQ(4u, out.legs->size());
    for (std::size_t k = 0; k < 4; ++k) {
        const auto& leg = (*out.legs)[k];
        ASSERT_EQ(8u, leg.first->size()); // four points
        // In the flat list the first number is the start's longitude and the last is the end's
        // latitude. The tolerance matches the six decimals of the reply's text.
        EXPECT_NEAR(p[k].first, leg.first->front(), 1e-6);
        EXPECT_NEAR(p[k + 1].second, leg.first->back(), 1e-6);
        EXPECT_EQ(3u, leg.second->size());
    }
    EXPECT_FALSE(util->progressDialog()->isVisible());
}

// Each case sends a single leg with another mix of offset and flag, then rebuilds the token from
// the query that arrived.
TEST_F(AutoRouteWorkerTest, OptionalKeysAndTheTokenFollowTheSettings) {
    struct Case {
        double offset;
        bool onlyDepth;
        std::vector<std::string> keys;
    };
    const std::vector<Case> cases{
        {0.0, false, {"srclon", "srclat", "destlon", "destlat", "mindepth", "of", "ts", "token"}},
        {1.25, false, {"srclon", "srclat", "destlon", "destlat", "mindepth", "of", "depoffset", "ts", "token"}},
        {0.0, true, {"srclon", "srclat", "destlon", "destlat", "mindepth", "of", "disablerectrc", "ts", "token"}},
        {-0.5, true,
         {"srclon", "srclat", "destlon", "destlat", "mindepth", "of", "depoffset", "disablerectrc", "ts", "token"}},
    };
    // Replaces the key from SetUp() after the owner was created, so a key remembered from that
    // moment would give the wrong token.
    AppOptions::instance().setRouteTokenKey(QStringLiteral("Zz9yXx8wV"));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        out = Outcome();
        util->findRoute(points(2), 1.0, cases[i].onlyDepth, cases[i].offset);
        ASSERT_TRUE(waitForOutcome());
        // The service keeps the queries of all cases. With one leg per request, the last one
        // belongs to this case.
        const auto q = service.legQueries().back();
        EXPECT_EQ(cases[i].keys, q.keys());
        // Only zero leaves the key out. A negative offset is sent like a positive one: -0.5
        // becomes "-0.500000".
        if (cases[i].offset != 0.0) {
            EXPECT_EQ(QString::number(cases[i].offset, 'f', 6).toStdString(), q.value("depoffset"));
        }
        if (cases[i].onlyDepth) {
            EXPECT_EQ("1", q.value("disablerectrc"));
        }
        // The token is signed with the key of the settings.
        const QString expected = ServerRequestBuilder::instance().autoRouteToken(
            QString::fromStdString(q.value("ts")), QString::fromStdString(q.value("srclat")),
            QString::fromStdString(q.value("srclon")), QString::fromStdString(q.value("destlat")),
            QString::fromStdString(q.value("destlon")), QString::fromStdString(q.value("mindepth")));
        // The expected token is built from the texts as they were sent, time stamp included, so no
        // clock has to be matched. Note the argument order: autoRouteToken() takes latitude before
        // longitude, while the query has longitude first.
        EXPECT_EQ(expected.toStdString(), q.value("token"));
        EXPECT_EQ(QStringLiteral("Zz9yXx8wV"), serverSettings()->routeTokenSecret);
    }
}

// Each reply must end in one error signal and one message, and never in a route.
TEST_F(AutoRouteWorkerTest, FailedAndMalformedRepliesShowTheirMessage) {
    // A complete, usable leg. Placed beside a filled error element, it shows that the error wins
    // over the data.
    const std::string good = "<coordinates>1,2,3,4</coordinates><drval1>5</drval1>";
    struct Case {
        Reply reply;
        QString message; // the message, or its ending for HTTP errors
        bool endsWith;
    };
    // Messages with "returned route" mean that an element is missing or empty, or that the XML is
    // cut short or absent; those with "array" mean that its contents are bad. A coordinate list
    // needs an even count and at least two points, so 1,2 and 1,2,3,4,5 both fail. Three points
    // need two depths, so one is too few. Latitude 90.5 and longitude 180.25 lie just outside the
    // range, and nan and -inf are refused as well.
    const std::vector<Case> cases{
        {Reply::ok("<r><error>x</error>" + good + "</r>"), "x", false},
        {Reply::ok("<r><a><b><error>No route: land in the way</error></b></a></r>"), "No route: land in the way", false},
        {Reply::ok("<r><coordinates>1,2,3,4,</coordinates><drval1>5</drval1></r>"),
         "An error occurred parsing coordinates array.", false},
        {Reply::ok("<r><coordinates>1,2,3,4</coordinates><drval1></drval1></r>"),
         "An error occurred parsing returned route drval1.", false},
        {Reply::ok("<r><drval1>5</drval1></r>"), "An error occurred parsing returned route coordinates.", false},
        {Reply::ok("<r><coordinates>1,2,3,4</coordinates><drval1>5,deep</drval1></r>"),
         "An error occurred parsing drval1 array.", false},
        {Reply::ok("<r><coordinates>1,2,3,4,5</coordinates><drval1>5,5</drval1></r>"),
         "An error occurred parsing coordinates array.", false},
        {Reply::ok("<r><coordinates>1,2</coordinates><drval1>5</drval1></r>"),
         "An error occurred parsing coordinates array.", false},
        {Reply::ok("<r><coordinates>1,2,3,4,5,6</coordinates><drval1>5</drval1></r>"),
         "An error occurred parsing drval1 array.", false},
        {Reply::ok("<r><coordinates>1,nan,3,4</coordinates><drval1>5</drval1></r>"),
         "An error occurred parsing coordinates array.", false},
        {Reply::ok("<r><coordinates>1,2,-inf,4</coordinates><drval1>5</drval1></r>"),
         "An error occurred parsing coordinates array.", false},
        {Reply::ok("<r><coordinates>1,2,3,90.5</coordinates><drval1>5</drval1></r>"),
         "An error occurred parsing coordinates array.", false},
        {Reply::ok("<r><coordinates>180.25,2,3,4</coordinates><drval1>5</drval1></r>"),
         "An error occurred parsing coordinates array.", false},
        {Reply::ok("<r><coordinates>1,2,3,4"), "An error occurred parsing returned route result.", false},
        {Reply::ok(""), "An error occurred parsing returned route result.", false},
        {Reply::withStatus(500, "oops"), " 500", true},
        {Reply::withStatus(404), " 404", true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        out = Outcome();
        const Reply reply = cases[i].reply;
        // The reply is captured by value because the service keeps this function after the loop's
        // local is gone.
        service.setReply([reply](int, const routetest::LegQuery&) { return std::optional<Reply>(reply); });
        util->findRoute(points(2), 2.0, false, 0.0);
        ASSERT_TRUE(waitForOutcome());
        EXPECT_EQ(0, out.found);
        EXPECT_EQ(1, out.errors);
        ASSERT_EQ(1u, out.boxes.size());
        EXPECT_EQ(QStringLiteral("Error"), out.boxes[0].first);
        // For HTTP errors only the end of the message is fixed. The size check below makes sure
        // that some text stands before the status code.
        if (cases[i].endsWith) {
            EXPECT_TRUE(out.boxes[0].second.endsWith(cases[i].message)) << out.boxes[0].second.toStdString();
            // The signed query (its token above all) is not shown.
            EXPECT_FALSE(out.boxes[0].second.contains(QStringLiteral("token"))) << out.boxes[0].second.toStdString();
            EXPECT_FALSE(out.boxes[0].second.contains(QStringLiteral("?"))) << out.boxes[0].second.toStdString();
            EXPECT_GT(out.boxes[0].second.size(), cases[i].message.size());
        } else {
            EXPECT_EQ(cases[i].message, out.boxes[0].second);
        }
    }
}

// What one request may bring, at its edges: the most points over all its
// legs, one more, and a leg's answer past its byte limit (cut while it
// arrives, long before its end).
TEST_F(AutoRouteWorkerTest, TheRouteSizeBoundsHoldAtTheirEdges) {
    // Builds a leg with one depth fewer than points. The remainder keeps the decimals six digits
    // wide, from 100000 to 199999, so each point takes the same number of bytes and stays in
    // range. legOf(3) gives longitudes -70.100000, -70.100001 and -70.100002 with depths 5,5.
    const auto legOf = [](std::size_t points) {
        std::string coords, depths;
        for (std::size_t i = 0; i < points; ++i) {
            if (i) coords += ",";
            coords += "-70." + std::to_string(100000 + i % 100000) + ",42.5";
            if (i + 1 < points) depths += i ? ",5" : "5";
        }
        return Reply::ok("<r><coordinates>" + coords + "</coordinates><drval1>" + depths + "</drval1></r>");
    };
    // Two halves must add up to the exact limit, which needs kMaxPoints to be even. For an odd
    // value, half + half + 1 would equal the limit and the second case would no longer lie past
    // it. The point where two legs meet counts once in each leg.
    const std::size_t half = GetRouteOverNetworkWorker::kMaxPoints / 2;
    struct Case {
        const char* what;
        std::vector<Reply> legs; // one reply a leg
        QString message;         // empty: the route is found
    };
    const std::vector<Case> cases{
        {"the most points, over two legs", {legOf(half), legOf(half)}, QString()},
        {"one point more", {legOf(half), legOf(half + 1)}, GetRouteOverNetworkWorker::tooManyPointsText()},
        {"a leg's answer over its bytes",
         {Reply::streamed(std::size_t(GetRouteOverNetworkWorker::kMaxReplyBytes) * 4, true)},
         GetRouteOverNetworkWorker::replyTooLargeText()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        out = Outcome();
        // The server's byte count runs on through all cases, so each case measures the difference.
        const std::size_t sentBefore = service.server.bodyBytesSent("/waterrouting");
        // The service numbers legs over its whole life. After a first case of two legs the second
        // one starts at leg 2, and subtracting `first` turns that back into index 0 of its
        // replies.
        const std::size_t first = service.legQueries().size();
        const std::vector<Reply> legs = c.legs;
        service.setReply([legs, first](int leg, const routetest::LegQuery&) {
            return std::optional<Reply>(legs.at(std::size_t(leg) - first));
        });
        // One point more than there are replies, so each leg has exactly one reply.
        util->findRoute(points(int(c.legs.size()) + 1), 2.0, false, 0.0);
        ASSERT_TRUE(waitForOutcome(30000));
        if (c.message.isEmpty()) {
            ASSERT_EQ(1, out.found);
            ASSERT_EQ(c.legs.size(), out.legs->size());
            EXPECT_EQ(2 * half, (*out.legs)[1].first->size());
        } else {
            EXPECT_EQ(1, out.errors);
            ASSERT_EQ(1u, out.boxes.size());
            EXPECT_EQ(c.message, out.boxes[0].second);
        }
        // Some bytes may leave the server after the limit is reached and before the connection
        // closes, so up to twice the limit is allowed. The streamed reply offers four times as
        // much, so reading it to the end would fail here.
        EXPECT_LT(service.server.bodyBytesSent("/waterrouting") - sentBefore,
                  std::size_t(GetRouteOverNetworkWorker::kMaxReplyBytes) * 2);
    }
}

// The bound holds over the whole route: the points the route already keeps
// beside this request count, and so do depth values beyond one a segment.
TEST_F(AutoRouteWorkerTest, TheRouteBoundCountsThePointsHeldAndSurplusDepths) {
    // Takes the number of depths separately from the points, so a reply can carry more depths than
    // it has segments. Repeating the same valid point is enough, since only the counts matter.
    const auto leg = [](std::size_t points, std::size_t depths) {
        std::string coords, values;
        for (std::size_t i = 0; i < points; ++i) coords += std::string(i ? "," : "") + "-70.1,42.5";
        for (std::size_t i = 0; i < depths; ++i) values += i ? ",5" : "5";
        return Reply::ok("<r><coordinates>" + coords + "</coordinates><drval1>" + values + "</drval1></r>");
    };
    const std::size_t most = GetRouteOverNetworkWorker::kMaxPoints;
    // The expected results match counting a leg as the larger of its points and its depths plus
    // one. The last row has room for 10: its 2 points would fit, but 10 depths belong to 11
    // points, so it is refused. With nothing held, most - 1 depths stand for exactly `most` points
    // and pass; one more does not.
    const struct {
        const char* what;
        std::size_t held;
        Reply reply;
        bool found;
    } cases[] = {
        {"a leg that fills the route", most - 4, leg(4, 3), true},
        {"a leg one point past it", most - 4, leg(5, 4), false},
        {"a route already full", most, leg(2, 1), false},
        {"depths as many as the route may hold", 0, leg(2, most - 1), true},
        {"one depth more", 0, leg(2, most), false},
        {"surplus depths past the points held", most - 10, leg(2, 10), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        out = Outcome();
        const Reply reply = c.reply;
        service.setReply([reply](int, const routetest::LegQuery&) { return std::optional<Reply>(reply); });
        // The fifth argument is the number of points the route already holds.
        util->findRoute(points(2), 2.0, false, 0.0, c.held);
        ASSERT_TRUE(waitForOutcome(30000));
        if (c.found) {
            EXPECT_EQ(1, out.found);
            EXPECT_TRUE(out.boxes.empty());
        } else {
            EXPECT_EQ(1, out.errors);
            ASSERT_EQ(1u, out.boxes.size());
            EXPECT_EQ(GetRouteOverNetworkWorker::tooManyPointsText(), out.boxes[0].second);
        }
    }
}

// Counterpart to the filled error element in the failure table: without text it must not hide the
// good leg beside it.
TEST_F(AutoRouteWorkerTest, AnEmptyErrorElementIsIgnored) {
    service.setReply([](int, const routetest::LegQuery&) {
        return std::optional<Reply>(Reply::ok("<r><error/><coordinates>1,2,3,4</coordinates><drval1>7.5</drval1></r>"));
    });
    util->findRoute(points(2), 2.0, false, 0.0);
    ASSERT_TRUE(waitForOutcome());
    ASSERT_EQ(1, out.found);
    ASSERT_EQ(1u, out.legs->size());
    EXPECT_EQ((NumberList{1, 2, 3, 4}), *(*out.legs)[0].first);
    EXPECT_EQ((NumberList{7.5}), *(*out.legs)[0].second);
}

// The first two legs get the default answer, as the custom reply returns nullopt for them. Legs
// count from 0, so leg 2 is the third.
TEST_F(AutoRouteWorkerTest, AFailureOnTheThirdLegDropsTheWholeRoute) {
    service.setReply([](int leg, const routetest::LegQuery&) -> std::optional<Reply> {
        if (leg == 2) return Reply::withStatus(500);
        return std::nullopt;
    });
    util->findRoute(points(5), 2.0, false, 0.0);
    ASSERT_TRUE(waitForOutcome());
    // No leg is asked after the failure: once the server is done, nothing more comes.
    EXPECT_TRUE(qovtest::waitFor([&] { return service.server.openCount() == 0; }));
    qovtest::runFor(200); // nothing may be asked after the failure within the period
    EXPECT_EQ(0, out.found);
    EXPECT_EQ(1, out.errors);
    EXPECT_EQ(0, out.cancels);
    // Five points would need four legs; the count of three shows that the last was never sent. The
    // two legs already received are not delivered as a partial route.
    EXPECT_EQ(3u, service.legQueries().size());
}

// Three points make two legs, so a worker that carried on after Cancel would be seen asking for
// the second.
TEST_F(AutoRouteWorkerTest, CancelDuringAReplyEndsWithoutAResult) {
    service.setReply([](int, const routetest::LegQuery&) {
        return std::optional<Reply>(Reply::ok("<r><coordinates>1,2,3,4</coordinates><drval1>5</drval1></r>").delay(5000));
    });
    util->findRoute(points(3), 2.0, false, 0.0);
    // Cancel must strike while a leg is in flight, so the test first waits until the service has
    // the query.
    ASSERT_TRUE(qovtest::waitFor([this] { return service.legQueries().size() == 1; }));
    QProgressDialog* dialog = util->progressDialog();
    EXPECT_TRUE(dialog->isVisible());
    // Emitting the signal stands in for a press of the dialog's button.
    emit dialog->canceled();
    EXPECT_EQ(1, out.cancels); // at once
    // The leg in flight is dropped (or its late answer ignored).
    EXPECT_TRUE(qovtest::waitFor([&] { return service.server.openCount() == 0; }));
    qovtest::runFor(400); // nothing may come of the cancelled leg within the period
    EXPECT_EQ(0, out.found);
    EXPECT_EQ(0, out.errors);
    EXPECT_TRUE(out.boxes.empty());
    EXPECT_EQ(1u, service.legQueries().size());

    // A later request: its Cancel reaches only the new worker, and the old
    // Cancel connection is gone.
    service.setReply(nullptr);
    // Clears the earlier cancel, so the zero expected below speaks only for the new request.
    out = Outcome();
    util->findRoute(points(2), 2.0, false, 0.0);
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(1, out.found);
    EXPECT_EQ(0, out.cancels);
}

TEST_F(AutoRouteWorkerTest, AnOwnerDeletedDuringARequestStopsItsWorker) {
    service.setReply([](int, const routetest::LegQuery&) {
        return std::optional<Reply>(Reply::ok("<r><coordinates>1,2,3,4</coordinates><drval1>5</drval1></r>").delay(8000));
    });
    qovtest::WorkerWatch<GetRouteOverNetworkWorker> workers;
    util->findRoute(points(2), 2.0, false, 0.0);
    ASSERT_TRUE(qovtest::waitFor([this] { return service.legQueries().size() == 1; }));
    // The worker's destructor prints a line, which is the evidence wanted here. Capturing starts
    // before the owner is deleted, as the worker may go at any moment after that.
    testing::internal::CaptureStdout();
    delete util;
    // Keeps TearDown() from deleting the owner a second time.
    util = nullptr;
    // The worker drops its request and goes, far sooner than the reply's delay.
    EXPECT_TRUE(qovtest::waitFor([&] { return service.server.openCount() == 0; }, 7000));
    EXPECT_TRUE(workers.waitUntilAllDestroyed(7000));
    // Read only after the wait for the worker's destruction; earlier, its line might not be
    // printed yet.
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, printed.find("GetRouteOverNetworkWorker::~GetRouteOverNetworkWorker()")) << printed;
    EXPECT_EQ(0, out.found + out.errors + out.cancels);
}

// Drives the worker without its owner, so the test does the thread wiring itself and can count the
// signals where they are emitted.
TEST(AutoRouteWorkerAlone, CancelAbortsTheLegInFlightAndEmitsFinishedAlone) {
    testStorageRoot();
    FakeRoutingService service;
    service.setReply([](int, const routetest::LegQuery&) {
        return std::optional<Reply>(Reply::ok("<r><coordinates>1,2,3,4</coordinates><drval1>5</drval1></r>").delay(8000));
    });
    auto* thread = new QThread();
    // Created without a parent, because Qt does not move an object that has one to another thread.
    auto* worker = new GetRouteOverNetworkWorker({{1, 2}, {3, 4}}, 2.0, false, 0.0);
    worker->moveToThread(thread);
    // Atomic because the direct connections below count on the worker's thread while the test
    // reads on its own.
    std::atomic<int> results{0}, finished{0};
    QObject::connect(worker, &GetRouteOverNetworkWorker::routeFindingResults, worker, [&] { ++results; },
                     Qt::DirectConnection);
    QObject::connect(worker, &GetRouteOverNetworkWorker::finished, worker, [&] { ++finished; }, Qt::DirectConnection);
    QObject::connect(thread, &QThread::started, worker, &GetRouteOverNetworkWorker::doWork);
    // Must be direct. The QThread object belongs to the test's thread, which blocks in wait()
    // further down and handles no events, so a queued quit() would not arrive in time.
    QObject::connect(worker, &GetRouteOverNetworkWorker::finished, thread, &QThread::quit, Qt::DirectConnection);
    // The worker is deleted on its own thread; Qt carries out such pending deletions as the thread
    // finishes.
    QObject::connect(worker, &GetRouteOverNetworkWorker::finished, worker, &QObject::deleteLater);
    thread->start();
    ASSERT_TRUE(qovtest::waitFor([&] { return service.legQueries().size() == 1; }));
    worker->cancel();
    // The leg's reply comes 8 s on: a thread ended within 5 s aborted it.
    ASSERT_TRUE(thread->wait(5000));
    EXPECT_EQ(1, finished.load());
    EXPECT_EQ(0, results.load());
    delete thread;
}

TEST_F(AutoRouteWorkerTest, AStalledServerTimesOut) {
    // Far below the 10 s from SetUp(), which would outlast the 5 s wait. It is set before the
    // request is sent.
    AppOptions::instance().setRouteRequestTimeout(300);
    service.setReply([](int, const routetest::LegQuery&) { return std::optional<Reply>(Reply::ok("<r/>").delay(60000)); });
    // The reply comes a minute on: an outcome within 5 s is the time-out's.
    util->findRoute(points(2), 2.0, false, 0.0);
    ASSERT_TRUE(waitForOutcome(5000));
    EXPECT_EQ(1, out.errors);
    ASSERT_EQ(1u, out.boxes.size());
    EXPECT_TRUE(out.boxes[0].second.contains(QStringLiteral("timed out"))) << out.boxes[0].second.toStdString();
}

TEST_F(AutoRouteWorkerTest, AnHttpsRoutingHostIsAskedOverHttps) {
    // The loopback server speaks plain HTTP only: a request that went out
    // as https:// fails its TLS handshake instead of passing in clear text.
    AppOptions::instance().setRouteRequestTimeout(1500);
    // Changes a copy and installs it, leaving the settings object that others may still share
    // untouched. The service's destructor resets the settings, so https does not carry over to the
    // next test.
    auto s = std::make_shared<ServerSettings>(*serverSettings());
    s->routingHost.https = true;
    setServerSettings(s);
    util->findRoute(points(2), 2.0, false, 0.0);
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(0, out.found);
    EXPECT_EQ(1, out.errors);
    // No query reached the handler, so the error came before any routing request could be read.
    EXPECT_TRUE(service.legQueries().empty());
}

// One bad part rejects the whole list: "1,2," ends in an empty part, and "1;2" is a single part
// that is no number. Empty text also gives null, not an empty list.
TEST(AutoRouteNumberList, PartsMustAllBeNumbers) {
    struct Case {
        const char* text;
        bool ok;
        // Checked only for accepted texts, since a refused one returns null and has no size.
        std::size_t count;
    };
    const std::vector<Case> cases{{"1,2.5,-3", true, 3}, {"1e2", true, 1}, {"1,2,", false, 0}, {",1", false, 0},
                                  {"1,,2", false, 0},    {"", false, 0},   {"1;2", false, 0}, {"x", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const NumberListPtr list = GetRouteOverNetworkWorker::parseNumberList(QString::fromLatin1(c.text));
        EXPECT_EQ(c.ok, list != nullptr);
        if (list) {
            EXPECT_EQ(c.count, list->size());
        }
    }
}

} // namespace
