// The guidance worker's per-fix state machine over a scripted voyage along a
// three-leg route with a clock of the test's own; the mailbox; a route that
// cannot be followed ends assistance with its reason.

#include "app/guidance/route_assist.hpp"

#include "app/core/app_options.hpp"
#include "app/core/geodesy.hpp"
#include "app/core/unit_conversions.hpp"
#include "app/magnetic/geomagnetic_field.hpp"

#include "app/nmea/nmea0183.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "tests/support/wait.hpp"

#include <gtest/gtest.h>

#include "tests/app/core/temp_storage.hpp"
#include "tests/app/core/wgs84_degrees.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace qov;

constexpr double kLat0 = 50.0;
constexpr double kLon0 = -1.0;
// Degrees for a metre east and north there, on the ellipsoid guidance
// measures on.
const double kLonMetre = wgs84test::eastDegrees(kLat0, 1.0);
const double kLatMetre = wgs84test::northDegrees(kLat0, 1.0);
constexpr double kEastMetre = 1.0;

// East 700 m, north 700 m, east 700 m; every point a waypoint.
RouteAugmentedWithAssistanceSharedPtr threeLegs(bool everyPointAWaypoint = true) {
    installRouteEdgeIndex();
    auto route = makeRouteAugmentedWithAssistance();
    const double pts[4][2] = {{0, 0}, {700, 0}, {700, 700}, {1400, 700}};
    for (int i = 0; i < 4; ++i) {
        const double lon = kLon0 + pts[i][0] * kLonMetre, lat = kLat0 + pts[i][1] * kLatMetre;
        if (everyPointAWaypoint || i == 0)
            route->editableRoute().appendPointWithName(lon, lat, QStringLiteral("P%1").arg(i));
        else
            route->editableRoute().appendPoint(lon, lat);
    }
    route->buildEdgeIndex();
    route->computeAssistDistances();
    route->buildWaypointIdentifiers();
    return route;
}

struct Report {
    std::string kind;
    int edge = -1, next = -1, poi = -1;
    double toGo = 0;
    long long timeToEnd = 0;
    double bearing = 0;
};

struct Recorder : RouteAssistListener {
    std::vector<Report> reports;
    void goingForward(int e, int v, int p, double d, long long t, double b) override {
        reports.push_back({"forward", e, v, p, d, t, b});
    }
    void goingBackward(int e, int v, int p, double d, long long t, double b) override {
        reports.push_back({"backward", e, v, p, d, t, b});
    }
    void offRoute(double lon, double lat) override { reports.push_back({"off", -1, -1, -1, lon, 0, lat}); }
    void signalLost() override { reports.push_back({"lost"}); }
    // Whether each report's bearing was turned magnetic, in order.
    std::vector<bool> magnetic;
    void bearingMagnetic(bool m) override { magnetic.push_back(m); }
};

struct SteeringRecorder : SendToAutoPilot {
    std::vector<AutopilotSteering> sent;
    void sendSteering(const AutopilotSteering& s) override { sent.push_back(s); }
    void sendWaypoint(double, double, const QString&) override {}
};

struct Voyage {
    int64_t now = 1'000'000;
    Recorder recorder;
    std::shared_ptr<SteeringRecorder> autopilot = std::make_shared<SteeringRecorder>();
    // Empty: true bearings.
    std::function<double(double, double)> declination;
    RouteAssistTracker tracker;
    explicit Voyage(RouteAugmentedWithAssistanceSharedPtr route, std::function<double(double, double)> declination = {})
        : declination(std::move(declination)), tracker(std::move(route), environment(), recorder) {}
    RouteAssistEnvironment environment() {
        RouteAssistEnvironment env;
        env.nowMilliseconds = [this] { return now; };
        env.hasAutopilot = true;
        env.autopilot = autopilot;
        env.declinationDegrees = declination;
        return env;
    }
    // A fix x metres east and y metres north of the first point; 15 s later.
    size_t fix(double x, double y, double speed = 3.0) {
        now += 15000;
        const size_t before = recorder.reports.size();
        tracker.processFix(kLon0 + x * kLonMetre, kLat0 + y * kLatMetre, speed, false, 90.0);
        return recorder.reports.size() - before;
    }
    const Report& last() const { return recorder.reports.back(); }
};

