// The anchor watch: the circle's edge, the first fix as anchor, the
// listener, moving the anchor, a changed radius, and the alarm when fixes
// stop arriving.

#include "app/guidance/anchor_watch.hpp"

#include "app/core/monotonic_clock.hpp"
#include "app/guidance/route_assist.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "tests/app/core/wgs84_degrees.hpp"
#include "tests/app/guidance/geodesic_oracle.hpp"

#include <cmath>
#include <functional>
#include <vector>

namespace {

using namespace qov;

// Metres of meridian per degree at the equator, on the ellipsoid.
const double kMetresPerDegree = wgs84test::metresPerDegreeNorth(0.0);

struct Sound : AnchorAlarmSound {
    int plays = 0, stops = 0;
    bool playing = false;
    void play() override {
        ++plays;
        playing = true;
    }
    void stop() override {
        ++stops;
        playing = false;
    }
};

struct Listener : AnchorWatcherListener {
    std::vector<std::pair<double, double>> told;
    std::vector<QString> alarms; // "" for off
    std::vector<QString> soundProblems;
    void onAnchorPositionSet(double lon, double lat) override { told.emplace_back(lon, lat); }
    void onAnchorAlarm(bool on, const QString& message) override { alarms.push_back(on ? message : QString()); }
    void onAnchorAlarmSoundProblem(const QString& line) override { soundProblems.push_back(line); }
};

// A sound that cannot play: its problem is found at play, or later when
// the test says the player failed.
struct FailingSound : AnchorAlarmSound {
    int plays = 0;
    QString atPlay; // the line play finds, if any
    QString line;
    std::function<void()> changed;
    void play() override {
        ++plays;
        if (!atPlay.isEmpty() && line != atPlay) fail(atPlay);
    }
    void stop() override {}
    QString problemLine() const override { return line; }
    void setOnProblemChanged(std::function<void()> c) override { changed = std::move(c); }
    void fail(const QString& text) {
        line = text;
        if (changed) changed();
    }
};

struct Watch {
    double radius = 50;
    int64_t now = 1000;
    Sound* sound = nullptr;
    std::unique_ptr<AnchorWatcher> watcher;
    Watch(double lon, double lat) {
        AnchorWatchEnvironment env;
        env.radiusMetres = [this] { return radius; };
        env.nowMilliseconds = [this] { return now; };
        auto s = std::make_unique<Sound>();
        sound = s.get();
        env.sound = std::move(s);
        env.fixTimeoutMilliseconds = 30000;
        watcher = std::make_unique<AnchorWatcher>(lon, lat, std::move(env));
    }
    // A fix `metres` north of (10, 0), the anchor of most cases.
    void northOf(double metres) { watcher->onLocation(10, metres / kMetresPerDegree, NAN, NAN); }
};

TEST(AnchorWatch, AlarmAtTheRadiusAndARadiusChangeAppliesAtTheNextFix) {
    Watch w(10, 0);
    struct Case {
        double metres;
        bool alarm;
    } cases[] = {{10, false}, {49.9, false}, {50.0, true}, {80, true}, {20, false}};
    for (const auto& c : cases) {
        w.northOf(c.metres);
        EXPECT_EQ(w.watcher->alarmOn(), c.alarm) << c.metres;
        EXPECT_EQ(w.sound->playing, c.alarm) << c.metres;
    }
    w.radius = 15;
    w.northOf(20);
    EXPECT_TRUE(w.watcher->alarmOn());
    w.radius = 100;
    w.northOf(80);
    EXPECT_FALSE(w.watcher->alarmOn());
}

// The circle's edge where longitudes jump or crowd: an anchor on either
// side of the 180th meridian and near the pole, the boat drifting across
// the meridian or over the pole. Inside at 49.9 m, alarm at 50.1 m.
TEST(AnchorWatch, TheRadiusHoldsAcrossTheDateLineAndNearThePole) {
    struct Case {
        const char* what;
        double lon, lat, bearing;
    } cases[] = {
        {"east of 180, drifting east across it", 179.9999, 10, 90},
        {"west of 180, drifting west across it", -179.9999, -17, 270},
        {"on 180 itself, written -180", -180.0, 60, 45},
        {"89.9 N, drifting north", 20, 89.9, 0},
        {"89.9 N, drifting east", 20, 89.9, 90},
        {"20 m from the pole, drifting over it", 179.999, 89.99982, 0},
    };
    for (const Case& c : cases) {
        for (const double metres : {49.9, 50.1}) {
            Watch w(c.lon, c.lat);
            const geodesicoracle::Position p = geodesicoracle::destination(c.lat, c.lon, c.bearing, metres);
            w.watcher->onLocation(p.longitude, p.latitude, NAN, NAN);
            EXPECT_EQ(w.watcher->alarmOn(), metres > 50) << c.what << ", " << metres << " m";
        }
    }
}

TEST(AnchorWatch, FirstFixBecomesTheAnchorAndTheListenerIsTold) {
    Watch w(NAN, NAN);
    double lon = 0, lat = 0;
    EXPECT_FALSE(w.watcher->anchorPosition(lon, lat));
    Listener early;
    w.watcher->setListener(&early);
    EXPECT_TRUE(early.told.empty());
    w.northOf(500); // becomes the anchor, silently
    EXPECT_FALSE(w.watcher->alarmOn());
    ASSERT_TRUE(w.watcher->anchorPosition(lon, lat));
    EXPECT_DOUBLE_EQ(lat, 500 / kMetresPerDegree);
    ASSERT_EQ(early.told.size(), 1u);

    Listener late;
    w.watcher->setListener(&late); // told at once
    ASSERT_EQ(late.told.size(), 1u);
    EXPECT_DOUBLE_EQ(late.told[0].first, 10);

    // Moving the anchor: silent again, listener told.
    w.northOf(0);
    EXPECT_TRUE(w.watcher->alarmOn());
    w.watcher->setAnchorPosition(10, 0);
    EXPECT_FALSE(w.watcher->alarmOn());
    EXPECT_FALSE(w.sound->playing);
    EXPECT_EQ(late.told.size(), 2u);
    w.watcher->setListener(nullptr);
}

TEST(AnchorWatch, NoFixForTheTimeOutRaisesTheAlarmUntilAFixReturns) {
    Watch w(10, 0);
    w.northOf(5);
    w.now += 29000;
    w.watcher->checkFixAge();
    EXPECT_FALSE(w.watcher->alarmOn());
    // Connection errors and a lost fix say nothing by themselves...
    w.watcher->onError(true, QStringLiteral("read error"));
    w.watcher->onLocation(NAN, NAN, NAN, NAN);
    EXPECT_FALSE(w.watcher->alarmOn());
    // ...but the time-out does.
    w.now += 2000;
    w.watcher->checkFixAge();
    EXPECT_TRUE(w.watcher->fixLost());
    EXPECT_TRUE(w.watcher->alarmOn());
    EXPECT_TRUE(w.sound->playing);
    w.watcher->checkFixAge(); // keeps sounding
    EXPECT_TRUE(w.watcher->alarmOn());
    w.northOf(5); // a fix inside the circle: quiet again
    EXPECT_FALSE(w.watcher->fixLost());
    EXPECT_FALSE(w.watcher->alarmOn());
    EXPECT_FALSE(w.sound->playing);

    // A watch that never gets a fix sounds after the time-out too.
    Watch silent(NAN, NAN);
    silent.now += 30000;
    silent.watcher->checkFixAge();
    EXPECT_TRUE(silent.watcher->alarmOn());
}

// The fix time-out and the steering pace are durations: the application's
// environments measure them on the monotonic clock, so setting the computer's
// clock back (from the GPS, the network, by hand) neither holds off the "no
// position fix" alarm nor stops the autopilot's steering for as long, and
// setting it forward raises no false alarm. Each clock read falls between
// two reads of the monotonic clock, which a wall clock never does.
TEST(AnchorWatch, ApplicationClocksForDurationsAreMonotonic) {
    int argc = 1;
    char name[] = "route_assist_test";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);
    const struct {
        const char* what;
        std::function<int64_t()> clock;
    } cases[] = {{"anchor watch", anchorWatchEnvironmentFromSettings().nowMilliseconds},
                 {"route assistance", routeAssistEnvironmentFromSettings().nowMilliseconds}};
    for (const auto& c : cases) {
        ASSERT_TRUE(c.clock) << c.what;
        const int64_t before = monotonicNowMs();
        const int64_t read = c.clock();
        const int64_t after = monotonicNowMs();
        EXPECT_LE(before, read) << c.what;
        EXPECT_LE(read, after) << c.what;
    }
}

