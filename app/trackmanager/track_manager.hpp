#pragma once

// The owner of everything that lives on GPS fixes. It switches the four live
// modes (`LiveMode`) on and off, keeps a position source running while any
// mode is on, records fixes into 500-point segments that are saved in the
// background (the open one rewritten at least every 10 s of fixes, 10 s of
// time or 50 fixes, so that a crash loses at most the last 10 s), computes
// a heading from successive fixes, feeds a live simplified track and passes
// fixes, fix status and errors on to its followers.
//
// GUI thread only. A follower may start or stop modes, and so register or
// leave, from inside a notification: every pass goes over the followers
// registered when it began and skips those that left meanwhile.

#include "app/guidance/location_follower.hpp"
#include "app/nmea/nmea_managers.hpp"
#include "app/trackmanager/background_save.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/tracks/route_assistance.hpp"
#include "app/tracks/track_simplifier.hpp"
#include "engine/base/export.hpp"

#include <QTimer>

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace qov {

class AnchorWatcher;
class RouteAssistanceService;
}

class QTimer;

namespace qov {

// The live modes that run on GPS fixes. Their numbers are the ones the modes
// have always had where a number stands for one (`TrackManager::isOnlyMode`).
enum class LiveMode { Recording = 0, Following = 1, RouteAssistance = 2, AnchorWatch = 3 };
constexpr std::array<LiveMode, 4> kAllLiveModes{LiveMode::Recording, LiveMode::Following, LiveMode::RouteAssistance,
                                                LiveMode::AnchorWatch};

struct GpsLocationFix {
    double longitude = std::numeric_limits<double>::quiet_NaN();
    double latitude = std::numeric_limits<double>::quiet_NaN();
    double altitude = std::numeric_limits<double>::quiet_NaN();
    double speed = std::numeric_limits<double>::quiet_NaN();
    double heading = std::numeric_limits<double>::quiet_NaN();
    int64_t time = 0; // ms since the epoch
};

// The heading between fixes at least 10 m apart. As the speed, it starts
// afresh where the fixes break off (a gap in the feed, times that go back,
// a jump of the receiver: `nmea::GpsFixTracker::breaksOff`): unknown until
// the fixes after the break give it.
struct QOV_EXPORT HeadingCalculator {
    double referenceLatitude = std::numeric_limits<double>::quiet_NaN();
    double referenceLongitude = std::numeric_limits<double>::quiet_NaN();
    double heading = std::numeric_limits<double>::quiet_NaN();
    bool hasReference = false;
    // The fix before this one, timed in ms since the epoch.
    double lastLatitude = std::numeric_limits<double>::quiet_NaN();
    double lastLongitude = std::numeric_limits<double>::quiet_NaN();
    int64_t lastMs = 0;

    double update(double latitude, double longitude, int64_t timeMs);
};

class QOV_EXPORT TrackManager : public nmea::LocationManagerDelegate, public LocationFollowerRegistry {
public:
    using LocationManagerFactory =
        std::function<std::unique_ptr<nmea::LocationManager>(nmea::LocationManagerDelegate* delegate)>;
    static constexpr int kSegmentPoints = 500;
    // A kill loses at most the fixes of this last stretch of a recording.
    static constexpr int kMostLostMs = 10000;
    // The first fix of a segment is written at once (a recording is never
    // listed without one); then the open segment is written once this long
    // has passed since the last fix written (by fix time or by the clock),
    // leaving the rest of kMostLostMs for the write itself, or once this
    // many fixes wait.
    static constexpr int kOpenSegmentWriteMs = 8000;
    static constexpr int kOpenSegmentWritePoints = 50;
    // A fix older than this is lost: the followers are told "no fix" (a
    // receiver sends one a second; a void fix counts as none).
    static constexpr int kFixLostAfterMs = 5000;
    // Sentences of one fix at one place arrive within this of each other.
    static constexpr int64_t kSameFixWindowMs = 500;

    // The store receives the recordings; the factory makes the position
    // source (the NMEA location manager unless a test gives another); the
    // clock (ms) times the fixes' ages and the open segment's writes, the
    // monotonic clock unless a test gives another.
    explicit TrackManager(FileTrackStore& store, LocationManagerFactory factory = {},
                          std::function<int64_t()> nowMs = {});
    // The process-wide manager on the process-wide store, made on first use
    // (GUI thread) and kept to the end of the process; the application calls
    // `shutdown` before it quits.
    static TrackManager& instance();
    ~TrackManager() override;
    TrackManager(const TrackManager&) = delete;
    TrackManager& operator=(const TrackManager&) = delete;

    void addFollower(LocationFollowerDelegate* follower) override;
    bool removeFollower(LocationFollowerDelegate* follower) override;
    bool hasFollower(LocationFollowerDelegate* follower) const;