TEST(RouteAssist, ScriptedVoyageAlongThreeLegs) {
    Voyage v(threeLegs());
    auto& t = v.tracker;

    // The first fix already reports, with a time to end from the assumed speed.
    ASSERT_EQ(v.fix(50, 5, std::nan("")), 1u);
    EXPECT_EQ(t.state(), AssistState::OnRoute);
    EXPECT_EQ(v.last().kind, "forward");
    EXPECT_EQ(v.last().edge, 0);
    EXPECT_EQ(v.last().next, 1);
    EXPECT_EQ(v.last().poi, 1);
    EXPECT_NEAR(v.last().toGo, 650 * kEastMetre, 1);
    EXPECT_EQ(v.last().timeToEnd, static_cast<long long>((v.last().toGo + 1400) / double(2.5722f)));
    EXPECT_NEAR(v.last().bearing, 90.6, 0.2);

    // 20 m left (north) of the eastbound leg: steer right; 20 m right: left.
    ASSERT_EQ(v.fix(150, 20), 1u);
    ASSERT_EQ(v.autopilot->sent.size(), 2u);
    AutopilotSteering s = v.autopilot->sent.back();
    EXPECT_EQ(s.originIdentifier, "P0");
    EXPECT_EQ(s.destinationIdentifier, "P1");
    EXPECT_DOUBLE_EQ(s.crossTrackNauticalMiles, 0.01);
    EXPECT_FALSE(s.arrived);
    auto steer = [](const AutopilotSteering& st) {
        auto out = steeringSentences(st, AutopilotOutputOptions{}, UtcParts{});
        return *std::get<nmea0183::Xte>(nmea0183::parse(out.at(3)).body).steer;
    };
    EXPECT_EQ(steer(s), 'R');
    ASSERT_EQ(v.fix(250, -20), 1u);
    EXPECT_EQ(steer(v.autopilot->sent.back()), 'L');

    // A move of 8 m while on the route is ignored; a repeated fix too.
    EXPECT_EQ(v.fix(258, -20), 0u);
    EXPECT_EQ(v.fix(258, -20), 0u);

    // Nearing the turn: within 60 m the arrival flag is up; within 35 m of
    // the end of edge 0 edge 1 is expected, and taken though edge 0 is nearer.
    ASSERT_EQ(v.fix(650, 0), 1u);
    EXPECT_TRUE(v.autopilot->sent.back().arrived);
    ASSERT_EQ(v.fix(675, 2), 1u);
    EXPECT_EQ(t.expectedEdge(), 1);
    ASSERT_EQ(v.fix(699, 12), 1u);
    EXPECT_EQ(v.last().edge, 1);
    EXPECT_EQ(v.last().next, 2);
    EXPECT_EQ(v.last().poi, 2);
    EXPECT_NEAR(v.last().bearing, 0, 0.5);
    EXPECT_EQ(v.autopilot->sent.back().originIdentifier, "P1");
    EXPECT_EQ(v.autopilot->sent.back().destinationIdentifier, "P2");

    // Up the second leg; the distance is dead-reckoned while far from P2.
    ASSERT_EQ(v.fix(700, 100), 1u);
    EXPECT_NEAR(v.last().toGo, 600, 1);
    ASSERT_EQ(v.fix(700, 200), 1u);
    EXPECT_NEAR(v.last().toGo, 500, 1);

    // Off course: 300 m east of the leg three times. The third reports off
    // route with the last snap point; the next fix near the route returns
    // silently, the one after reports again.
    EXPECT_EQ(v.fix(1000, 250), 0u);
    EXPECT_EQ(v.fix(1000, 300), 0u);
    ASSERT_EQ(v.fix(1000, 350), 1u);
    EXPECT_EQ(v.last().kind, "off");
    EXPECT_NEAR(v.last().toGo, kLon0 + 700 * kLonMetre, 1e-9);
    EXPECT_NEAR(v.last().bearing, kLat0 + 200 * kLatMetre, 1e-9);
    EXPECT_EQ(t.state(), AssistState::OffRoute);
    EXPECT_EQ(v.fix(705, 400), 0u);
    EXPECT_EQ(t.state(), AssistState::OnRoute);
    ASSERT_EQ(v.fix(705, 450), 1u);
    EXPECT_EQ(v.last().kind, "forward");
    EXPECT_EQ(v.last().edge, 1);

    // Back down the leg: four fixes whose snap points go away from the leg's
    // end, 12 m each; the fourth reads backward.
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(v.fix(705, 450 - 12 * i), 1u);
        EXPECT_EQ(v.last().kind, "forward") << i;
    }
    ASSERT_EQ(v.fix(705, 450 - 48), 1u);
    EXPECT_EQ(v.last().kind, "backward");
    const size_t sentBefore = v.autopilot->sent.size();
    ASSERT_EQ(v.fix(705, 450 - 60), 1u);
    EXPECT_EQ(v.last().kind, "backward");
    EXPECT_EQ(v.autopilot->sent.size(), sentBefore); // nothing to steer backward

    // Lost signal: reported once per loss, then a fresh start.
    v.tracker.processFix(NAN, NAN, NAN, true, NAN);
    EXPECT_EQ(v.last().kind, "lost");
    EXPECT_EQ(t.state(), AssistState::Acquiring);
    EXPECT_EQ(t.timeToEnd(), -1);

    // On the last leg, then arrival marked: no more reports, but the
    // autopilot keeps hearing the last leg, arrived, at every fix; after a
    // lost fix nothing until a fix is back on the leg.
    ASSERT_EQ(v.fix(1300, 700), 1u);
    EXPECT_EQ(v.last().edge, 2);
    EXPECT_EQ(v.last().next, 3);
    v.tracker.markArrived();
    const size_t reports = v.recorder.reports.size();
    const size_t sent = v.autopilot->sent.size();
    EXPECT_EQ(v.fix(1350, 700), 0u);
    ASSERT_EQ(v.autopilot->sent.size(), sent + 1);
    EXPECT_TRUE(v.autopilot->sent.back().arrived);
    EXPECT_EQ(v.autopilot->sent.back().destinationIdentifier, "P3");
    EXPECT_EQ(v.fix(1350, 700), 0u); // stopped there
    EXPECT_EQ(v.autopilot->sent.size(), sent + 2);
    v.tracker.processFix(NAN, NAN, NAN, true, NAN);
    EXPECT_EQ(v.recorder.reports.size(), reports);
    EXPECT_EQ(v.autopilot->sent.size(), sent + 2);
    v.now += 5000;
    v.tracker.processFix(NAN, NAN, NAN, true, NAN);
    EXPECT_EQ(v.autopilot->sent.size(), sent + 2);
    EXPECT_EQ(v.fix(1360, 700), 0u);
    EXPECT_EQ(v.recorder.reports.size(), reports);
    ASSERT_EQ(v.autopilot->sent.size(), sent + 3);
    EXPECT_TRUE(v.autopilot->sent.back().arrived);
}