// Each alarm is told once to the listener and sounds until acknowledged; an
// acknowledged alarm stays on but silent while the boat stays out; a lost
// fix (the track manager's status) is a new alarm that sounds again; back
// inside, everything ends.
TEST(AnchorWatch, AlarmsAreToldOnceAndSoundUntilAcknowledged) {
    Watch w(10, 0);
    Listener listener;
    w.watcher->setListener(&listener);
    w.watcher->onGpsStatus(false); // no fix yet: nothing lost
    EXPECT_FALSE(w.watcher->alarmOn());
    w.northOf(60);
    w.northOf(61);
    ASSERT_EQ(listener.alarms, (std::vector<QString>{QStringLiteral("Anchor radius breached")}));
    EXPECT_TRUE(w.sound->playing);
    w.watcher->acknowledge();
    EXPECT_TRUE(w.watcher->acknowledged());
    EXPECT_FALSE(w.sound->playing);
    w.northOf(62);
    EXPECT_TRUE(w.watcher->alarmOn());
    EXPECT_FALSE(w.sound->playing) << "an acknowledged alarm stays silent";

    w.watcher->onGpsStatus(false);
    EXPECT_TRUE(w.watcher->fixLost());
    EXPECT_FALSE(w.watcher->acknowledged());
    EXPECT_TRUE(w.sound->playing);
    EXPECT_EQ(listener.alarms.back(), QStringLiteral("Anchor watch has no position fix"));
    w.watcher->onGpsStatus(false); // told once
    EXPECT_EQ(listener.alarms.size(), 2u);

    // A listener attached later learns the running alarm at once.
    Listener late;
    w.watcher->setListener(&late);
    EXPECT_EQ(late.alarms, (std::vector<QString>{QStringLiteral("Anchor watch has no position fix")}));

    w.northOf(5);
    EXPECT_FALSE(w.watcher->alarmOn());
    EXPECT_FALSE(w.sound->playing);
    EXPECT_EQ(late.alarms.back(), QString());
    w.watcher->acknowledge(); // nothing to acknowledge
    EXPECT_FALSE(w.watcher->acknowledged());
    w.watcher->setListener(nullptr);
}

