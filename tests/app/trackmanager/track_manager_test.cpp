// The track manager's live modes, followers and recording, background
// saving, and a recording process killed mid-track.

#include "app/core/qov_exception.hpp"
#include "app/core/streams.hpp"
#include "app/core/file_utils.hpp"
#include "app/core/storage_root.hpp"
#include "app/trackmanager/background_save.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/trackmanager/track_manager.hpp"
#include "tests/support/small_disk.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "tests/support/wait.hpp"

#include <gtest/gtest.h>

#include "tests/app/core/wgs84_degrees.hpp"

#include <cmath>
#include <cstdio>
#include <csignal>
#include <atomic>
#include <limits>
#include <mutex>

using namespace qov;

namespace {

// A position source the test drives by hand.
class FakeLocationManager : public nmea::LocationManager {
public:
    explicit FakeLocationManager(int& alive) : alive(alive) { ++alive; }
    ~FakeLocationManager() override { --alive; }
    void start() override { ++starts; }
    void stop() override {}
    int starts = 0;
    int& alive;
};

struct Follower : LocationFollowerDelegate {
    std::vector<std::string> log;
    std::function<void()> onErrorAction;
    void onLocation(double, double, double heading, double) override {
        log.push_back(std::isnan(heading) ? "location:nan" : "location:" + std::to_string(int(std::lround(heading))));
    }
    void onGpsStatus(bool hasFix) override { log.push_back(hasFix ? "status:1" : "status:0"); }
    void onRecordedTrackChanged() override { log.push_back("changed"); }
    void onError(bool received, QString message) override {
        log.push_back("error:" + std::to_string(received) + ":" + message.toStdString());
        if (onErrorAction) onErrorAction();
    }
};

// Degrees of latitude for a distance north of the 46th parallel, on the
// ellipsoid.
double north(double metres) { return wgs84test::northDegrees(46.0, metres); }

// The sizes of a recorded entry's segments and the times of their points,
// in the order the store reads them.
struct SegmentsRead {
    std::vector<size_t> sizes;
    std::vector<int64_t> times;
};

SegmentsRead segmentsOf(const TrackEntrySharedPtr& entry) {
    SegmentsRead read;
    for (const TrackStoreEntrySharedPtr& segment : FileTrackEntry(entry->path(), entry->name(), 1).segmentEntries()) {
        const TrackSharedPtr track = segment->loadTrack();
        if (!track) continue;
        read.sizes.push_back(track->points.size());
        for (const TrackPoint& p : track->points) read.times.push_back(track->startTime + p.timeOffset);
    }
    return read;
}

class TrackManagerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<FileTrackStore>(dir.path() + "/importdb");
        manager = std::make_unique<TrackManager>(*store, [this](nmea::LocationManagerDelegate*) {
            ++created;
            return std::make_unique<FakeLocationManager>(alive);
        });
    }
    void TearDown() override {
        manager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void fix(double metresNorth, int64_t time = 0) {
        manager->onLocation(-2.0, 46.0 + north(metresNorth), 3.0, 2.5, time);
    }
    void runDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QTemporaryDir dir{storageRoot() + "/t-XXXXXX"};
    std::unique_ptr<FileTrackStore> store;
    std::unique_ptr<TrackManager> manager;
    int created = 0;
    int alive = 0;
};

TEST_F(TrackManagerTest, FollowerRegistry) {
    Follower a, b;
    testing::internal::CaptureStdout();
    manager->addFollower(&a);
    manager->addFollower(&a);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Try to add a follower that already exists.\n");
    manager->addFollower(&b);
    EXPECT_TRUE(manager->removeFollower(&a));
    EXPECT_FALSE(manager->removeFollower(&a));
    EXPECT_TRUE(manager->hasFollower(&b));
}

