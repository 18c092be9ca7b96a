// The route assistance service: the panel's texts for each report, the
// arrival test at the destination, start and stop, and fixes posted to the
// worker.

#include "app/guidance/route_assist.hpp"
#include "app/guidance/route_assistance_service.hpp"

#include "tests/app/core/temp_storage.hpp"

#include <QCoreApplication>

#include "tests/support/wait.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using namespace qov;

struct Followers : LocationFollowerRegistry {
    std::vector<LocationFollowerDelegate*> added, removed;
    void addFollower(LocationFollowerDelegate* f) override { added.push_back(f); }
    bool removeFollower(LocationFollowerDelegate* f) override {
        removed.push_back(f);
        return true;
    }
};

struct Update {
    int poi;
    QString title, detail;
    long long timeToEnd;
};

struct Panel : RouteAssistUIListener {
    std::vector<Update> updates;
    QString crossTrack = QStringLiteral("(never told)");
    void onAssistanceUpdate(int poi, const QString& t, const QString& d, long long tte) override {
        updates.push_back({poi, t, d, tte});
    }
    void onCrossTrack(const QString& text) override { crossTrack = text; }
};

// The application a test's worker threads report to; their end is waited
// for on it.
struct TestApp {
    int argc = 1;
    char name[32] = "route_assistance_service_test";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};
};

// The workers end on their own threads: they are gone before the test's
// application goes.
void expectWorkersGone(const qovtest::WorkerWatch<RouteAssist>& workers) {
    EXPECT_TRUE(workers.waitUntilAllDestroyed());
    qovtest::runPending(2000, qovtest::Deletes::Flush);
}

RouteAugmentedWithAssistanceSharedPtr route() {
    installRouteEdgeIndex();
    auto r = makeRouteAugmentedWithAssistance();
    r->editableRoute().appendPointWithName(-1.0, 50.0, "Start");
    r->editableRoute().appendPointWithName(-0.99, 50.0, "Buoy");
    r->editableRoute().appendPointWithName(-0.99, 50.01, "Harbour");
    r->buildEdgeIndex();
    r->computeAssistDistances();
    return r;
}

// A service in kilometres and metres that has started its worker on the
// route above; on leaving it stops, and its worker is gone.
struct RunningService {
    TestApp app;
    test::TempStorage storage;
    AppOptions options;
    Followers followers;
    Panel panel;
    RouteAssistanceService service{followers, options, [] {
        RouteAssistEnvironment env;
        env.idleSleepMilliseconds = 10;
        return env;
    }};
    qovtest::WorkerWatch<RouteAssist> workers;
    RunningService() {
        options.setDistanceUnit(0);
        service.setRouteAssistanceUI(&panel);
        service.start(route());
    }
    ~RunningService() {
        service.stop();
        expectWorkersGone(workers);
    }
};