// A sound that cannot play changes nothing about the alarm: raised, told
// and acknowledged as before, and its listener hears why it is silent, found
// at play or reported by the player later, once each, and at once when it
// comes late.
TEST(AnchorWatch, ASoundThatCannotPlayIsToldAndTheAlarmGoesOn) {
    const QString missing = QStringLiteral("The alarm sound cannot play: the tone file anchoralarm.mp3 is missing.");
    const QString error = QStringLiteral("The alarm sound cannot play: Resource not found.");
    for (const bool atPlay : {true, false}) {
        SCOPED_TRACE(atPlay ? "found at play" : "reported later");
        AnchorWatchEnvironment env;
        env.radiusMetres = [] { return 50.0; };
        env.nowMilliseconds = [] { return int64_t(1000); };
        auto owned = std::make_unique<FailingSound>();
        FailingSound* sound = owned.get();
        if (atPlay) sound->atPlay = missing;
        env.sound = std::move(owned);
        AnchorWatcher watcher(10, 0, std::move(env));
        Listener listener;
        watcher.setListener(&listener);
        EXPECT_TRUE(listener.soundProblems.empty());
        watcher.onLocation(10, 60 / kMetresPerDegree, NAN, NAN);
        watcher.onLocation(10, 61 / kMetresPerDegree, NAN, NAN);
        EXPECT_TRUE(watcher.alarmOn());
        EXPECT_EQ(listener.alarms, (std::vector<QString>{QStringLiteral("Anchor radius breached")}));
        EXPECT_EQ(sound->plays, 2);
        if (atPlay) {
            // Told before the alarm, so its panel shows both at once.
            EXPECT_EQ(listener.soundProblems, std::vector<QString>{missing});
        } else {
            EXPECT_TRUE(listener.soundProblems.empty());
            sound->fail(error);
            EXPECT_EQ(listener.soundProblems, std::vector<QString>{error});
        }
        EXPECT_EQ(watcher.soundProblemLine(), atPlay ? missing : error);
        watcher.acknowledge();
        EXPECT_TRUE(watcher.acknowledged());
        EXPECT_TRUE(watcher.alarmOn());
        Listener late;
        watcher.setListener(&late);
        EXPECT_EQ(late.soundProblems, std::vector<QString>{atPlay ? missing : error});
        EXPECT_EQ(late.alarms, (std::vector<QString>{QStringLiteral("Anchor radius breached")}));
        watcher.onLocation(10, 5 / kMetresPerDegree, NAN, NAN);
        EXPECT_FALSE(watcher.alarmOn());
        watcher.setListener(nullptr);
    }
}