TEST_F(TrackManagerTest, ThePositionSourceRunsWhileAnyModeIsOn) {
    manager->startFollowing();
    manager->startTracking();
    EXPECT_EQ(created, 1) << "recording reuses the running source";
    EXPECT_FALSE(manager->isOnlyMode(LiveMode::Recording));
    manager->stopTracking();
    runDeletes();
    EXPECT_EQ(alive, 1) << "follow mode keeps it";
    manager->stopFollowing();
    runDeletes();
    EXPECT_EQ(alive, 0) << "the last mode releases it";
    EXPECT_EQ(manager->lastFix(), nullptr);
    EXPECT_EQ(manager->liveSimplifiedTrack(), nullptr);
}

// A mode's number (0 recording, 1 following, 2 route assistance, 3 anchor
// watch) names the same mode as its LiveMode.
TEST_F(TrackManagerTest, AModeByItsNumberIsTheSameLiveMode) {
    EXPECT_TRUE(manager->isOnlyMode(LiveMode::AnchorWatch)) << "no mode on";
    manager->startTracking();
    EXPECT_TRUE(manager->isOn(LiveMode::Recording));
    EXPECT_FALSE(manager->isOn(LiveMode::Following));
    for (LiveMode mode : kAllLiveModes) {
        SCOPED_TRACE(int(mode));
        EXPECT_EQ(manager->isOnlyMode(int(mode)), mode == LiveMode::Recording);
        EXPECT_EQ(manager->isOnlyMode(mode), mode == LiveMode::Recording);
    }
    EXPECT_TRUE(manager->isOnlyMode(0));
    manager->startFollowing();
    EXPECT_TRUE(manager->isOn(LiveMode::Following));
    EXPECT_FALSE(manager->isOnlyMode(LiveMode::Following));
    manager->stopTracking();
    EXPECT_TRUE(manager->isOnlyMode(1));
    EXPECT_TRUE(manager->isOnlyMode(LiveMode::Following));
    EXPECT_FALSE(manager->isOn(LiveMode::Recording));
    manager->stopFollowing();
}

TEST_F(TrackManagerTest, FixesStatusAndHeading) {
    Follower f;
    manager->addFollower(&f);
    manager->startFollowing();
    fix(0);
    fix(5);   // under 10 m from the reference: no heading yet (but a new point)
    fix(50);  // due north of the reference
    fix(200);
    EXPECT_EQ(f.log, (std::vector<std::string>{"status:0", "status:1", "location:nan", "changed", "location:nan",
                                               "changed", "location:0", "changed", "location:0", "changed"}));
    ASSERT_TRUE(manager->lastFix());
    EXPECT_DOUBLE_EQ(manager->lastFix()->heading, 0.0);
    double tail[4];
    EXPECT_EQ(manager->liveSimplifiedTrackTail(tail), 4);

    f.log.clear();
    manager->onError("ERROR in recvfrom.");
    EXPECT_EQ(f.log, (std::vector<std::string>{"status:0", "error:1:ERROR in recvfrom."}));
    EXPECT_TRUE(manager->isFollowing()) << "errors leave the modes on";
}