// Autopilots want their sentences about once a second: every fix sends, at
// most once a second, also fixes too close to the last one to be followed
// (slow or stopped), each with its own position and distance off the leg.
TEST(RouteAssist, TheAutopilotHearsEveryFixAtMostOnceASecond) {
    Voyage v(threeLegs());
    auto fixAt = [&](int64_t afterMs, double x, double y, double speed) {
        v.now += afterMs;
        v.tracker.processFix(kLon0 + x * kLonMetre, kLat0 + y * kLatMetre, speed, false, 90.0);
        return v.autopilot->sent.size();
    };
    ASSERT_EQ(fixAt(0, 100, 20, 1.0), 1u);
    EXPECT_DOUBLE_EQ(v.autopilot->sent.back().crossTrackNauticalMiles, 0.01);
    // 2 knots: a metre a second, never the 10 m that guidance follows; the
    // boat also closes on the leg, and the cross-track error with it.
    for (int i = 1; i <= 12; ++i) {
        ASSERT_EQ(fixAt(1000, 100 + i, 20 - i, 1.0), size_t(1 + i)) << i;
        EXPECT_NEAR(v.autopilot->sent.back().fixLongitude, kLon0 + (100 + i) * kLonMetre, 1e-12);
    }
    EXPECT_EQ(v.recorder.reports.size(), 2u) << "the 10 m rule still holds for guidance";
    EXPECT_DOUBLE_EQ(v.autopilot->sent.back().crossTrackNauticalMiles, 0.004) << "8 m off now";
    // Stopped: the same place every second.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(fixAt(1000, 112, 8, 0.0), size_t(14 + i));
    EXPECT_DOUBLE_EQ(v.autopilot->sent.back().speedOverGroundKnots, 0.0);

    // How often, for fixes coming at these intervals (ms): the receiver's
    // RMC, GGA and GLL of one fix give one send; 10 Hz gives one a second; a
    // second's fixes a little early or late give one each.
    struct Case {
        const char* what;
        std::vector<int64_t> intervals;
        size_t sends;
    } cases[] = {
        {"one fix in three sentences", {1000, 0, 0, 1000, 5, 5, 1000, 0, 0}, 3},
        {"10 Hz, 30 fixes", std::vector<int64_t>(30, 100), 4},
        {"1 Hz, early and late", {1000, 960, 1040, 950, 1050, 990}, 6},
        {"twice a second", {500, 500, 500, 500, 500, 500}, 3},
    };
    for (const Case& c : cases) {
        const size_t before = v.autopilot->sent.size();
        for (int64_t interval : c.intervals) fixAt(interval, 112, 8, 0.0);
        EXPECT_EQ(v.autopilot->sent.size() - before, c.sends) << c.what;
        v.now += 5000;
    }
}

