// The anchor watch: the circle's edge, the first fix as anchor, the
// listener, moving the anchor, a changed radius, and the alarm when fixes
// stop arriving.

#include "app/nmea/anchor_watch.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace qov;

constexpr double kMetresPerDegree = 111195.18;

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
    void onAnchorPositionSet(double lon, double lat) override { told.emplace_back(lon, lat); }
    void onAnchorAlarm(bool on, const QString& message) override { alarms.push_back(on ? message : QString()); }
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

} // namespace