// The course, as the speed, is never taken across a break in the fixes: a
// boat heading north at 6 knots, fixes a second apart, whose feed stops and
// starts again further east (or with earlier times, or whose receiver jumps)
// has no course until the fixes after the break are 10 m apart, and then it
// is north again, never the bearing across the break. A fix a second on
// keeps the course.
TEST_F(TrackManagerTest, HeadingStartsAfreshAfterABreakInTheFixes) {
    struct Case {
        const char* what;
        int gapSeconds;     // fix time from the last fix before to the first after
        double eastMetres;  // how far east the fixes start again
        int unknown;        // fixes after the break without a course
    };
    const Case cases[] = {
        {"a fix a second on", 1, 0, 0},
        {"the feed resumes 400 m on after 20 s", 20, 400, 4},
        {"the feed starts again at a new place, 6 s later", 6, 1500, 4},
        {"the feed starts again with earlier times", -120, 300, 4},
        {"the receiver jumps 5 km within a second", 1, 5000, 4},
        {"the receiver jumps 5 km within the same second", 0, 5000, 4},
    };
    const double step = 6.0 * 1852.0 / 3600.0;
    const int64_t t0 = 1798372800000; // 2026-12-27 12:00 UTC
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        manager->startFollowing();
        auto fixAt = [&](double northMetres, double eastMetres, int64_t time) {
            const double latitude = 46.0 + north(northMetres);
            manager->onLocation(-2.0 + wgs84test::eastDegrees(46.0, eastMetres), latitude, 3.0, 2.5, time);
            return manager->lastFix()->heading;
        };
        for (int s = 0; s < 10; ++s) fixAt(s * step, 0, t0 + 1000 * s);
        ASSERT_NEAR(manager->lastFix()->heading, 0.0, 1e-6);
        const int64_t resume = t0 + 9000 + 1000 * c.gapSeconds;
        for (int s = 0; s < 8; ++s) {
            const double heading = fixAt((10 + s) * step, c.eastMetres, resume + 1000 * s);
            if (s < c.unknown) EXPECT_TRUE(std::isnan(heading)) << s << ": " << heading;
            else EXPECT_NEAR(heading, 0.0, 1e-6) << s;
        }
        manager->stopFollowing(); // the next start begins with a new calculator
    }
}

// The fix is lost kFixLostAfterMs after the last one on the manager's clock,
// however that time passed: a process stopped for minutes, or a computer
// that slept through the night (whose clock runs on while Qt's timers did
// not), finds its fix lost at its first check, told once, and the next fix
// brings it back. The fix times the receiver gave (here, far in the past)
// play no part.
TEST_F(TrackManagerTest, TheFixIsLostByTheTimeSinceItCameOnTheManagersClock) {
    int64_t clock = 1'000'000;
    manager.reset();
    manager = std::make_unique<TrackManager>(
        *store, [this](nmea::LocationManagerDelegate*) { return std::make_unique<FakeLocationManager>(alive); },
        [&clock] { return clock; });
    struct Case {
        const char* what;
        int64_t afterMs; // from the last fix to the check
        bool lost;
    };
    const Case cases[] = {
        {"a second later", 1000, false},
        {"just short of the limit", TrackManager::kFixLostAfterMs - 1, false},
        {"at the limit", TrackManager::kFixLostAfterMs, true},
        {"a process stopped for 20 minutes", 20 * 60 * 1000, true},
        {"a night asleep", 9LL * 3600 * 1000, true},
    };
    Follower f;
    manager->addFollower(&f);
    manager->startFollowing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fix(0, 86'400'000); // a receiver time of 2 January 1970
        ASSERT_TRUE(manager->hasGpsFix());
        f.log.clear();
        clock += c.afterMs;
        manager->checkFixAge();
        manager->checkFixAge();
        EXPECT_EQ(manager->hasGpsFix(), !c.lost);
        EXPECT_EQ(f.log, c.lost ? std::vector<std::string>{"status:0"} : std::vector<std::string>{})
            << "a lost fix is told once";
    }
    fix(0, 86'400'000);
    EXPECT_TRUE(manager->hasGpsFix()) << "the next fix brings it back";
    manager->stopFollowing();
}

TEST_F(TrackManagerTest, AFollowerThatStopsEveryModeInsideANotification) {
    Follower quitter, other;
    quitter.onErrorAction = [&] {
        manager->stopFollowing();
        manager->removeFollower(&quitter);
        manager->removeFollower(&other);
    };
    manager->addFollower(&quitter);
    manager->addFollower(&other);
    manager->startFollowing();
    manager->onError("No GPS connection");
    // Start, the error's status, the stop's status; the error itself never
    // reaches the follower that left during the pass.
    EXPECT_EQ(other.log, (std::vector<std::string>{"status:0", "status:0", "status:0"}));
    EXPECT_FALSE(manager->isFollowing());
}