// The speed that guidance hands the autopilot is the receiver's: 1.15 knots
// read from RMC goes out in RMC as 1.15, not 1.14 by way of metres per
// second.
TEST(RouteAssist, TheAutopilotHearsTheSpeedOverGroundAsReceived) {
    const AutopilotOutputOptions options;
    const UtcParts now{19, 12, 2026, 10, 30, 5};
    for (double knots : {1.15, 0.57, 8.7, 4.35}) {
        SCOPED_TRACE(knots);
        Voyage v(threeLegs());
        v.tracker.processFix(kLon0 + 100 * kLonMetre, kLat0 + 20 * kLatMetre, knotsToMetresPerSecond(knots), false,
                             90.0);
        ASSERT_EQ(v.autopilot->sent.size(), 1u);
        EXPECT_EQ(v.autopilot->sent.back().speedOverGroundKnots, knots);
        const auto out = steeringSentences(v.autopilot->sent.back(), options, now);
        ASSERT_GE(out.size(), 2u);
        const auto rmc = std::get<nmea0183::Rmc>(nmea0183::parse(out[1]).body);
        ASSERT_TRUE(rmc.speedKnots);
        EXPECT_EQ(*rmc.speedKnots, knots) << out[1];
    }
}

TEST(RouteAssist, SteeringPacerKeepsOneASecond) {
    SteeringPacer pacer;
    struct Step {
        int64_t at;
        bool due;
    } steps[] = {{0, true},     {500, false},  {899, false}, {900, true},  {1000, false}, {1899, false},
                 {1900, true},  {2899, false}, {2900, true}, {9000, true}, {9899, false}, {9900, true},
                 {10050, false}};
    for (const Step& s : steps) EXPECT_EQ(pacer.due(s.at), s.due) << s.at;
}

// "Goto WayPoint" starts with the boat exactly on the route's first point:
// that fix is on the route, leading to the waypoint over the whole leg.
TEST(RouteAssist, AFixExactlyOnTheStartIsOnTheRoute) {
    installRouteEdgeIndex();
    auto route = makeRouteAugmentedWithAssistance();
    route->editableRoute().appendPointWithName(kLon0, kLat0, QStringLiteral("Start"));
    route->editableRoute().appendPointWithName(kLon0 + 800 * kLonMetre, kLat0, QStringLiteral("Buoy"));
    route->buildEdgeIndex();
    route->computeAssistDistances();
    route->buildWaypointIdentifiers();
    Voyage v(route);
    ASSERT_EQ(v.fix(0, 0), 1u);
    EXPECT_EQ(v.last().kind, "forward");
    EXPECT_EQ(v.last().poi, 1);
    EXPECT_NEAR(v.last().toGo, 800 * kEastMetre, 1);
    EXPECT_NEAR(v.last().bearing, 90, 0.5);
    EXPECT_EQ(v.tracker.state(), AssistState::OnRoute);
}