TEST(RouteAssistanceService, PanelTextsArrivalAndLifecycle) {
    TestApp app;
    test::TempStorage storage;
    AppOptions options;
    options.setDistanceUnit(0); // kilometres and metres
    Followers followers;
    Panel panel;
    int environments = 0;
    RouteAssistanceService service(followers, options, [&] {
        ++environments;
        RouteAssistEnvironment env;
        env.idleSleepMilliseconds = 10;
        return env;
    });
    service.setRouteAssistanceUI(&panel);
    auto r = route();
    qovtest::WorkerWatch<RouteAssist> workers;
    service.start(r);
    service.start(r); // a second start keeps the first worker
    EXPECT_EQ(environments, 1);
    ASSERT_EQ(followers.added.size(), 1u);
    ASSERT_EQ(panel.updates.size(), 1u);
    EXPECT_EQ(panel.updates[0].title, "Please follow route...");
    EXPECT_EQ(panel.updates[0].poi, -1);
    EXPECT_EQ(panel.updates[0].timeToEnd, -1);

    struct Case {
        const char* report;
        int poi;
        double distance;
        double bearing;
        bool magnetic;
        const char* title;
        const char* detail;
        long long timeToEnd;
        size_t updates;
    } cases[] = {
        {"forward", 1, 250, 90.5, false, "Buoy", "250 metres, 90.5\u00b0 to Buoy", 300, 1},
        {"forward", 1, 10, NAN, false, "Buoy", "10 metres to Buoy", 290, 1}, // not the last waypoint
        {"forward", 2, 500, 0.25, true, "Harbour", "0.50 kilo metres, 0.25\u00b0 M to Harbour", 200, 1},
        {"backward", 2, 600, 0.25, true, "GOING BACKWARDS", "0.60 kilo metres, 0.25\u00b0 to Harbour", 250, 1},
        {"off", -1, 0, 0, false, "OFF ROUTE", "", 250, 1},
        {"lost", -1, 0, 0, false, "GPS SIGNAL LOST", "", 250, 1},
        {"forward", 2, 60.1, NAN, false, "Harbour", "60 metres to Harbour", 30, 1},
        {"forward", 2, 60.0, NAN, false, "Destination Arrived!!", "Arrived at : ", kArrivedTimeToEnd, 2},
    };
    for (const auto& c : cases) {
        options.setShowMagneticBearing(c.magnetic);
        const size_t before = panel.updates.size();
        const std::string report = c.report;
        if (report == "forward") service.goingForwardUpdate(0, 0, c.poi, c.distance, c.timeToEnd, c.bearing);
        if (report == "backward") service.goingBackwardUpdate(0, 0, c.poi, c.distance, c.timeToEnd, c.bearing);
        if (report == "off") service.offRouteUpdate(0, 0);
        if (report == "lost") service.gpsSignalLost();
        ASSERT_EQ(panel.updates.size() - before, c.updates) << c.title;
        const Update& u = panel.updates.back();
        EXPECT_EQ(u.title, QString::fromUtf8(c.title));
        if (c.updates == 2) {
            EXPECT_TRUE(u.detail.startsWith(QString::fromUtf8(c.detail))) << u.detail.toStdString();
            EXPECT_GT(u.detail.size(), QString::fromUtf8(c.detail).size());
            EXPECT_EQ(panel.updates[before].title, "Harbour"); // the ordinary update first
        } else {
            EXPECT_EQ(u.detail.toStdString(), c.detail) << c.title;
        }
        EXPECT_EQ(u.poi, c.poi) << c.title;
        EXPECT_EQ(u.timeToEnd, c.timeToEnd) << c.title;
        EXPECT_EQ(service.title(), u.title);
        EXPECT_EQ(service.timeToEnd(), c.timeToEnd);
        EXPECT_EQ(r->editableRoute().activeWaypointIndex(), c.poi) << c.title;
    }

    service.stop();
    service.stop();
    EXPECT_FALSE(service.running());
    EXPECT_EQ(followers.removed.size(), 1u);
    service.onLocation(-1, 50, 0, 1); // no worker: ignored
    service.onGpsStatus(false);
    EXPECT_EQ(workers.moved(), 1);
    expectWorkersGone(workers);
}

// The cross-track line while on the route, and gone once the fix is lost,
// off the route, going backward and at the destination, where the worker's
// last word from before it heard of the arrival does not bring it back.
TEST(RouteAssistanceService, TheCrossTrackLineGoesWhenItNoLongerHolds) {
    RunningService running;
    RouteAssistanceService& service = running.service;
    Panel& panel = running.panel;
    const QString xte = QStringLiteral("XTE 30 metres, steer L");
    const std::vector<std::pair<const char*, std::function<void()>>> ends = {
        {"lost fix", [&] { service.onGpsStatus(false); }},
        {"worker's loss", [&] { service.gpsSignalLost(); }},
        {"off route", [&] { service.offRouteUpdate(0, 0); }},
        {"backward", [&] { service.goingBackwardUpdate(0, 1, 1, 300, 100, NAN); }},
        {"arrival", [&] { service.goingForwardUpdate(1, 2, 2, 40, 10, NAN); }},
    };
    for (const auto& [what, end] : ends) {
        service.crossTrackUpdate(30.2, 'L');
        service.goingForwardUpdate(0, 1, 1, 300, 100, NAN);
        ASSERT_EQ(panel.crossTrack, xte) << what;
        ASSERT_EQ(service.crossTrackText(), xte) << what;
        end();
        EXPECT_EQ(panel.crossTrack, QString()) << what;
        EXPECT_EQ(service.crossTrackText(), QString()) << what;
    }
    EXPECT_EQ(service.title(), QStringLiteral("Destination Arrived!!"));
    service.crossTrackUpdate(12, 'R');
    EXPECT_EQ(panel.crossTrack, QString()) << "after arrival";
}