TEST_F(TrackManagerTest, RecordingSavesFiveHundredPointSegmentsAndCompletesTheAnalysis) {
    manager->startTracking();
    const TrackEntrySharedPtr entry = manager->recordingEntry();
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->isBeingRecorded());
    EXPECT_THROW(store->deleteEntry(entry), QovException) << "a recording cannot be deleted";
    for (int i = 0; i < 1200; ++i) fix(i * 3.0, 1700000000000 + i * 1000);
    manager->copyCurrentSegment();
    ASSERT_TRUE(manager->currentSegmentCopy());
    EXPECT_EQ(manager->currentSegmentCopy()->points.size(), 200u);
    manager->stopTracking();
    EXPECT_FALSE(entry->isBeingRecorded());
    ASSERT_TRUE(manager->saver().waitUntilSaved(10000));

    FileTrackEntry files(entry->path(), entry->name(), 1);
    const std::vector<QString> segments = files.segments();
    ASSERT_EQ(segments.size(), 3u);
    std::vector<size_t> sizes;
    for (const QString& path : segments) {
        FileInputStream in(path, true);
        in.open("r");
        Track track;
        EXPECT_TRUE(track.read(in));
        sizes.push_back(track.points.size());
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{500, 500, 200}));
    ASSERT_TRUE(files.hasCompleteAnalysis());
    // Every segment folded in, each going on from the last fix of the one
    // before: the segments are chunks of one run, and all 1199 steps count.
    EXPECT_NEAR(files.completeAnalysis()->distance, 1199 * 3.0, 1.0);
    EXPECT_EQ(files.completeAnalysis()->duration, 1199 * 1000);
    EXPECT_NO_THROW(store->deleteEntry(entry));
}

// A fix that its segment's time offsets cannot reach, weeks after the one
// before or far before it, starts a segment of its own: every time is kept.
TEST_F(TrackManagerTest, AFixBeyondItsSegmentsTimeReachStartsASegment) {
    manager->startTracking();
    const TrackEntrySharedPtr entry = manager->recordingEntry();
    const int64_t start = 1700000000000, day = 86'400'000;
    const std::vector<int64_t> times = {start, start + 1000, start + 30 * day, start + 30 * day + 1000,
                                        start - 40 * day};
    for (size_t i = 0; i < times.size(); ++i) fix(double(i) * 3.0, times[i]);
    manager->stopTracking();
    ASSERT_TRUE(manager->saver().waitUntilSaved(10000));

    // The segments come in the order they were recorded, also the one whose
    // receiver's clock stepped back.
    const SegmentsRead read = segmentsOf(entry);
    EXPECT_EQ(read.sizes, (std::vector<size_t>{2, 2, 1}));
    EXPECT_EQ(read.times, times);
}

// A receiver whose clock steps back by hours in a recording (its first fix
// six hours ahead of the ones after it: its clock was set right after it):
// the 500-point segments after it start earlier than the first one, and
// are still read, drawn and exported after it, in the order recorded.
TEST_F(TrackManagerTest, SegmentsStayInTheOrderRecordedWhenTheReceiversClockStepsBack) {
    manager->startTracking();
    const TrackEntrySharedPtr entry = manager->recordingEntry();
    const int64_t start = 1798758000000, hours6 = 6 * 3'600'000;
    std::vector<int64_t> times = {start + hours6};
    for (int i = 0; i < 1100; ++i) times.push_back(start + i * 1000);
    for (size_t i = 0; i < times.size(); ++i) fix(double(i) * 3.0, times[i]);
    manager->stopTracking();
    ASSERT_TRUE(manager->saver().waitUntilSaved(10000));

    const SegmentsRead read = segmentsOf(entry);
    EXPECT_EQ(read.sizes, (std::vector<size_t>{500, 500, 101}));
    EXPECT_EQ(read.times, times);
}