// Magnetic bearings stay in [0, 360): a leg of 355 true with a westerly
// declination of 12 degrees reads 7 magnetic (it read 367).
TEST(RouteAssist, MagneticBearingWrapsPastNorth) {
    installRouteEdgeIndex();
    auto route = makeRouteAugmentedWithAssistance();
    const double east = -1000.0 * std::tan(5.0 * M_PI / 180.0);
    route->editableRoute().appendPointWithName(kLon0, kLat0, QStringLiteral("A"));
    route->editableRoute().appendPointWithName(kLon0 + east * kLonMetre, kLat0 + 1000 * kLatMetre, QStringLiteral("B"));
    route->buildEdgeIndex();
    route->computeAssistDistances();
    route->buildWaypointIdentifiers();
    for (const double declination : {-12.0, 12.0}) {
        Voyage v(route);
        RouteAssistEnvironment env = v.environment();
        env.declinationDegrees = [declination](double, double) { return declination; };
        RouteAssistTracker tracker(route, env, v.recorder);
        tracker.processFix(kLon0 + 0.1 * east * kLonMetre, kLat0 + 100 * kLatMetre, 3.0, false, 355.0);
        ASSERT_FALSE(v.recorder.reports.empty());
        const double trueBearing = 355.0;
        double expected = std::fmod(trueBearing - declination + 360.0, 360.0);
        EXPECT_NEAR(v.last().bearing, expected, 0.3) << declination;
        EXPECT_GE(v.last().bearing, 0.0);
        EXPECT_LT(v.last().bearing, 360.0);
    }
}

// The application's guidance turns a bearing magnetic only where the model
// steers: past the model's validity, and where the horizontal field is too
// weak for a compass (by the north magnetic pole), the bearing stays true
// and the listener hears that it is true. Without a model (no coefficient
// file, or one that does not read) the bearing is true too, and heard true:
// never marked magnetic.
TEST(RouteAssist, TheApplicationsBearingIsMagneticOnlyWhereTheModelSteers) {
    test::TempStorage storage;
    ASSERT_TRUE(storage.prepared);
    AppOptions& options = AppOptions::instance();
    const bool shownBefore = options.showMagneticBearing();
    options.setShowMagneticBearing(true);
    const QString installed = options.wmmCoefficientsPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(installed).path()));
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(QOV_WMM_COF), installed));
    const auto reference = weather::createGeomagneticField(QOV_WMM_COF, "");
    const std::time_t y2027 = 1798761600; // 2027-01-01 00:00 UTC
    const std::time_t y2038 = 2145916800; // 2038-01-01 00:00 UTC, past the model
    enum CoefficientFile { Good, Damaged, Missing };
    const struct {
        const char* what;
        double lat, lon;
        std::time_t now;
        CoefficientFile file;
        bool magnetic; // the bearing turned by the declination there
    } cases[] = {
        {"Gulf of Alaska", 58, -145, y2027, Good, true},
        {"north magnetic pole, weak field", 86, 140, y2027, Good, false},
        {"Gulf of Alaska, expired model", 58, -145, y2038, Good, false},
        {"Gulf of Alaska, a clock never set (1970)", 58, -145, 0, Good, false},
        {"Gulf of Alaska, a file that does not read", 58, -145, y2027, Damaged, false},
        {"Gulf of Alaska, no model", 58, -145, y2027, Missing, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        weather::setGeomagneticClock([now = c.now] { return now; });
        if (c.file == Damaged) {
            QFile file(installed);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("    2025.0            WMM-2025     11/13/2024\nnot a coefficient line\n");
        } else if (c.file == Missing) {
            ASSERT_TRUE(QFile::remove(installed));
        }
        installRouteEdgeIndex();
        auto route = makeRouteAugmentedWithAssistance();
        const double lonMetre = wgs84test::eastDegrees(c.lat, 1.0), latMetre = wgs84test::northDegrees(c.lat, 1.0);
        route->editableRoute().appendPointWithName(c.lon, c.lat, QStringLiteral("A"));
        route->editableRoute().appendPointWithName(c.lon + 600 * lonMetre, c.lat + 600 * latMetre, QStringLiteral("B"));
        route->buildEdgeIndex();
        route->computeAssistDistances();
        route->buildWaypointIdentifiers();
        Recorder recorder;
        RouteAssistEnvironment env = routeAssistEnvironmentFromSettings();
        env.hasAutopilot = false;
        RouteAssistTracker tracker(route, env, recorder);
        const double lon = c.lon + 60 * lonMetre, lat = c.lat + 60 * latMetre;
        tracker.processFix(lon, lat, 3.0, false, 45.0);
        ASSERT_EQ(recorder.reports.size(), 1u);
        ASSERT_EQ(recorder.magnetic.size(), 1u);
        EXPECT_EQ(recorder.reports[0].kind, "forward");
        const double trueBearing =
            geodesy::bearingDegrees(lat, lon, c.lat + 600 * latMetre, c.lon + 600 * lonMetre);
        const double declination = c.magnetic ? reference->declinationNow(lat, lon, 0) : 0.0;
        if (c.magnetic) {
            EXPECT_GT(std::fabs(declination), 5.0); // so that true and magnetic differ
        }
        EXPECT_EQ(recorder.magnetic[0], c.magnetic);
        EXPECT_NEAR(recorder.reports[0].bearing, std::fmod(trueBearing - declination + 360.0, 360.0), 0.01);
    }
    weather::setGeomagneticClock({});
    options.setShowMagneticBearing(shownBefore);
}