// A position source that fails before the watch's first fix (a TCP GPS
// that is down) alarms at once with its error text; the source's repeated
// tries neither tell the alarm again nor sound it again once acknowledged; a
// new error text replaces the old; a fix ends it all. Errors of the kinds
// the track manager passes on, one watch each.
TEST(AnchorWatch, AFailingPositionSourceKeepsItAlarmingWithTheReason) {
    const QString noFix = QStringLiteral("Anchor watch has no position fix");
    const QString tcp = QStringLiteral("ERROR connecting to 127.0.0.1:10110");
    const QString udp = QStringLiteral("UDP Message has not been received for more than 3 minutes.");
    for (const QString& reason : {tcp, udp}) {
        for (const bool anchored : {true, false}) {
            Watch w(anchored ? 10 : NAN, anchored ? 0 : NAN);
            Listener listener;
            w.watcher->setListener(&listener);
            w.watcher->onError(false, reason);
            EXPECT_TRUE(w.watcher->alarmOn()) << reason.toStdString();
            EXPECT_TRUE(w.watcher->fixLost());
            EXPECT_TRUE(w.sound->playing);
            EXPECT_EQ(w.watcher->alarmText(), noFix);
            EXPECT_EQ(w.watcher->alarmReason(), reason);
            ASSERT_EQ(listener.alarms, (std::vector<QString>{noFix + QLatin1Char('\n') + reason}));

            w.watcher->acknowledge();
            for (int i = 0; i < 5; ++i) { // the connection keeps trying
                w.watcher->onError(false, reason);
                w.now += 5000;
                w.watcher->checkFixAge();
            }
            EXPECT_TRUE(w.watcher->alarmOn());
            EXPECT_TRUE(w.watcher->acknowledged());
            EXPECT_FALSE(w.sound->playing) << "acknowledged: silent while it stays";
            EXPECT_EQ(listener.alarms.size(), 1u);
            w.watcher->onError(false, QStringLiteral("ERROR on binding"));
            ASSERT_EQ(listener.alarms.size(), 2u);
            EXPECT_EQ(listener.alarms.back(), noFix + QStringLiteral("\nERROR on binding"));
            EXPECT_FALSE(w.sound->playing);

            // The source comes back: the first fix is the anchor when there
            // was none, and the alarm ends.
            w.northOf(5);
            EXPECT_FALSE(w.watcher->alarmOn());
            EXPECT_TRUE(w.watcher->alarmReason().isEmpty());
            EXPECT_EQ(listener.alarms.back(), QString());
            double lon = 0, lat = 0;
            EXPECT_TRUE(w.watcher->anchorPosition(lon, lat));
            w.watcher->setListener(nullptr);
        }
    }

    // After a fix the lost fix (the track manager's status) alarms, and the
    // error that follows it is the reason shown.
    Watch w(10, 0);
    Listener listener;
    w.watcher->setListener(&listener);
    w.northOf(5);
    w.watcher->onGpsStatus(false);
    w.watcher->onError(true, tcp);
    ASSERT_EQ(listener.alarms.size(), 2u);
    EXPECT_EQ(listener.alarms[0], noFix);
    EXPECT_EQ(listener.alarms[1], noFix + QLatin1Char('\n') + tcp);
    w.watcher->setListener(nullptr);

    // Switched off: silent, and nothing that still arrives sounds it.
    w.watcher->end();
    EXPECT_FALSE(w.watcher->alarmOn());
    EXPECT_FALSE(w.sound->playing);
    w.watcher->onError(false, udp);
    w.watcher->onGpsStatus(false);
    w.now += 60000;
    w.watcher->checkFixAge();
    w.northOf(500);
    EXPECT_FALSE(w.watcher->alarmOn());
    EXPECT_FALSE(w.sound->playing);
}

} // namespace