TEST_F(TrackManagerTest, TheSentencesOfOneFixAreRecordedOnce) {
    manager->startTracking();
    struct Case {
        const char* what;
        double metresNorth;
        int64_t afterMs; // after the previous fix
        bool recorded;
    };
    const Case cases[] = {
        {"first fix", 0, 0, true},
        {"its GGA, same place, a moment later", 0, 5, false},
        {"its GLL", 0, 400, false},
        {"the next fix at the same place (at anchor)", 0, 600, true},
        {"a fix elsewhere within the moment", 3, 100, true},
        {"the clock set back, same place", 3, -2000, true},
    };
    int64_t t = 1700000000000;
    size_t expected = 0;
    for (const Case& c : cases) {
        t += c.afterMs;
        fix(c.metresNorth, t);
        expected += c.recorded ? 1 : 0;
        manager->copyCurrentSegment();
        ASSERT_TRUE(manager->currentSegmentCopy());
        EXPECT_EQ(manager->currentSegmentCopy()->points.size(), expected) << c.what;
    }
    manager->stopTracking();
    ASSERT_TRUE(manager->saver().waitUntilSaved(10000));
}

// A fix told by two sentences gives one point, which the second fills in
// with what the first did not tell, on disk too: the GGA after an RMC (no
// altitude) its altitude, the RMC after a GGA (no speed with the sensor's
// speed asked for) its speed. A value the point has is kept.
TEST_F(TrackManagerTest, TheSecondSentenceOfAFixFillsInWhatTheFirstDidNotTell) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Sentence {
        double northMetres, altitude, speed;
        int64_t afterMs;
    };
    struct Case {
        const char* what;
        std::vector<Sentence> sentences;
        std::vector<float> elevations, speeds;
    };
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        {"RMC then its GGA; the next fix's two GGA",
         {{0, nan, 2.5, 0}, {0, 4.5, 2.5, 0}, {3, 4.0, 2.5, 1000}, {3, 9.0, 2.5, 1000}},
         {4.5f, 4.0f},
         {2.5f, 2.5f}},
        {"GGA then its RMC; the next fix's two RMC",
         {{0, 4.5, nan, 0}, {0, nan, 2.5, 0}, {3, 4.0, 3.0, 1000}, {3, 4.0, 7.0, 1000}},
         {4.5f, 4.0f},
         {2.5f, 3.0f}},
        {"neither tells a speed", {{0, 4.5, nan, 0}, {0, 4.5, nan, 0}}, {4.5f}, {fnan}},
    };
    const auto same = [](const std::vector<float>& a, const std::vector<float>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
        return true;
    };
    int64_t t = 1700000000000;
    for (const Case& c : cases) {
        manager->startTracking();
        const TrackEntrySharedPtr entry = manager->recordingEntry();
        for (const Sentence& s : c.sentences)
            manager->onLocation(-2.0, 46.0 + north(s.northMetres), s.altitude, s.speed, t + s.afterMs);
        manager->stopTracking();
        ASSERT_TRUE(manager->saver().waitUntilSaved(10000)) << c.what;
        t += 100000;

        FileTrackEntry files(entry->path(), entry->name(), 1);
        std::vector<float> elevations, speeds;
        for (const TrackStoreEntrySharedPtr& segment : files.segmentEntries()) {
            const TrackSharedPtr track = segment->loadTrack();
            ASSERT_TRUE(track) << c.what;
            for (const TrackPoint& p : track->points) {
                elevations.push_back(p.elevation);
                speeds.push_back(p.speed);
            }
        }
        EXPECT_TRUE(same(elevations, c.elevations)) << c.what;
        EXPECT_TRUE(same(speeds, c.speeds)) << c.what;
    }
}

TEST_F(TrackManagerTest, StoppingWithAnEmptySegmentStillCompletes) {
    manager->startTracking();
    const TrackEntrySharedPtr entry = manager->recordingEntry();
    manager->stopTracking();
    ASSERT_TRUE(manager->saver().waitUntilSaved(10000));
    EXPECT_TRUE(FileTrackEntry(entry->path(), entry->name(), 1).hasCompleteAnalysis());
}