    // Throws QovException; recording stays off then.
    void startTracking();
    void stopTracking();
    void startFollowing();
    void stopFollowing();
    void startRouteAssistance(RouteAugmentedWithAssistanceSharedPtr route);
    void stopRouteAssistance();
    void startAnchorWatch(double longitude, double latitude);
    void stopAnchorWatch();
    // True when no live mode but `mode` is on; the number form takes the
    // mode's number (`LiveMode`).
    bool isOnlyMode(LiveMode mode) const;
    bool isOnlyMode(int mode) const;

    bool isOn(LiveMode mode) const { return modes[std::size_t(mode)]; }
    bool isRecording() const { return isOn(LiveMode::Recording); }
    bool isFollowing() const { return isOn(LiveMode::Following); }
    bool isRouteAssistanceOn() const { return isOn(LiveMode::RouteAssistance); }
    bool isAnchorWatchOn() const { return isOn(LiveMode::AnchorWatch); }
    bool hasGpsFix() const { return hasFix; }

    TrackEntrySharedPtr recordingEntry() const { return recording; }
    bool isRecordingInto(const QString& entryPath) const;
    void copyCurrentSegment();
    TrackSharedPtr currentSegmentCopy() const { return segmentCopy; }
    SimplifiedTrackSharedPtr liveSimplifiedTrack() const;
    int liveSimplifiedTrackTail(double out[4]) const;
    std::shared_ptr<GpsLocationFix> lastFix() const { return fix; }
    RouteAssistanceService* routeAssistanceService() const { return assistance; }
    AnchorWatcher* anchorWatcher() const { return anchor; }
    SaveTrackInBackground& saver() { return *background; }

    // Before the application quits: a running recording saves its open
    // segment as the complete last one and waits (up to the time given) for
    // every segment to reach the store. False when that did not finish.
    bool shutdown(int timeoutMs);

    void onLocation(double longitude, double latitude, double altitude, double speed, int64_t sampleTimeMs) override;
    void onError(QString message) override;
    // Why the position source refuses what it hears, until the next fix
    // (empty when nothing was refused since).
    void onInputRefused(QString why) override;
    QString refusedInput() const { return refused; }
    // The position source's last error since its last fix (empty when none
    // came since).
    QString connectionError() const { return lastError; }
    // Tells the followers the fix is lost when the last one came
    // kFixLostAfterMs ago or more (a timer calls it every second while a mode
    // runs; tests call it with their own clock). The age counts every moment
    // since that fix, a stalled process's and a sleeping computer's too.
    void checkFixAge();

private:
    void ensureLocationManager();
    void releaseLocationManagerIfIdle(LiveMode mode);
    void setOn(LiveMode mode, bool on) { modes[std::size_t(mode)] = on; }
    void recordPoint(double longitude, double latitude, double altitude, double speed, int64_t time);
    bool isSameFixAsLastRecorded(double longitude, double latitude, int64_t time) const;
    void saveCurrentSegment(bool complete);
    // Hands a copy of the open segment to the saver when it holds fixes not
    // yet written.
    void writeOpenSegment();
    void startNewSegment();
    template <class F>
    void tellFollowers(F notify);
    void tellStatus();

    FileTrackStore& store;
    LocationManagerFactory factory;
    std::unique_ptr<SaveTrackInBackground> background;
    nmea::LocationManager* locationManager = nullptr;
    std::shared_ptr<GpsLocationFix> fix;
    // The last point recorded, against which the sentences of one fix are
    // recorded once.
    GpsLocationFix lastRecorded;
    bool hasRecordedPoint = false;
    std::shared_ptr<TrackSimplifier> liveSimplifier;
    bool hasFix = false;
    bool locationReceived = false;
    // The position source's last error since its last fix.
    QString lastError;
    // What it refused since its last fix.
    QString refused;
    std::array<bool, kAllLiveModes.size()> modes{};
    std::vector<LocationFollowerDelegate*> followers;
    TrackEntrySharedPtr recording;
    TrackSharedPtr currentSegment;
    // The open segment's file (filled in by the saver) and how many of its
    // points were handed over in its last write.
    std::shared_ptr<QString> currentSegmentFile;
    std::size_t writtenPoints = 0;
    // When the open segment was last handed to the saver (0: not yet).
    int64_t openSegmentWrittenMs = 0;
    std::unique_ptr<QTimer> openSegmentTimer;
    TrackSharedPtr segmentCopy;
    std::shared_ptr<HeadingCalculator> headingCalculator;
    RouteAssistanceService* assistance = nullptr;
    AnchorWatcher* anchor = nullptr;
    std::function<int64_t()> nowMs;
    // When the last fix came (the clock above; 0: none yet).
    int64_t lastFixMs = 0;
    std::unique_ptr<QTimer> fixAgeTimer;
};

} // namespace qov