TEST(RouteAssist, FirstPickTakesTheSmallestEdgeOnceInTheWorkersLife) {
    // Out and back over the same water: edges 0 and 1 overlap (1 slightly
    // nearer the fix); the first choice takes edge 0, a choice after a loss
    // the nearest.
    installRouteEdgeIndex();
    auto route = makeRouteAugmentedWithAssistance();
    route->editableRoute().appendPointWithName(kLon0, kLat0, "A");
    route->editableRoute().appendPointWithName(kLon0 + 500 * kLonMetre, kLat0, "B");
    route->editableRoute().appendPointWithName(kLon0, kLat0 + 4 * kLatMetre, "C");
    route->buildEdgeIndex();
    route->computeAssistDistances();
    Voyage v(route);
    ASSERT_EQ(v.fix(250, 3), 1u);
    EXPECT_EQ(v.last().edge, 0);
    v.tracker.processFix(NAN, NAN, NAN, true, NAN);
    ASSERT_EQ(v.fix(250, 3), 1u);
    EXPECT_EQ(v.last().edge, 1);
}

TEST(RouteAssist, WhileAcquiringShortMovesStillCount) {
    Voyage v(threeLegs());
    EXPECT_EQ(v.fix(-300, 300), 0u); // far away: a miss, still acquiring
    EXPECT_EQ(v.tracker.state(), AssistState::Acquiring);
    EXPECT_EQ(v.fix(100, 0), 1u);
    EXPECT_EQ(v.fix(108, 0), 0u); // on the route now: 8 m is ignored
}

TEST(RouteAssist, MailboxKeepsTheWaitingFixAndDropsTheNewOne) {
    RouteAssistEnvironment env;
    env.idleSleepMilliseconds = 10;
    RouteAssist worker(threeLegs(), env);
    EXPECT_TRUE(worker.postFix(kLon0, kLat0, 1, false, 0));
    EXPECT_FALSE(worker.postFix(kLon0 + 0.001, kLat0, 1, false, 0));
    EXPECT_TRUE(worker.postFix(NAN, NAN, NAN, true, NAN)); // a loss always gets through
}