TEST_F(TrackManagerTest, ShutdownWhileRecordingSavesTheOpenSegment) {
    manager->startTracking();
    const TrackEntrySharedPtr entry = manager->recordingEntry();
    for (int i = 0; i < 42; ++i) fix(i * 3.0, 1700000000000 + i * 1000);
    EXPECT_TRUE(manager->shutdown(10000));
    EXPECT_FALSE(manager->isRecording());
    FileTrackEntry files(entry->path(), entry->name(), 1);
    ASSERT_EQ(files.segments().size(), 1u);
    EXPECT_TRUE(files.hasCompleteAnalysis());
}

TEST(SaveTrackInBackground, AFailedSaveIsReportedAndRetriedInOrder) {
    std::mutex m;
    std::vector<int64_t> saved;
    std::vector<std::string> reports;
    int failuresLeft = 2;
    SaveTrackInBackground saver(
        [&](const TrackEntrySharedPtr&, const Track& segment, bool) {
            std::lock_guard<std::mutex> lock(m);
            if (segment.startTime == 1 && failuresLeft > 0) {
                --failuresLeft;
                throw QovException("Error opening file /read-only/1.trk");
            }
            saved.push_back(segment.startTime);
        },
        5, 20);
    QObject::connect(&saver, &SaveTrackInBackground::trackSaved, &saver,
                     [&](bool ok, QString message) {
                         std::lock_guard<std::mutex> lock(m);
                         reports.push_back(ok ? "ok" : message.toStdString());
                     },
                     Qt::DirectConnection);
    for (int64_t start : {1, 2, 3}) {
        auto segment = std::make_shared<Track>();
        segment->startTime = start;
        saver.launch(nullptr, segment, start == 3);
    }
    ASSERT_TRUE(saver.waitUntilSaved(5000));
    EXPECT_EQ(saved, (std::vector<int64_t>{1, 2, 3})) << "the failing segment holds the others back";
    EXPECT_EQ(reports, (std::vector<std::string>{"Error opening file /read-only/1.trk",
                                                 "Error opening file /read-only/1.trk", "ok", "ok", "ok"}));
}

TEST_F(TrackManagerTest, ASegmentThatCannotBeWrittenIsKeptUntilTheFolderIsBack) {
    manager->startTracking();
    const TrackEntrySharedPtr entry = manager->recordingEntry();
    // The entry folder is replaced by a file: every write into it fails.
    ASSERT_TRUE(QDir(entry->path()).removeRecursively());
    QFile blocker(entry->path());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    std::atomic<int> failures{0};
    QObject::connect(&manager->saver(), &SaveTrackInBackground::trackSaved, &manager->saver(),
                     [&](bool ok, QString) { failures += ok ? 0 : 1; }, Qt::DirectConnection);
    for (int i = 0; i < 500; ++i) fix(i * 3.0, 1700000000000 + i * 1000);
    qovtest::waitFor([&] { return failures > 0; }, 5000);
    EXPECT_GE(failures, 1) << "the failure is reported";
    EXPECT_FALSE(manager->saver().waitUntilSaved(50));
    ASSERT_TRUE(QFile::remove(entry->path()));
    ASSERT_TRUE(QDir().mkpath(entry->path()));
    manager->stopTracking();
    ASSERT_TRUE(manager->saver().waitUntilSaved(10000)) << "the retry saves it once the folder is back";
    EXPECT_EQ(FileTrackEntry(entry->path(), entry->name(), 1).segments().size(), 2u);
}

