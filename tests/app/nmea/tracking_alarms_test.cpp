#include "app/nmea/nmea_alarms.hpp"
#include "app/nmea/nmea_settings.hpp"
#include "tests/app/nmea/nmea_options_scope.hpp"
#include "app/nmea/nmea_tracking.hpp"
#include "app/core/monotonic_clock.hpp"

#include "tests/app/nmea/nmea_io_test_support.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>

using namespace nmea;

namespace {

AisMsgSharedPtr positionReport(int32_t mmsi, ais::DecodeStatus status = ais::DecodeStatus::Ok) {
    auto m = std::make_shared<ais::AisMsg>();
    m->messageType = 1;
    m->mmsi = mmsi;
    m->status = status;
    ais::PositionReport r;
    r.position.longitude = 4.5;
    r.position.latitude = 52.1;
    m->body = r;
    return m;
}

AisMsgSharedPtr staticReport(int32_t mmsi, const std::string& name) {
    auto m = std::make_shared<ais::AisMsg>();
    m->messageType = 5;
    m->mmsi = mmsi;
    ais::StaticVoyageData d;
    d.name = name;
    d.callsign = "PD1234";
    m->body = d;
    return m;
}

struct Listener : NmeaInstrumentsUIListener {
    std::vector<std::string> events;
    // What a target update adds to its event, when set.
    std::function<std::string()> note;
    void onConnectionError(bool seen, QString m) override {
        events.push_back(std::string("error ") + (seen ? "seen " : "unseen ") + m.toStdString());
    }
    void onTargetUpdated(const std::string& mmsi, AisMsgSharedPtr, int64_t t, bool aged) override {
        events.push_back("update " + mmsi + " " + std::to_string(t) + (aged ? " aged" : "") + (note ? note() : ""));
    }
    void onTargetRemoved(const std::string& mmsi) override { events.push_back("removed " + mmsi); }
    void onInstrumentsData(InstrumentsDataSharedPtr d) override {
        std::string e = "instruments depth " + (std::isnan(d->depth) ? std::string("--") : std::to_string(std::lround(d->depth)));
        if (d->staleKinds) e += " stale " + std::to_string(d->staleKinds);
        events.push_back(e);
        if (!soundProblems.empty()) ++dataAfterSoundProblem;
    }
    void onAlarmSoundProblem(QString line) override { soundProblems.push_back(line); }
    std::vector<QString> soundProblems;
    int dataAfterSoundProblem = 0;
};

struct FakePlayer : AlarmPlayer {
    explicit FakePlayer(std::map<std::string, int>* plays, std::string name) : plays_(plays), name_(std::move(name)) {}
    void play() override { ++(*plays_)[name_]; }
    std::map<std::string, int>* plays_;
    std::string name_;
};

class TrackingFixture : public ::testing::Test {
protected:
    void SetUp() override {
        nmeatest::app();
        tracker = std::make_unique<NmeaTrackingManager>([this] { return now; }, nullptr);
        tracker->setDiagnosticSink(nullptr);
        tracker->setInstrumentsListener(&listener);
    }
    void TearDown() override {
        tracker.reset();
    }
    // A tracker whose alarm sounds are made in `assets` (holding `files`)
    // and counted in `plays` by their names.
    void trackerWithSounds(QTemporaryDir& assets, std::map<std::string, int>& plays,
                           std::initializer_list<const char*> files = {"styles/minimum_depth_breached.mp3",
                                                                       "styles/tingsound.mp3"}) {
        ASSERT_TRUE(assets.isValid());
        QDir(assets.path()).mkpath("styles");
        for (const char* f : files) {
            QFile file(assets.filePath(f));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        settings.setAssetsFolder(assets.path());
        tracker = std::make_unique<NmeaTrackingManager>([this] { return now; }, [&plays](const QString& file) {
            return std::make_unique<FakePlayer>(&plays, QFileInfo(file).baseName().toStdString());
        });
        tracker->setDiagnosticSink(nullptr);
        tracker->setInstrumentsListener(&listener);
    }
    nmeatest::NmeaOptionsScope settings;
    int64_t now = 1'000'000'000;
    Listener listener;
    std::unique_ptr<NmeaTrackingManager> tracker;
};

const int64_t kMinute = 60'000;

} // namespace

TEST_F(TrackingFixture, TargetsAppearOnlyFromDecodedPositionReports) {
    tracker->onConnectionStatus(0); // the replay to the new listener: nothing yet
    listener.events.clear();
    tracker->onAisMessage(staticReport(244000001, "ALPHA"));
    EXPECT_EQ(tracker->staticInfoCount(), 1u);
    EXPECT_EQ(tracker->targetCount(), 0u);
    EXPECT_FALSE(tracker->getStaticDataAboutMmsi("244000001"));
    tracker->onAisMessage(positionReport(244000002, ais::DecodeStatus::TooShort));
    EXPECT_TRUE(listener.events.empty());
    // The own transponder's reports (VDO) make no target, and its static
    // data names none.
    for (AisMsgSharedPtr report : {staticReport(244000009, "OWN"), positionReport(244000009)}) {
        auto own = std::make_shared<ais::AisMsg>(*report);
        own->own = true;
        tracker->onAisMessage(own);
    }
    EXPECT_TRUE(listener.events.empty());
    EXPECT_EQ(tracker->staticInfoCount(), 1u);
    EXPECT_EQ(tracker->targetCount(), 0u);

    tracker->onAisMessage(positionReport(244000001));
    ASSERT_EQ(listener.events.size(), 1u);
    EXPECT_EQ(listener.events[0], "update 244000001 1000000000");
    auto details = tracker->getStaticDataAboutMmsi("244000001");
    ASSERT_TRUE(details);
    bool named = false;
    for (const auto& [k, v] : *details) named = named || v.find("ALPHA") != std::string::npos;
    EXPECT_TRUE(named);
    EXPECT_TRUE(tracker->dataSeen());

    // "Not available" positions are stored like any other.
    auto na = std::make_shared<ais::AisMsg>(*positionReport(-5));
    na->body = ais::PositionReport{};
    tracker->onAisMessage(na);
    EXPECT_EQ(listener.events.back(), "update -5 1000000000");
}

// A receiver beside the transponder hears the own vessel's transmissions
// (VDM): once the transponder has said its MMSI (VDO) that is no target,
// and a target shown before is taken off; other ships stay.
TEST_F(TrackingFixture, TheOwnVesselHeardByAnotherReceiverIsNoTarget) {
    tracker->onConnectionStatus(0);
    listener.events.clear();
    auto own = [](AisMsgSharedPtr report) {
        auto m = std::make_shared<ais::AisMsg>(*report);
        m->own = true;
        return AisMsgSharedPtr(m);
    };
    tracker->onAisMessage(positionReport(244000009)); // heard before the transponder spoke
    tracker->onAisMessage(positionReport(244000001));
    tracker->onAisMessage(own(positionReport(244000009)));
    tracker->onAisMessage(positionReport(244000009));
    tracker->onAisMessage(staticReport(244000009, "OWN"));
    tracker->onAisMessage(own(positionReport(244000009))); // said again: nothing more
    tracker->onAisMessage(positionReport(244000001));
    const std::vector<std::string> expected = {"update 244000009 1000000000", "update 244000001 1000000000",
                                               "removed 244000009", "update 244000001 1000000000"};
    EXPECT_EQ(listener.events, expected);
    EXPECT_EQ(tracker->targetCount(), 1u);
    EXPECT_FALSE(tracker->getStaticDataAboutMmsi("244000009"));
}

TEST_F(TrackingFixture, SilentTargetsAgeAndComeBack) {
    tracker->onConnectionStatus(0); // replay of nothing; the first sweep
    const int64_t t0 = now;
    tracker->onAisMessage(positionReport(1));
    now += kMinute;
    tracker->onAisMessage(positionReport(2));
    listener.events.clear();
    now = t0 + 5 * kMinute - 1000; // target 1 heard 4:59 ago
    tracker->onConnectionStatus(0); // a sweep: nothing old enough
    EXPECT_TRUE(listener.events.empty());
    now += 1000; // exactly 5 minutes: a sweep a second after the last one tells it
    tracker->onAisMessage(positionReport(2));
    EXPECT_EQ(listener.events, (std::vector<std::string>{"update 2 " + std::to_string(now),
                                                         "update 1 " + std::to_string(t0) + " aged"}));
    listener.events.clear();
    // Told once: later sweeps leave the grey target alone, and target 2
    // follows at its own five minutes.
    const int64_t heard2 = now;
    for (int i = 0; i < 3; ++i) {
        now += 150'000;
        tracker->onConnectionStatus(0);
    }
    EXPECT_EQ(listener.events, (std::vector<std::string>{"update 2 " + std::to_string(heard2) + " aged"}));

    // A fresh report: not aged, new receive time.
    listener.events.clear();
    tracker->onAisMessage(positionReport(1));
    EXPECT_EQ(listener.events[0], "update 1 " + std::to_string(now));

    // The lost period is read at every use. The setter refuses a value that
    // is no positive number, and so does the options file's reader: the
    // period stays as it was.
    qov::AppOptions& options = nmeatest::NmeaOptionsScope::options();
    options.setAisTargetLostMinutes(2.0);
    for (double refused : {std::nan(""), -3.0, 0.0, HUGE_VAL}) {
        options.setAisTargetLostMinutes(refused);
        EXPECT_EQ(options.aisTargetLostMinutes(), 2.0);
    }
    options.applyOptionsText(QStringLiteral("<options al=\"-3\" />"));
    EXPECT_EQ(aisTargetLostMinutes(), 2.0);
    options.applyOptionsText(QStringLiteral("<options al=\"nan\" />"));
    EXPECT_EQ(aisTargetLostMinutes(), 2.0);
    options.applyOptionsText(QStringLiteral("<options al=\"7\" />"));
    EXPECT_EQ(aisTargetLostMinutes(), 7.0);
}

TEST_F(TrackingFixture, CapsHoldUnderAFloodAndTheStalestGoesFirst) {
    // A target that keeps reporting is never the one dropped.
    const int32_t keeper = 999999999;
    const int32_t flood = int32_t(NmeaTrackingManager::kMaxStaticInfos) + 1000;
    tracker->setDiagnosticSink({});
    tracker->onAisMessage(positionReport(keeper));
    for (int32_t mmsi = 1; mmsi <= flood; ++mmsi) {
        now += 10;
        tracker->onAisMessage(positionReport(mmsi));
        tracker->onAisMessage(staticReport(mmsi, "V"));
        if (mmsi % 100 == 0) tracker->onAisMessage(positionReport(keeper));
        ASSERT_LE(tracker->targetCount(), NmeaTrackingManager::kMaxTargets);
        ASSERT_LE(tracker->staticInfoCount(), NmeaTrackingManager::kMaxStaticInfos);
    }
    EXPECT_EQ(tracker->targetCount(), NmeaTrackingManager::kMaxTargets);
    EXPECT_EQ(tracker->staticInfoCount(), NmeaTrackingManager::kMaxStaticInfos);
    EXPECT_TRUE(tracker->getStaticDataAboutMmsi(std::to_string(keeper)));
    EXPECT_TRUE(tracker->getStaticDataAboutMmsi(std::to_string(flood)));
    EXPECT_FALSE(tracker->getStaticDataAboutMmsi("1"));
    // Exactly one removal per new MMSI past the cap, oldest first.
    int removals = 0;
    std::string firstRemoved;
    for (const auto& e : listener.events)
        if (e.rfind("removed ", 0) == 0) {
            if (!removals) firstRemoved = e;
            ++removals;
        }
    EXPECT_EQ(removals, int(flood + 1 - NmeaTrackingManager::kMaxTargets));
    EXPECT_EQ(firstRemoved, "removed 1");
}

// A busy feed changes the store sizes with nearly every new MMSI; the log
// hears them at most once a minute, the first at once and the last one by
// the sweep after the feed went quiet.
TEST_F(TrackingFixture, StoreSizesAreLoggedAtMostOnceAMinute) {
    std::vector<std::string> lines;
    tracker->setDiagnosticSink([&lines](const std::string& l) { lines.push_back(l); });
    tracker->start();
    struct Step {
        const char* what;
        int64_t advanceMs;
        int32_t firstMmsi, count; // new targets, each with its static data
        bool sweep;
        std::vector<std::string> said;
    };
    const Step steps[] = {
        {"the first size at once", 0, 1, 1, false, {"AIS MAP SIZE =1 STATIC SIZE=0"}},
        {"a flood inside the minute waits", 1000, 2, 3000, true, {}},
        {"a sweep inside the minute says nothing", 58'000, 0, 0, true, {}},
        {"the sweep once the minute is up says the last sizes", 1000, 0, 0, true,
         {"AIS MAP SIZE =3001 STATIC SIZE=3000"}},
        {"nothing new, nothing said", 120'000, 0, 0, true, {}},
        {"a change after a quiet minute is said at once", 0, 5000, 1, false, {"AIS MAP SIZE =3002 STATIC SIZE=3000"}},
        {"reports of known targets change no size", 60'000, 1, 100, true, {}},
    };
    for (const Step& step : steps) {
        lines.clear();
        now += step.advanceMs;
        for (int32_t mmsi = step.firstMmsi; mmsi < step.firstMmsi + step.count; ++mmsi) {
            tracker->onAisMessage(positionReport(mmsi));
            if (mmsi > 1 && mmsi < 5000) tracker->onAisMessage(staticReport(mmsi, "V"));
        }
        if (step.sweep) tracker->sweep();
        EXPECT_EQ(lines, step.said) << step.what;
    }
    // A new start tells its first size at once.
    tracker->stop();
    tracker->start();
    lines.clear();
    tracker->onAisMessage(positionReport(7));
    EXPECT_EQ(lines, std::vector<std::string>{"AIS MAP SIZE =1 STATIC SIZE=0"});
    tracker->stop();
}

TEST_F(TrackingFixture, FiveThousandTargetsReportingAreAllKept) {
    // A busy port: every target reports each round, none is ever dropped.
    tracker->setDiagnosticSink({});
    ASSERT_GE(NmeaTrackingManager::kMaxTargets, 5000u);
    for (int round = 0; round < 3; ++round) {
        now += 1000;
        for (int32_t mmsi = 1; mmsi <= 5000; ++mmsi) tracker->onAisMessage(positionReport(mmsi));
    }
    EXPECT_EQ(tracker->targetCount(), 5000u);
    for (const auto& e : listener.events) ASSERT_NE(e.rfind("removed ", 0), 0u) << e;
}

TEST_F(TrackingFixture, ReplayToANewListenerOnTheNextStatusReport) {
    tracker->onAisMessage(positionReport(1));
    now += 5 * kMinute; // 1 is now lost
    tracker->onAisMessage(positionReport(2));
    auto depth = std::make_shared<InstrumentsData>();
    depth->depth = 12;
    depth->sentenceKinds = KindDepth;
    tracker->onInstrumentsData(depth);

    Listener late;
    tracker->setInstrumentsListener(&late);
    EXPECT_TRUE(late.events.empty()); // not at once
    tracker->onConnectionStatus(0);
    std::vector<std::string> expected = {"instruments depth 12", "update 1 1000000000 aged",
                                         "update 2 " + std::to_string(now)};
    EXPECT_EQ(late.events, expected);
    tracker->onConnectionStatus(0);
    EXPECT_EQ(late.events.size(), 3u);
}

TEST_F(TrackingFixture, StopAndStartForgetEverything) {
    tracker->start(); // no AIS connection: the listener hears it
    ASSERT_FALSE(listener.events.empty());
    EXPECT_EQ(listener.events.back(),
              "error unseen AIS/NMEA provider has not been setup. Please set it in settings.");
    tracker->onAisMessage(positionReport(1));
    tracker->enableAlarms(MinDepthAlarm);
    tracker->stop();
    EXPECT_FALSE(tracker->isRunning());
    EXPECT_EQ(tracker->targetCount(), 0u);
    EXPECT_FALSE(tracker->areAlarmsEnabled(MinDepthAlarm));
    tracker->start();
    EXPECT_FALSE(tracker->dataSeen());
    EXPECT_EQ(tracker->staticInfoCount(), 0u);
    EXPECT_TRUE(std::isnan(tracker->getWindDirection()));
    tracker->stop();
}

namespace {
InstrumentsDataSharedPtr reading(int kinds, double depth, double wind) {
    auto d = std::make_shared<InstrumentsData>();
    d->sentenceKinds = kinds;
    d->depth = depth;
    d->windSpeed = wind;
    return d;
}
} // namespace

TEST_F(TrackingFixture, AlarmsSoundAtTheThresholdsAndNotOtherwise) {
    QTemporaryDir assets;
    ASSERT_TRUE(assets.isValid());
    QDir(assets.path()).mkpath("styles");
    for (const char* f : {"styles/minimum_depth_breached.mp3", "styles/maximum_depth_breached.mp3",
                          "styles/minimum_wind_speed_breached.mp3", "styles/maximum_wind_speed_breached.mp3",
                          "styles/tingsound.mp3"}) {
        QFile file(assets.filePath(f));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    settings.setAssetsFolder(assets.path());
    std::map<std::string, int> plays;
    tracker = std::make_unique<NmeaTrackingManager>([this] { return now; }, [&](const QString& file) {
        return std::make_unique<FakePlayer>(&plays, QFileInfo(file).baseName().toStdString());
    });
    tracker->setDiagnosticSink(nullptr);

    EXPECT_FALSE(tracker->isValueInAlarm(1, 1.0)); // no watcher yet
    tracker->enableAlarms(MinDepthAlarm | MaxDepthAlarm);
    EXPECT_FALSE(tracker->isValueInAlarm(1, 1.0));
    struct Case {
        const char* name;
        InstrumentsDataSharedPtr record;
        const char* sounds; // the message sound played, or ""
    };
    const Case cases[] = {
        {"depth at the minimum", reading(KindDepth, 5.0, NAN), "minimum_depth_breached"},
        {"depth at the maximum", reading(KindDepth, 2000.0, NAN), "maximum_depth_breached"},
        {"depth in range", reading(KindDepth, 30.0, NAN), ""},
        {"NaN depth", reading(KindDepth, NAN, NAN), ""},
        {"wind while only depth alarms are on", reading(KindWind, NAN, 50.0), ""},
        {"depth record is never tested for wind", reading(KindDepth | KindWind, 30.0, 50.0), ""},
    };
    for (const Case& c : cases) {
        plays.clear();
        tracker->onInstrumentsData(c.record);
        std::map<std::string, int> expected;
        if (*c.sounds) expected = {{c.sounds, 1}, {"tingsound", 1}};
        EXPECT_EQ(plays, expected) << c.name;
    }
    EXPECT_TRUE(tracker->isValueInAlarm(1, 5.0));
    EXPECT_FALSE(tracker->isValueInAlarm(1, 5.1));
    EXPECT_FALSE(tracker->isValueInAlarm(2, 100.0)); // wind alarms are off

    // A minimum at or above the maximum: only the minimum sounds.
    nmeatest::NmeaOptionsScope::options().setNmeaAlarmThreshold(MinDepthAlarm, 3000);
    plays.clear();
    tracker->onInstrumentsData(reading(KindDepth, 2500, NAN));
    EXPECT_EQ(plays, (std::map<std::string, int>{{"minimum_depth_breached", 1}, {"tingsound", 1}}));

    // Cleared: nothing sounds, nothing is in alarm.
    tracker->disableAlarms(nmeaAlarmKindBits(0));
    plays.clear();
    tracker->onInstrumentsData(reading(KindDepth, 1.0, NAN));
    EXPECT_TRUE(plays.empty());
    EXPECT_FALSE(tracker->isValueInAlarm(1, 1.0));

    tracker->enableAlarms(MaxWindSpeedAlarm);
    tracker->onInstrumentsData(reading(KindWind, NAN, 21.0109));
    EXPECT_EQ(plays, (std::map<std::string, int>{{"maximum_wind_speed_breached", 1}, {"tingsound", 1}}));
    EXPECT_EQ(nmeaAlarmKindName(1), "Wind Speed");
    EXPECT_EQ(nmeaAlarmKindBits(5), 0);
}

TEST_F(TrackingFixture, MissingSoundFileStillRaisesTheAlarmAndLogsOnce) {
    settings.setAssetsFolder(QStringLiteral("/nonexistent-assets"));
    int players = 0;
    NmeaAlarmWatcher watcher([&](const QString&) {
        ++players;
        return std::unique_ptr<AlarmPlayer>();
    });
    std::vector<std::string> log;
    watcher.setDiagnosticSink([&](const std::string& l) { log.push_back(l); });
    std::vector<int> raised;
    watcher.alarmRaised = [&](int bit) { raised.push_back(bit); };
    watcher.onInstrumentsData(nullptr, MinDepthAlarm, reading(KindDepth, 1.0, NAN));
    watcher.onInstrumentsData(nullptr, MinDepthAlarm, reading(KindDepth, 1.0, NAN));
    EXPECT_EQ(raised, (std::vector<int>{1, 1}));
    EXPECT_EQ(players, 0);
    ASSERT_EQ(log.size(), 2u); // the message sound and the tone, once each
    EXPECT_EQ(log[0], "Alarm sound file missing: /nonexistent-assets/styles/minimum_depth_breached.mp3");
    EXPECT_EQ(log[1], "Alarm sound file missing: /nonexistent-assets/styles/tingsound.mp3");
    EXPECT_TRUE(isValueInAlarm(MinDepthAlarm, KindDepth, 1.0));
}

namespace {
// A tone whose player fails when the test says so, as a media back end
// reports its error after play.
struct FailingTone : AlarmPlayer {
    struct State {
        int plays = 0;
        std::optional<qov::AlarmSoundTrouble> trouble;
        std::function<void()> changed;
    };
    explicit FailingTone(State* state) : state_(state) {}
    void play() override { ++state_->plays; }
    std::optional<qov::AlarmSoundTrouble> trouble() const override { return state_->trouble; }
    void setOnTrouble(std::function<void()> changed) override { state_->changed = std::move(changed); }
    State* state_;
};
} // namespace

TEST_F(TrackingFixture, ATonesPlayerErrorIsToldOnceAndTheAlarmGoesOn) {
    QTemporaryDir assets;
    ASSERT_TRUE(assets.isValid());
    QDir(assets.path()).mkpath("styles");
    for (const char* f : {"styles/minimum_depth_breached.mp3", "styles/tingsound.mp3"}) {
        QFile file(assets.filePath(f));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    settings.setAssetsFolder(assets.path());
    FailingTone::State tone;
    NmeaAlarmWatcher watcher([&](const QString& file) -> std::unique_ptr<AlarmPlayer> {
        if (QFileInfo(file).baseName() == QLatin1String("tingsound")) return std::make_unique<FailingTone>(&tone);
        return std::unique_ptr<AlarmPlayer>();
    });
    std::vector<std::string> log;
    watcher.setDiagnosticSink([&](const std::string& l) { log.push_back(l); });
    std::vector<QString> told;
    watcher.soundProblemChanged = [&](const QString& line) { told.push_back(line); };
    int raised = 0;
    watcher.alarmRaised = [&](int) { ++raised; };

    watcher.onInstrumentsData(nullptr, MinDepthAlarm, reading(KindDepth, 1.0, NAN));
    EXPECT_EQ(tone.plays, 1);
    EXPECT_TRUE(told.empty());
    EXPECT_TRUE(watcher.soundProblemLine().isEmpty());
    ASSERT_TRUE(tone.changed);

    // The back end fails after play.
    tone.trouble = qov::playerErrorTrouble(assets.filePath("styles/tingsound.mp3"), QStringLiteral("Could not open audio device"));
    tone.changed();
    const QString line = QStringLiteral("The alarm sound cannot play: Could not open audio device.");
    EXPECT_EQ(told, std::vector<QString>{line});
    EXPECT_EQ(watcher.soundProblemLine(), line);
    // Every retry finds the same failure: told and logged once.
    for (int i = 0; i < 3; ++i) {
        watcher.onInstrumentsData(nullptr, MinDepthAlarm, reading(KindDepth, 1.0, NAN));
        watcher.soundNoDataAlarm();
    }
    tone.changed();
    EXPECT_EQ(tone.plays, 7);
    EXPECT_EQ(raised, 4);
    EXPECT_EQ(told.size(), 1u);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Could not open audio device"), std::string::npos) << log[0];
}

// The tone failed; the assets move (another tone file): the new file gets a
// player of its own, and the line about the old one goes once it plays.
TEST_F(TrackingFixture, AnotherToneFileGetsItsOwnPlayerAndTheOldFailureGoes) {
    QTemporaryDir first, second;
    for (QTemporaryDir* assets : {&first, &second}) {
        ASSERT_TRUE(assets->isValid());
        QDir(assets->path()).mkpath("styles");
        QFile file(assets->filePath("styles/tingsound.mp3"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    settings.setAssetsFolder(first.path());
    std::map<QString, FailingTone::State> tones; // by file
    NmeaAlarmWatcher watcher([&](const QString& file) -> std::unique_ptr<AlarmPlayer> {
        return std::make_unique<FailingTone>(&tones[file]);
    });
    watcher.setDiagnosticSink([](const std::string&) {});
    std::vector<QString> told;
    watcher.soundProblemChanged = [&](const QString& line) { told.push_back(line); };

    const QString firstTone = QDir::toNativeSeparators(first.filePath("styles/tingsound.mp3"));
    const QString secondTone = QDir::toNativeSeparators(second.filePath("styles/tingsound.mp3"));
    watcher.soundNoDataAlarm();
    ASSERT_EQ(tones.count(firstTone), 1u);
    tones[firstTone].trouble = qov::playerErrorTrouble(firstTone, QStringLiteral("Could not determine type of stream."));
    tones[firstTone].changed();
    const QString line = QStringLiteral("The alarm sound cannot play: Could not determine type of stream.");
    EXPECT_EQ(told, std::vector<QString>{line});

    settings.setAssetsFolder(second.path());
    watcher.soundNoDataAlarm();
    ASSERT_EQ(tones.count(secondTone), 1u);
    EXPECT_EQ(tones[secondTone].plays, 1);
    EXPECT_EQ(tones[firstTone].plays, 1);
    EXPECT_EQ(told, (std::vector<QString>{line, QString()}));
    EXPECT_TRUE(watcher.soundProblemLine().isEmpty());
    // The new file fails too: said again.
    tones[secondTone].trouble = qov::playerErrorTrouble(secondTone, QStringLiteral("Could not determine type of stream."));
    tones[secondTone].changed();
    EXPECT_EQ(told, (std::vector<QString>{line, QString(), line}));
}

// The tone file missing: the listener hears why before the alarm's data (so
// the read-outs show both at once), once, and again after a new listener.
TEST_F(TrackingFixture, AMissingToneFileIsToldToTheListenerBeforeTheAlarm) {
    QTemporaryDir assets;
    std::map<std::string, int> plays;
    trackerWithSounds(assets, plays, {"styles/minimum_depth_breached.mp3"});
    tracker->enableAlarms(MinDepthAlarm);
    std::vector<std::string> log;
    tracker->onInstrumentsData(reading(KindDepth, 1.0, NAN)); // makes the watcher; its sink is set next
    tracker->alarmWatcher()->setDiagnosticSink([&](const std::string& l) { log.push_back(l); });
    const QString line = QStringLiteral("The alarm sound cannot play: the tone file tingsound.mp3 is missing.");
    ASSERT_EQ(listener.soundProblems, std::vector<QString>{line});
    EXPECT_EQ(listener.dataAfterSoundProblem, 1);
    EXPECT_EQ(plays, (std::map<std::string, int>{{"minimum_depth_breached", 1}}));
    EXPECT_TRUE(tracker->isValueInAlarm(1, 1.0));

    tracker->onInstrumentsData(reading(KindDepth, 1.0, NAN));
    now += NmeaTrackingManager::kInstrumentStaleMs + 1;
    tracker->sweep(); // the no-data tone
    EXPECT_EQ(listener.soundProblems.size(), 1u);
    EXPECT_TRUE(log.empty()); // said once already, when the watcher was made

    Listener next;
    tracker->setInstrumentsListener(&next);
    tracker->onConnectionStatus(0);
    EXPECT_EQ(next.soundProblems, std::vector<QString>{line});
}

// The target details follow the settings' position and distance formats once
// the tracking manager exists.
TEST_F(TrackingFixture, TargetDetailsUseTheSettingsFormats) {
    qov::AppOptions& options = nmeatest::NmeaOptionsScope::options();
    const auto env = aisutils::detailsEnvironment();
    struct Case {
        int coordinates, distanceUnit;
        const char* latitude;
        const char* distance;
    } cases[] = {
        {0, 2, "-45.512500", "0.08 nmi"},
        {1, 0, "45\u00b030'45.000\"S", "0.15 km"},
        {2, 1, "45\u00b030.750'S", "0.09 mi"},
    };
    for (const Case& c : cases) {
        options.setCoordinateType(c.coordinates);
        options.setDistanceUnit(c.distanceUnit);
        EXPECT_EQ(c.latitude, env->formatLatitude(-45.5125));
        EXPECT_EQ(c.distance, env->formatDistanceShort(150.0));
    }
    options.setCoordinateType(0);
    options.setDistanceUnit(2);
}

// Receive times, lost targets and stale instruments are durations: without a
// clock of its own the service, and the details' "Report Age", measure on
// the monotonic clock, so setting the computer's clock forward does not
// grey every target and blank every instrument at once, nor setting it back
// keep a silent target fresh and hold off "no data" for as long. Each read
// falls between two reads of the monotonic clock, which a wall clock never
// does.
TEST(TrackingClock, WithoutAClockOfItsOwnTheServiceMeasuresOnTheMonotonicClock) {
    nmeatest::app();
    NmeaTrackingManager service(nullptr, nullptr);
    service.setDiagnosticSink(nullptr);
    const struct {
        const char* what;
        std::function<int64_t()> read;
    } cases[] = {
        {"the service's sweep", [&service] {
             service.sweep();
             return service.lastSweepMs();
         }},
        {"the details of the application", aisutils::detailsEnvironment()->nowMs},
        {"the default details", aisutils::defaultDetailsEnvironment()->nowMs},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.read) << c.what;
        const int64_t before = qov::monotonicNowMs();
        const int64_t read = c.read();
        const int64_t after = qov::monotonicNowMs();
        EXPECT_LE(before, read) << c.what;
        EXPECT_LE(read, after) << c.what;
    }
}

// A sweep of the service's timer runs whenever the last sweep ran: one that a
// status report ran a moment before a target's lost time must not make the
// timer skip (the target would turn grey up to a whole interval late).
TEST_F(TrackingFixture, TheTimersSweepRunsRightAfterAReportsSweep) {
    nmeatest::NmeaOptionsScope::options().setAisTargetLostMinutes(0.1); // 6 s
    tracker->start(); // no AIS connection: said to the listener; the timer runs
    const int64_t t0 = now;
    tracker->onAisMessage(positionReport(7));
    now = t0 + 6000 - 1;
    tracker->onConnectionStatus(0); // a sweep: not lost yet
    EXPECT_EQ(tracker->lastSweepMs(), now);
    listener.events.clear();
    // While a sweep tells its targets, the last sweep is still the one before.
    listener.note = [&] { return " sweep before " + std::to_string(tracker->lastSweepMs() - t0); };
    now = t0 + 6000; // lost now; the clock stands still from here
    const std::string aged = "update 7 " + std::to_string(t0) + " aged sweep before 5999";
    ASSERT_TRUE(nmeatest::waitUntil([&] { return !listener.events.empty(); }, 5000)) << "never told";
    EXPECT_EQ(listener.events, std::vector<std::string>{aged});
    EXPECT_EQ(tracker->lastSweepMs(), now);
    listener.note = nullptr;
    tracker->stop();
}

// Instruments that stop sending go stale after ten seconds: the current
// values lose them, the listener hears it, and a kind's fresh data brings it
// back.
TEST_F(TrackingFixture, SilentInstrumentsGoStale) {
    auto depth = std::make_shared<InstrumentsData>();
    depth->depth = 12;
    depth->sentenceKinds = KindDepth;
    auto wind = std::make_shared<InstrumentsData>();
    wind->windSpeed = 8;
    wind->windReference = WindRelative;
    wind->windDirection = 40;
    wind->sentenceKinds = KindWind;
    const int64_t t0 = now;
    tracker->onInstrumentsData(depth);
    now = t0 + 4000;
    tracker->onInstrumentsData(wind);
    listener.events.clear();

    struct Step {
        int64_t at;
        int staleKinds;   // of the current values afterwards
        bool told;
    };
    const Step steps[] = {
        {t0 + NmeaTrackingManager::kInstrumentStaleMs - 1, 0, false},
        {t0 + NmeaTrackingManager::kInstrumentStaleMs, KindDepth, true},    // depth silent 10 s
        {t0 + NmeaTrackingManager::kInstrumentStaleMs + 3000, KindDepth, false},
        {t0 + 4000 + NmeaTrackingManager::kInstrumentStaleMs, KindDepth | KindWind, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at - t0);
        listener.events.clear();
        now = s.at;
        tracker->sweep();
        ASSERT_TRUE(tracker->instrumentsData());
        EXPECT_EQ(tracker->instrumentsData()->staleKinds, s.staleKinds);
        EXPECT_EQ(listener.events.size(), s.told ? 1u : 0u);
    }
    const InstrumentsData& held = *tracker->instrumentsData();
    EXPECT_TRUE(std::isnan(held.depth));
    EXPECT_TRUE(std::isnan(held.windSpeed));
    EXPECT_EQ(held.windReference, WindNone);
    EXPECT_EQ(listener.events.back(), "instruments depth -- stale 3");

    // Depth again: fresh, and wind still stale.
    listener.events.clear();
    tracker->onInstrumentsData(depth);
    EXPECT_EQ(listener.events, std::vector<std::string>{"instruments depth 12 stale 2"});
}

// An armed depth alarm whose sounder sends nothing says so and sounds the
// tone at every sweep until depth comes again or the alarm is switched off.
TEST_F(TrackingFixture, AnArmedAlarmWithoutDataSaysNoData) {
    QTemporaryDir assets;
    std::map<std::string, int> plays;
    trackerWithSounds(assets, plays);

    const int64_t heard = now;
    tracker->onInstrumentsData(reading(KindDepth, 30.0, NAN));
    const int64_t armed = heard + 2000;
    now = armed;
    tracker->enableAlarms(MinDepthAlarm | MaxDepthAlarm);
    tracker->sweep();
    EXPECT_FALSE(tracker->hasNoDataAlarm(KindDepth));
    // Ten seconds after the last depth the read-out goes stale; the alarm,
    // armed later, waits its own ten seconds.
    now = heard + NmeaTrackingManager::kInstrumentStaleMs;
    tracker->sweep();
    EXPECT_FALSE(tracker->hasNoDataAlarm(KindDepth));
    EXPECT_TRUE(plays.empty());

    // Then: no depth data, told once, the tone at every sweep; the wind
    // alarm (off) has nothing to say.
    listener.events.clear();
    now = armed + NmeaTrackingManager::kInstrumentStaleMs;
    tracker->sweep();
    EXPECT_TRUE(tracker->hasNoDataAlarm(KindDepth));
    EXPECT_FALSE(tracker->hasNoDataAlarm(KindWind));
    EXPECT_EQ(listener.events, std::vector<std::string>{"instruments depth -- stale 1"});
    EXPECT_EQ(plays, (std::map<std::string, int>{{"tingsound", 1}}));
    now += 500;
    tracker->sweep();
    EXPECT_EQ(plays["tingsound"], 2);
    EXPECT_EQ(listener.events.size(), 1u);

    // Depth again: the no-data alarm ends, the tone stops coming.
    tracker->onInstrumentsData(reading(KindDepth, 30.0, NAN));
    EXPECT_FALSE(tracker->hasNoDataAlarm(KindDepth));
    now += 500;
    tracker->sweep();
    EXPECT_EQ(plays["tingsound"], 2);

    // Silent again, then switched off: nothing more to say or sound.
    now += NmeaTrackingManager::kInstrumentStaleMs;
    tracker->sweep();
    EXPECT_TRUE(tracker->hasNoDataAlarm(KindDepth));
    tracker->disableAlarms(nmeaAlarmKindBits(0));
    EXPECT_FALSE(tracker->hasNoDataAlarm(KindDepth));
    plays.clear();
    now += 500;
    tracker->sweep();
    EXPECT_TRUE(plays.empty());

    // A dead sounder from the start: armed without any depth, the alarm
    // speaks ten seconds after it was armed.
    tracker->stop();
    tracker->start();
    tracker->enableAlarms(MinDepthAlarm);
    now += NmeaTrackingManager::kInstrumentStaleMs - 1;
    tracker->sweep();
    EXPECT_FALSE(tracker->hasNoDataAlarm(KindDepth));
    now += 1;
    tracker->sweep();
    EXPECT_TRUE(tracker->hasNoDataAlarm(KindDepth));
    tracker->stop();
}

// A sounder that loses the bottom sends its depth sentence with the depth
// empty: the held depth goes at once ("--"), an armed depth alarm says "no
// depth data" at once and keeps saying it at the sweeps until a depth comes,
// without waiting the stale time.
TEST_F(TrackingFixture, AnEmptyDepthIsNoDepthAtOnce) {
    QTemporaryDir assets;
    std::map<std::string, int> plays;
    trackerWithSounds(assets, plays);
    tracker->start();

    struct Case {
        const char* sentence;
        bool armed;
    };
    for (const Case& c : {Case{"$SDDPT,,0.5", false}, Case{"$SDDBT,,f,,M,,F", false}, Case{"$SDDPT,,0.5", true},
                          Case{"$SDDBT,,f,,M,,F", true}}) {
        SCOPED_TRACE(std::string(c.sentence) + (c.armed ? " armed" : ""));
        tracker->disableAlarms(MinDepthAlarm | MaxDepthAlarm);
        if (c.armed) tracker->enableAlarms(MinDepthAlarm);
        plays.clear();
        now += 1000;
        tracker->onInstrumentsData(reading(KindDepth, 30.0, NAN));
        ASSERT_EQ(tracker->instrumentsData()->depth, 30.0);
        listener.events.clear();
        const int tones = plays["tingsound"];
        now += 1000;
        RawInstrumentsData decoder;
        ASSERT_TRUE(decoder.addSentence(nmea0183::withChecksum(c.sentence)));
        tracker->onInstrumentsData(decoder.toInstrumentsData());
        EXPECT_TRUE(std::isnan(tracker->instrumentsData()->depth));
        EXPECT_EQ(listener.events, std::vector<std::string>{"instruments depth -- stale 1"});
        EXPECT_EQ(tracker->hasNoDataAlarm(KindDepth), c.armed);
        EXPECT_EQ(plays["tingsound"], tones + (c.armed ? 1 : 0));
        now += 500;
        tracker->sweep();
        EXPECT_EQ(tracker->hasNoDataAlarm(KindDepth), c.armed);
        EXPECT_EQ(plays["tingsound"], tones + (c.armed ? 2 : 0));
        // The bottom again: depth, and no more no-data alarm.
        tracker->onInstrumentsData(reading(KindDepth, 29.0, NAN));
        EXPECT_FALSE(tracker->hasNoDataAlarm(KindDepth));
        now += 500;
        tracker->sweep();
        EXPECT_FALSE(tracker->hasNoDataAlarm(KindDepth));
    }
    tracker->stop();
}