// A forward bearing is marked " M" only when the worker turned it magnetic;
// one it left true reads " T" where magnetic bearings are shown, and nothing
// where they are not. Backward details carry no mark either way.
TEST(RouteAssistanceService, TheBannerMarksABearingAsTheWorkerMadeIt) {
    RunningService running;
    RouteAssistanceService& service = running.service;
    AppOptions& options = running.options;
    const struct {
        bool shown, magnetic, backward;
        const char* detail;
    } cases[] = {
        {true, true, false, "0.50 kilo metres, 12.5\u00b0 M to Harbour"},
        {true, false, false, "0.50 kilo metres, 12.5\u00b0 T to Harbour"},
        {false, false, false, "0.50 kilo metres, 12.5\u00b0 to Harbour"},
        {true, false, true, "0.50 kilo metres, 12.5\u00b0 to Harbour"},
    };
    for (const auto& c : cases) {
        options.setShowMagneticBearing(c.shown);
        service.bearingMagneticUpdate(c.magnetic);
        if (c.backward)
            service.goingBackwardUpdate(1, 2, 2, 500, 100, 12.5);
        else
            service.goingForwardUpdate(1, 2, 2, 500, 100, 12.5);
        EXPECT_EQ(service.detail().toStdString(), c.detail) << c.shown << c.magnetic << c.backward;
    }
}