// A full disk during a recording: the open segment's writes fail in words,
// the fixes stay in memory and reach the disk once space is free.
TEST(TrackManagerDisk, AFullDiskKeepsTheFixesUntilSpaceIsFree) {
    qovtest::SmallDisk disk(256);
    if (!disk.ok()) GTEST_SKIP() << disk.skipReason;
    FileTrackStore store(disk.path() + "/importdb");
    int alive = 0;
    TrackManager manager(store, [&](nmea::LocationManagerDelegate*) { return std::make_unique<FakeLocationManager>(alive); });
    std::mutex m;
    std::vector<QString> failures;
    std::atomic<int> saved{0};
    QObject::connect(&manager.saver(), &SaveTrackInBackground::trackSaved, &manager.saver(),
                     [&](bool ok, QString message) {
                         if (ok) {
                             ++saved;
                             return;
                         }
                         std::lock_guard<std::mutex> lock(m);
                         failures.push_back(message);
                     },
                     Qt::DirectConnection);
    manager.startTracking();
    const TrackEntrySharedPtr entry = manager.recordingEntry();
    disk.fill();
    for (int i = 0; i < 30; ++i) manager.onLocation(-2.0, 46.0 + north(i * 3.0), 3.0, 2.5, 1700000000000 + i * 1000);
    qovtest::waitFor(
        [&] {
            std::lock_guard<std::mutex> lock(m);
            return !failures.empty();
        },
        10000);
    {
        std::lock_guard<std::mutex> lock(m);
        ASSERT_FALSE(failures.empty());
        EXPECT_TRUE(failures.front().startsWith("The disk is full: ")) << failures.front().toStdString();
    }
    EXPECT_EQ(saved, 0);
    disk.free();
    manager.stopTracking();
    ASSERT_TRUE(manager.saver().waitUntilSaved(40000)) << "the retry saves the segment once space is free";
    size_t points = 0;
    for (const QString& path : FileTrackEntry(entry->path(), entry->name(), 1).segments()) {
        FileInputStream in(path, true);
        in.open("r");
        Track track;
        EXPECT_TRUE(track.read(in));
        points += track.points.size();
    }
    EXPECT_EQ(points, 30u);
}

// The child side of the crash test: records until it is killed.
TEST(TrackCrash, DISABLED_Child) {
    const QByteArray root = qgetenv("QOV_TRACK_CRASH_ROOT");
    ASSERT_FALSE(root.isEmpty()) << "only run as the crash test's child";
    ASSERT_TRUE(setUpStorageRoot(QString::fromUtf8(root)));
    FileTrackStore store(QString::fromUtf8(root) + "/importdb");
    int alive = 0;
    TrackManager manager(store, [&](nmea::LocationManagerDelegate*) { return std::make_unique<FakeLocationManager>(alive); });
    manager.startTracking();
    // Paced: after each fix the saver catches up and the count of fixes is
    // printed, as a recording at one fix a second would let it.
    const bool paced = !qgetenv("QOV_TRACK_CRASH_PACED").isEmpty();
    for (int64_t i = 0;; ++i) {
        manager.onLocation(-2.0, 46.0 + north(double(i % 100000)), 3.0, 2.5, 1700000000000 + i * 1000);
        if (paced) {
            manager.saver().waitUntilSaved(10000);
            std::printf("fed %lld\n", static_cast<long long>(i + 1));
            std::fflush(stdout);
        } else if (i % 50 == 0) {
            QThread::usleep(200); // paced: the feed leaves the saver a moment
        }
    }
}

// The recorded fixes of every segment file of a store's one track, oldest
// first; each file must read whole.
std::vector<TrackPoint> recordedPoints(const QString& importdb, std::vector<int64_t>* times) {
    FileTrackStore store(importdb);
    EXPECT_EQ(store.tracks().size(), 1u);
    std::vector<TrackPoint> all;
    if (store.tracks().empty()) return all;
    const TrackEntrySharedPtr entry = store.tracks().front();
    for (const QString& path : FileTrackEntry(entry->path(), entry->name(), 1).segments()) {
        FileInputStream in(path, true);
        in.open("r");
        Track track;
        QString problem;
        EXPECT_TRUE(track.read(in, &problem)) << path.toStdString() << ": " << problem.toStdString();
        for (const TrackPoint& p : track.points) {
            all.push_back(p);
            times->push_back(track.startTime + p.timeOffset);
        }
    }
    return all;
}