// The worker on a thread of its own: reports arrive as queued signals; a
// route without an assist point after the vessel's edge ends assistance with
// the reason instead of taking the application down.
// A report made again stands for the same fix: the same leg, distance and
// time, its bearing worked out anew in the reference the declination source
// gives now. Nothing is reported again where no forward or backward report
// stands.
TEST(RouteAssist, AReportMadeAgainTakesTheBearingReferenceOfNow) {
    bool magnetic = false;
    struct Case {
        const char* what;
        std::function<void(Voyage&)> before;
        const char* again; // the kind reported again, or nothing
    } cases[] = {
        {"forward", [](Voyage& v) { v.fix(100, 5); }, "forward"},
        {"backward",
         [](Voyage& v) {
             for (const double x : {600, 560, 520, 480, 440, 400}) v.fix(x, 0);
         },
         "backward"},
        {"acquiring", [](Voyage&) {}, nullptr},
        {"off the route",
         [](Voyage& v) {
             v.fix(100, 0);
             for (int i = 1; i <= 3; ++i) v.fix(100 * i, 500);
         },
         nullptr},
        {"after a lost fix",
         [](Voyage& v) {
             v.fix(100, 0);
             v.tracker.processFix(NAN, NAN, NAN, true, NAN);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        magnetic = false;
        Voyage v(threeLegs(), [&magnetic](double, double) { return magnetic ? 10.0 : NAN; });
        c.before(v);
        const size_t reports = v.recorder.reports.size();
        const Report standing = reports ? v.last() : Report{};
        magnetic = true;
        v.tracker.reportAgain();
        if (!c.again) {
            EXPECT_EQ(v.recorder.reports.size(), reports);
            continue;
        }
        ASSERT_EQ(v.recorder.reports.size(), reports + 1);
        ASSERT_EQ(standing.kind, c.again);
        const Report& again = v.last();
        EXPECT_EQ(again.kind, c.again);
        EXPECT_EQ(again.edge, standing.edge);
        EXPECT_EQ(again.poi, standing.poi);
        EXPECT_DOUBLE_EQ(again.toGo, standing.toGo);
        EXPECT_EQ(again.timeToEnd, standing.timeToEnd);
        EXPECT_NEAR(again.bearing, std::fmod(standing.bearing - 10.0 + 360.0, 360.0), 1e-9);
        ASSERT_FALSE(v.recorder.magnetic.empty());
        EXPECT_TRUE(v.recorder.magnetic.back());
    }
}

TEST(RouteAssist, WorkerThreadReportsAndEndsAssistanceOnABrokenRoute) {
    int argc = 1;
    char name[] = "route_assist_test";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);
    for (const bool broken : {false, true}) {
        RouteAssistEnvironment env;
        env.idleSleepMilliseconds = 10;
        auto* worker = new RouteAssist(threeLegs(!broken), env);
        auto* thread = new QThread;
        worker->moveToThread(thread);
        QObject::connect(thread, &QThread::started, worker, &RouteAssist::doWork);
        QObject::connect(worker, &RouteAssist::finished, thread, &QThread::quit, Qt::DirectConnection);
        int forward = 0;
        QString failure;
        QObject::connect(worker, &RouteAssist::goingForwardUpdate, &app, [&] { ++forward; });
        QObject::connect(worker, &RouteAssist::assistanceFailed, &app, [&](const QString& m) { failure = m; });
        thread->start();
        worker->postFix(kLon0 + 100 * kLonMetre, kLat0, 2, false, 90);
        qovtest::waitFor([&] { return forward > 0 || !failure.isEmpty(); }, 5000);
        worker->requestStop();
        ASSERT_TRUE(thread->wait(5000));
        QCoreApplication::processEvents();
        if (broken) {
            EXPECT_EQ(forward, 0);
            EXPECT_EQ(failure, QStringLiteral("Every source vertex index must a next assist point."));
        } else {
            EXPECT_EQ(forward, 1);
            EXPECT_TRUE(failure.isEmpty());
        }
        delete worker;
        delete thread;
    }
    setRouteEdgeIndexFactory(nullptr);
}

} // namespace

namespace {

// Three 4 km legs, each after the first turning right by
// `turn` degrees, the middle waypoint at (lat, lon).
struct TurnRoute {
    std::vector<qov::geodesy::Position> points;
    std::vector<double> bearings; // of each leg at its start
};

// The first leg's bearing that keeps all three legs 20 degrees or more off
// north, east, south and west: the edge index looks for legs in a box of
// 50 m around the boat, and the box of a leg along a meridian or a parallel
// is too thin to hold a boat 100 m off it.
double diagonalFirstBearing(double turn) {
    auto offCardinal = [](double b) { return std::fabs(std::remainder(b, 90.0)); };
    double best = 45, bestMargin = -1;
    for (double b = 0; b < 90; b += 1) {
        const double margin = std::min({offCardinal(b), offCardinal(b + turn), offCardinal(b + 2 * turn)});
        if (margin > bestMargin) {
            bestMargin = margin;
            best = b;
        }
    }
    return best;
}

TurnRoute turningRoute(double lat, double lon, double turn) {
    TurnRoute r;
    const double legMetres = 4000;
    const double first = diagonalFirstBearing(turn);
    // The first leg ends at the given place.
    const qov::geodesy::Position p0 = qov::geodesy::destination(lat, lon, first + 180.0, legMetres);
    r.points.push_back(p0);
    r.points.push_back({lat, lon});
    for (int k = 1; k <= 2; ++k) {
        const qov::geodesy::Position& a = r.points.back();
        r.points.push_back(qov::geodesy::destination(a.latitude, a.longitude, first + k * turn, legMetres));
    }
    for (size_t k = 0; k + 1 < r.points.size(); ++k)
        r.bearings.push_back(qov::geodesy::bearingDegrees(r.points[k].latitude, r.points[k].longitude,
                                                          r.points[k + 1].latitude, r.points[k + 1].longitude));
    return r;
}

// `offset` metres to starboard of leg k, `along` metres from its start.
qov::geodesy::Position besideLeg(const TurnRoute& r, size_t k, double along, double offset) {
    const qov::geodesy::Position& a = r.points[k];
    const qov::geodesy::Position on = qov::geodesy::destination(a.latitude, a.longitude, r.bearings[k], along);
    const qov::geodesy::Position& b = r.points[k + 1];
    const double heading = qov::geodesy::bearingDegrees(on.latitude, on.longitude, b.latitude, b.longitude);
    return qov::geodesy::destination(on.latitude, on.longitude, heading + 90.0, offset);
}

} // namespace