// A new distance unit or bearing reference in the settings: the standing
// texts are written again at once, the distance and the cross-track line in
// the unit now chosen, a bearing marked as it was worked out (true " T",
// magnetic " M") until the worker reports it anew. Nothing is written where
// no report stands.
TEST(RouteAssistanceService, TheStandingTextsFollowANewUnitAndBearingReference) {
    RunningService running;
    RouteAssistanceService& service = running.service;
    AppOptions& options = running.options;
    Panel& panel = running.panel;
    const struct {
        const char* what;
        const char* report; // forward, backward, off or lost
        bool magneticBefore; // the reference the report was made in
        int unitAfter;
        bool magneticAfter;
        const char* title;
        const char* detail;
        const char* crossTrack;
    } cases[] = {
        {"forward, nautical miles", "forward", false, 2, false, "Buoy", "0.26 nautical miles, 12.5\u00b0 to Buoy",
         "XTE 99 feet, steer L"},
        {"forward, miles", "forward", false, 1, false, "Buoy", "0.31 miles, 12.5\u00b0 to Buoy", "XTE 99 feet, steer L"},
        {"true bearing, magnetic chosen", "forward", false, 0, true, "Buoy", "0.50 kilo metres, 12.5\u00b0 T to Buoy",
         "XTE 30 metres, steer L"},
        {"magnetic bearing, true chosen", "forward", true, 0, false, "Buoy", "0.50 kilo metres, 12.5\u00b0 M to Buoy",
         "XTE 30 metres, steer L"},
        {"backward", "backward", false, 2, false, "GOING BACKWARDS", "0.26 nautical miles, 12.5\u00b0 to Buoy", ""},
        {"off the route", "off", false, 2, false, nullptr, nullptr, ""},
        {"lost fix", "lost", false, 2, false, nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        options.setDistanceUnit(0);
        options.setShowMagneticBearing(c.magneticBefore);
        service.crossTrackUpdate(30.2, 'L');
        service.bearingMagneticUpdate(c.magneticBefore);
        const std::string report = c.report;
        if (report == "backward") service.goingBackwardUpdate(0, 1, 1, 500, 100, 12.5);
        else service.goingForwardUpdate(0, 1, 1, 500, 100, 12.5);
        if (report == "off") service.offRouteUpdate(0, 0);
        if (report == "lost") service.gpsSignalLost();
        const size_t before = panel.updates.size();
        options.setDistanceUnit(c.unitAfter);
        options.setShowMagneticBearing(c.magneticAfter);
        service.followSettings();
        EXPECT_EQ(panel.crossTrack.toStdString(), c.crossTrack);
        EXPECT_EQ(service.crossTrackText(), panel.crossTrack);
        if (!c.title) {
            EXPECT_EQ(panel.updates.size(), before);
            continue;
        }
        ASSERT_EQ(panel.updates.size(), before + 1);
        const Update& u = panel.updates.back();
        EXPECT_EQ(u.title.toStdString(), c.title);
        EXPECT_EQ(u.detail.toStdString(), c.detail);
        EXPECT_EQ(u.poi, 1);
        EXPECT_EQ(u.timeToEnd, 100);
        EXPECT_EQ(service.detail(), u.detail);
    }
}

// The worker asked again turns the standing bearing into the reference
// chosen since: its next report reaches the panel magnetic.
TEST(RouteAssistanceService, TheWorkerReportsTheBearingAgainInTheReferenceChosen) {
    TestApp app;
    test::TempStorage storage;
    AppOptions options;
    options.setDistanceUnit(0);
    Followers followers;
    Panel panel;
    RouteAssistanceService service(followers, options, [&options] {
        RouteAssistEnvironment env;
        env.idleSleepMilliseconds = 10;
        env.declinationDegrees = [&options](double, double) { return options.showMagneticBearing() ? 10.0 : NAN; };
        return env;
    });
    service.setRouteAssistanceUI(&panel);
    qovtest::WorkerWatch<RouteAssist> workers;
    service.start(route());
    // On the first leg, going east to the buoy.
    service.onLocation(-0.995, 50.0, 90, 2);
    ASSERT_TRUE(qovtest::waitFor([&] { return service.title() == QStringLiteral("Buoy"); }, 5000));
    // "<distance>, <degrees>° <mark> to Buoy": the degrees.
    const auto degrees = [](const QString& detail) {
        return detail.section(QStringLiteral(", "), 1).section(QChar(0x00B0), 0, 0).toDouble();
    };
    const QString trueDetail = service.detail();
    ASSERT_TRUE(trueDetail.endsWith(QStringLiteral("\u00b0 to Buoy"))) << trueDetail.toStdString();
    EXPECT_NEAR(degrees(trueDetail), 90.0, 0.05);
    options.setShowMagneticBearing(true);
    service.followSettings();
    EXPECT_TRUE(service.detail().endsWith(QStringLiteral("\u00b0 T to Buoy"))) << service.detail().toStdString();
    EXPECT_EQ(degrees(service.detail()), degrees(trueDetail));
    EXPECT_TRUE(qovtest::waitFor([&] { return service.detail().endsWith(QStringLiteral("\u00b0 M to Buoy")); }, 5000))
        << service.detail().toStdString();
    EXPECT_NEAR(degrees(service.detail()), degrees(trueDetail) - 10.0, 0.02);
    EXPECT_EQ(panel.updates.back().detail, service.detail());
    service.stop();
    expectWorkersGone(workers);
}

TEST(RouteAssistanceService, AWorkerThatCannotFollowEndsAssistanceWithItsReason) {
    TestApp app;
    test::TempStorage storage;
    AppOptions options;
    Followers followers;
    Panel panel;
    RouteAssistanceService service(followers, options, [] {
        RouteAssistEnvironment env;
        env.idleSleepMilliseconds = 10;
        return env;
    });
    service.setRouteAssistanceUI(&panel);
    // Only the first point is a waypoint: no assist point after edge 0.
    installRouteEdgeIndex();
    auto r = makeRouteAugmentedWithAssistance();
    r->editableRoute().appendPointWithName(-1.0, 50.0, "Start");
    r->editableRoute().appendPoint(-0.99, 50.0);
    r->buildEdgeIndex();
    qovtest::WorkerWatch<RouteAssist> workers;
    service.start(r);
    service.onLocation(-0.995, 50.0, 90, 2);
    qovtest::waitFor([&] { return !service.running(); }, 5000); // until the failure arrives
    EXPECT_FALSE(service.running());
    EXPECT_EQ(service.title(), "Every source vertex index must a next assist point.");
    EXPECT_EQ(followers.removed.size(), 1u);
    expectWorkersGone(workers);
}

} // namespace