TEST(TrackCrash, AKilledRecordingLosesAtMostTheOpenSegment) {
    QTemporaryDir root(storageRoot() + "/crash-XXXXXX");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QOV_TRACK_CRASH_ROOT", root.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=TrackCrash.DISABLED_Child", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.waitForStarted(10000));
    const QString tracks = root.path() + "/importdb/trackdb";
    auto segmentFiles = [&] {
        QStringList files;
        for (const QString& folder : QDir(tracks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            for (const QString& f : QDir(tracks + "/" + folder).entryList({"*.trk"}, QDir::Files))
                files << tracks + "/" + folder + "/" + f;
        }
        return files;
    };
    qovtest::waitFor([&] { return segmentFiles().size() >= 6; }, 30000);
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    const QStringList files = segmentFiles();
    ASSERT_GE(files.size(), 6);

    // Every file of the store still opens: the index and each whole segment.
    FileTrackStore store(root.path() + "/importdb");
    ASSERT_EQ(store.tracks().size(), 1u);
    for (const QString& path : files) {
        FileInputStream in(path, true);
        in.open("r");
        Track track;
        QString problem;
        EXPECT_TRUE(track.read(in, &problem)) << path.toStdString() << ": " << problem.toStdString();
        // The newest file may be the open segment, written as it grows.
        if (path != files.back()) { EXPECT_EQ(track.points.size(), 500u) << "closed segments are whole"; }
        EXPECT_LE(track.points.size(), 500u);
    }
    const TrackEntrySharedPtr entry = store.tracks().front();
    FileTrackEntry files2(entry->path(), entry->name(), 1);
    EXPECT_NO_THROW(files2.runningAnalysis());
    EXPECT_FALSE(files2.hasCompleteAnalysis()) << "an interrupted recording keeps a running analysis";
}

// A recording killed mid-track keeps every fix but those of its last 10 s,
// its open segment included: killed within its first 10 s (never listed
// empty), in the first segment and past the end of the first one.
TEST(TrackCrash, AKilledRecordingKeepsAllButItsLastTenSeconds) {
    for (const int target : {3, 180, 730}) {
        SCOPED_TRACE(target);
        QTemporaryDir root(storageRoot() + "/crash-XXXXXX");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QOV_TRACK_CRASH_ROOT", root.path());
        env.insert("QOV_TRACK_CRASH_PACED", "1");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=TrackCrash.DISABLED_Child", "--gtest_also_run_disabled_tests"});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray output;
        auto lastFed = [&output] {
            const int at = output.lastIndexOf("fed ");
            const int end = at < 0 ? -1 : output.indexOf('\n', at);
            return end < 0 ? 0 : output.mid(at + 4, end - at - 4).toInt();
        };
        QElapsedTimer clock;
        clock.start();
        while (lastFed() < target && clock.elapsed() < 60000 && child.state() == QProcess::Running) {
            child.waitForReadyRead(100);
            output += child.readAllStandardOutput();
        }
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(10000));
        output += child.readAllStandardOutput();
        const int fed = lastFed();
        ASSERT_GE(fed, target);

        std::vector<int64_t> times;
        const std::vector<TrackPoint> points = recordedPoints(root.path() + "/importdb", &times);
        // Fix k was taken at 1700000000000 + k s; at most one more than the
        // printed count was fed before the kill.
        EXPECT_LE(points.size(), size_t(fed + 1));
        ASSERT_FALSE(times.empty()) << "the open segment reached the disk";
        const int64_t lastTaken = 1700000000000 + int64_t(fed - 1) * 1000;
        EXPECT_GE(times.back(), lastTaken - TrackManager::kMostLostMs)
            << points.size() << " of " << fed << " fixes came back";
        for (size_t i = 0; i < times.size(); ++i) {
            ASSERT_EQ(times[i], 1700000000000 + int64_t(i) * 1000) << "fix " << i << " is in its place";
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    // One storage root per process (the crash test's child sets its own).
    QTemporaryDir root;
    if (qgetenv("QOV_TRACK_CRASH_ROOT").isEmpty() && !setUpStorageRoot(root.path())) return 1;
    return RUN_ALL_TESTS();
}