// A boat on the line, or 100 m to starboard (inside the turns), at 12 m/s
// with a fix every second: guidance steers to each waypoint until it is
// reached, then to the next, forward at every fix, and the autopilot hears
// one sentence group at every fix, through sharp turns, at 10 degrees east
// and across the 180th meridian.
TEST(RouteAssist, SteersThroughSharpTurnsAtEveryFix) {
    constexpr double kPiHere = 3.14159265358979323846;
    for (const double turn : {120.0, 138.0, 170.0}) {
        for (const double offset : {0.0, 100.0}) {
            for (const double lon : {10.0, 180.0}) {
                SCOPED_TRACE(testing::Message() << "turn " << turn << ", offset " << offset << ", at " << lon);
                const TurnRoute shape = turningRoute(-17.5, lon, turn);
                installRouteEdgeIndex();
                auto route = makeRouteAugmentedWithAssistance();
                for (size_t i = 0; i < shape.points.size(); ++i)
                    route->editableRoute().appendPointWithName(qov::geodesy::normalLongitude(shape.points[i].longitude),
                                                               shape.points[i].latitude, QStringLiteral("P%1").arg(i));
                route->buildEdgeIndex();
                route->computeAssistDistances();
                route->buildWaypointIdentifiers();
                Voyage v(route);
                // Where the boat's track turns: where the parallels of the
                // two legs at its offset meet.
                const double cut = offset * std::tan(turn / 2 * kPiHere / 180);
                struct Run {
                    size_t leg;
                    double from, to;
                };
                const std::vector<Run> runs{{0, 150, 4000 - cut}, {1, cut, 4000 - cut}, {2, cut, 2400}};
                std::vector<std::string> destinations;
                int fixes = 0, unreported = 0;
                // 12 m between fixes all along the boat's track, round the
                // corners too.
                double carried = 0;
                for (const Run& run : runs) {
                    double along = run.from + carried;
                    for (; along <= run.to; along += 12) {
                        const qov::geodesy::Position p = besideLeg(shape, run.leg, along, offset);
                        v.now += 1000;
                        const size_t reports = v.recorder.reports.size(), sent = v.autopilot->sent.size();
                        v.tracker.processFix(qov::geodesy::normalLongitude(p.longitude), p.latitude, 12.0, false,
                                             shape.bearings[run.leg]);
                        ++fixes;
                        // A report at every fix but one that moved under the 10 m
                        // guidance follows (round a sharp corner), and each forward.
                        ASSERT_LE(v.recorder.reports.size(), reports + 1);
                        if (v.recorder.reports.size() == reports) ++unreported;
                        else
                            ASSERT_EQ(v.recorder.reports.back().kind, "forward")
                                << "leg " << run.leg << " at " << along;
                        ASSERT_EQ(v.autopilot->sent.size(), sent + 1) << "leg " << run.leg << " at " << along;
                        const AutopilotSteering& s = v.autopilot->sent.back();
                        if (destinations.empty() || destinations.back() != s.destinationIdentifier)
                            destinations.push_back(s.destinationIdentifier);
                        // Steered along the leg the boat is on: the distance
                        // off it is the boat's offset.
                        EXPECT_LT(s.crossTrackNauticalMiles * 1852.0, offset + 40.0)
                            << "leg " << run.leg << " at " << along;
                    }
                    carried = along - run.to;
                }
                EXPECT_GT(fixes, 400);
                EXPECT_LE(unreported, 4);
                EXPECT_EQ(destinations, (std::vector<std::string>{"P1", "P2", "P3"}));
            }
        }
    }
}
