/*
 * Turns position fixes into recorded segments, a heading, a live simplified track and
 * notifications. The first mode switched on creates the position source and the last one switched
 * off releases it; modes in between share it. A fix enters through onLocation, which updates the
 * status, records the point, works out the heading and then tells the followers. Recorded points
 * gather in currentSegment: copies of it go to the background saver while it is open, the segment
 * itself when it is full or the recording stops. Two timers cover silence, one noticing a lost
 * fix, the other writing points that still wait.
 */
#include "app/trackmanager/track_manager.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/geo.hpp"
#include "app/core/geodesy.hpp"
#include "app/core/monotonic_clock.hpp"
#include "app/core/qov_exception.hpp"
#include "app/guidance/anchor_watch.hpp"
#include "app/nmea/nmea_tracking.hpp"
#include "app/guidance/route_assistance_service.hpp"
#include "app/nmea/gps_fix_tracker.hpp"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qov {

// Fixes are measured against a reference that moves only when a heading is given, so slow movement
// adds up. With fixes 0, 6 and 12 m along a line due north, the second returns NaN (6 m is under
// 10), the third returns 0 degrees and becomes the new reference.
double HeadingCalculator::update(double latitude, double longitude, int64_t timeMs) {
    if (hasReference &&
        nmea::GpsFixTracker::breaksOff(lastLatitude, lastLongitude, lastMs, latitude, longitude, timeMs)) {
        // The fix after a break becomes the new reference below, so no bearing is taken across the
        // gap.
        hasReference = false;
        heading = std::numeric_limits<double>::quiet_NaN();
    }
    lastLatitude = latitude;
    lastLongitude = longitude;
    lastMs = timeMs;
    if (!hasReference) {
        referenceLatitude = latitude;
        referenceLongitude = longitude;
        hasReference = true;
        return heading;
    }
    if (geo::samePosition(referenceLatitude, referenceLongitude, latitude, longitude) ||
        geodesy::distanceMetres(referenceLatitude, referenceLongitude, latitude, longitude) < 10.0) {
        return heading;
    }
    heading = geodesy::bearingDegrees(referenceLatitude, referenceLongitude, latitude, longitude);
    referenceLatitude = latitude;
    referenceLongitude = longitude;
    return heading;
}

TrackManager::TrackManager(FileTrackStore& store_, LocationManagerFactory factory_, std::function<int64_t()> nowMs_)
    : store(store_), factory(std::move(factory_)),
      background(std::make_unique<SaveTrackInBackground>(SaveTrackInBackground::Write(
          [&store_](const TrackEntrySharedPtr& entry, const Track& segment, const SegmentWrite& how) {
              // The file name lives in a holder shared by the writes of one segment: the name the
              // store returns for one write is passed back with the next.
              const QString file =
                  store_.writeTrackSegment(entry, segment, how.file ? *how.file : QString(), how.open, how.complete);
              if (how.file) *how.file = file;
          }))),
      openSegmentTimer(std::make_unique<QTimer>()), nowMs(std::move(nowMs_)) {
    if (!nowMs) nowMs = monotonicNowMs;
    openSegmentTimer->setSingleShot(true);
    openSegmentTimer->setInterval(kOpenSegmentWriteMs);
    QObject::connect(openSegmentTimer.get(), &QTimer::timeout, [this] {
        // Qt does not support exceptions leaving a slot, so a failed write ends here as a warning.
        // writtenPoints is then unchanged and the points still count as waiting.
        try {
            writeOpenSegment();
        } catch (...) {
            warningText("Could not hand the open recorded segment to background saving");
        }
    });
    if (!factory) {
        factory = [](nmea::LocationManagerDelegate* delegate) -> std::unique_ptr<nmea::LocationManager> {
            return std::make_unique<nmea::LocationManagerImpl>(delegate);
        };
    }
    // The check captures this, which is why the destructor clears it before anything else.
    setRecordingCheck([this](const QString& path) { return isRecordingInto(path); });
    fixAgeTimer = std::make_unique<QTimer>();
    fixAgeTimer->setInterval(1000);
    QObject::connect(fixAgeTimer.get(), &QTimer::timeout, [this] {
        try {
            checkFixAge();
        } catch (...) {
            warningText("TrackManager: the fix age check failed");
        }
    });
}

TrackManager& TrackManager::instance() {
    static TrackManager* const manager = [] {
        auto* made = new TrackManager(FileTrackStore::instance());
        // The AIS target details measure range and bearing from this fix.
        nmea::setOwnFixSource([made](double& latitude, double& longitude) {
            const std::shared_ptr<GpsLocationFix> fix = made->lastFix();
            // The last fix object outlives the loss of the fix, so hasGpsFix has to be asked too;
            // the object alone does not tell whether its position is current.
            if (!made->hasGpsFix() || !fix || !std::isfinite(fix->latitude) || !std::isfinite(fix->longitude))
                return false;
            latitude = fix->latitude;
            longitude = fix->longitude;
            return true;
        });
        return made;
    }();
    return *manager;
}

TrackManager::~TrackManager() {
    setRecordingCheck({});
    // These go while the manager's other members still exist: the assistance service was built
    // with a reference to this manager.
    delete assistance;
    delete anchor;
    if (locationManager) {
        locationManager->stop();
        delete locationManager;
    }
}

// Followers are held as plain pointers and not owned, so one must be removed before it is
// destroyed. Keeping duplicates out means one notification per pass and one removeFollower call to
// leave.
void TrackManager::addFollower(LocationFollowerDelegate* follower) {
    if (hasFollower(follower)) {
        traceText("Try to add a follower that already exists.");
        return;
    }
    followers.push_back(follower);
}

bool TrackManager::removeFollower(LocationFollowerDelegate* follower) {
    const auto it = std::find(followers.begin(), followers.end(), follower);
    if (it == followers.end()) return false;
    followers.erase(it);
    return true;
}

bool TrackManager::hasFollower(LocationFollowerDelegate* follower) const {
    return std::find(followers.begin(), followers.end(), follower) != followers.end();
}

template <class F>
void TrackManager::tellFollowers(F notify) {
    // A callback may change the list, which would invalidate iterators into it; hence the copy.
    // The check against the live list keeps the pass from calling a follower that left, and may be
    // gone, since the copy was made.
    const std::vector<LocationFollowerDelegate*> pass = followers;
    for (LocationFollowerDelegate* follower : pass) {
        if (hasFollower(follower)) notify(follower);
    }
}

void TrackManager::tellStatus() {
    // Taken once, so that the whole pass tells one value even if a follower's reaction changes
    // hasFix.
    const bool status = hasFix;
    tellFollowers([status](LocationFollowerDelegate* f) { f->onGpsStatus(status); });
}

// The mode asked about need not be on itself: with every mode off this is true for any of them.
bool TrackManager::isOnlyMode(LiveMode mode) const {
    for (LiveMode other : kAllLiveModes) {
        if (other != mode && isOn(other)) return false;
    }
    return true;
}

bool TrackManager::isOnlyMode(int mode) const { return isOnlyMode(static_cast<LiveMode>(mode)); }

void TrackManager::ensureLocationManager() {
    if (locationManager) return;
    // State left by an earlier source is cleared before start, not after it, so that an error
    // reported during start survives in lastError; startAnchorWatch reads it there.
    fix.reset();
    hasFix = false;
    locationReceived = false;
    lastError.clear();
    refused.clear();
    fixAgeTimer->start();
    locationManager = factory(this).release();
    // Starting may report an error at once (no GPS connection set up).
    locationManager->start();
    headingCalculator = std::make_shared<HeadingCalculator>();
    liveSimplifier = makeEdgeUniqueTrackCreater(true, 20, 30.0);
}

// Called while the given mode is still marked on, hence the test for other modes. Once the source
// goes, hasFix is false, so the tellStatus that follows in the stop methods reports no fix; with
// another mode running, nothing changes.
void TrackManager::releaseLocationManagerIfIdle(LiveMode mode) {
    if (!isOnlyMode(mode)) return;
    if (locationManager) {
        locationManager->stop();
        // A follower may stop the last mode from inside a notification, with the source still
        // further up the call stack, so deletion waits for the event loop.
        locationManager->deleteLater();
        locationManager = nullptr;
    }
    fixAgeTimer->stop();
    fix.reset();
    hasFix = false;
    locationReceived = false;
    lastError.clear();
    refused.clear();
    headingCalculator.reset();
    liveSimplifier.reset();
}

void TrackManager::startTracking() {
    if (isOn(LiveMode::Recording)) return;
    ensureLocationManager();
    try {
        // Created before the mode is switched on, so a failure leaves recording off. Other
        // exceptions are turned into QovException, which leaves callers one type to catch.
        recording = store.createTrackEntry(QString());
    } catch (const QovException&) {
        throw;
    } catch (...) {
        throw QovException(QStringLiteral("Exception in TrackManager::startTracking"));
    }
    // The segment must exist before the mode is on, because recordPoint uses currentSegment
    // without checking it.
    startNewSegment();
    segmentCopy.reset();
    // Otherwise the first fix could be taken for a repeat of the previous recording's last point
    // and be dropped.
    hasRecordedPoint = false;
    setOn(LiveMode::Recording, true);
    tellStatus();
}

void TrackManager::stopTracking() {
    if (!isOn(LiveMode::Recording)) return;
    releaseLocationManagerIfIdle(LiveMode::Recording);
    // Needs recording, which is why the entry is released further down. The last segment is handed
    // over even when it is empty, as after a recording of exactly 500 points.
    saveCurrentSegment(true);
    setOn(LiveMode::Recording, false);
    tellStatus();
    recording.reset();
    segmentCopy.reset();
}

void TrackManager::startFollowing() {
    if (isOn(LiveMode::Following)) return;
    ensureLocationManager();
    setOn(LiveMode::Following, true);
    tellStatus();
}

void TrackManager::stopFollowing() {
    if (!isOn(LiveMode::Following)) return;
    releaseLocationManagerIfIdle(LiveMode::Following);
    setOn(LiveMode::Following, false);
    tellStatus();
}

void TrackManager::startRouteAssistance(RouteAugmentedWithAssistanceSharedPtr route) {
    if (isOn(LiveMode::RouteAssistance)) return; // the route is released with the argument
    ensureLocationManager();
    setOn(LiveMode::RouteAssistance, true);
    tellStatus();
    // The mode is already on and the status told by now, so a follower asking for the service
    // during that status still gets null.
    assistance = new RouteAssistanceService(*this, AppOptions::instance());
    assistance->start(std::move(route));
}

void TrackManager::stopRouteAssistance() {
    if (!isOn(LiveMode::RouteAssistance)) return;
    releaseLocationManagerIfIdle(LiveMode::RouteAssistance);
    setOn(LiveMode::RouteAssistance, false);
    tellStatus();
    if (assistance) {
        assistance->stop();
        assistance->deleteLater();
        assistance = nullptr;
    }
}

// Longitude comes first here, whereas HeadingCalculator takes latitude first. The watcher joins
// the followers after tellStatus, so it does not receive the status told at its own start.
void TrackManager::startAnchorWatch(double longitude, double latitude) {
    if (isOn(LiveMode::AnchorWatch)) return;
    ensureLocationManager();
    setOn(LiveMode::AnchorWatch, true);
    tellStatus();
    anchor = new AnchorWatcher(longitude, latitude, anchorWatchEnvironmentFromSettings());
    addFollower(anchor);
    // A position source that failed before the watch began (it may have
    // failed as it started) makes the watch blind from its start.
    if (!locationReceived && !lastError.isEmpty()) anchor->onError(false, lastError);
}

void TrackManager::stopAnchorWatch() {
    if (!isOn(LiveMode::AnchorWatch)) return;
    // Off at once, before the position source goes: its "no fix" must not
    // sound an alarm the user has just switched off.
    if (anchor) {
        removeFollower(anchor);
        // With the listener gone first, nothing that ending the watch sets off can reach it.
        anchor->setListener(nullptr);
        anchor->end();
        anchor->deleteLater();
        anchor = nullptr;
    }
    releaseLocationManagerIfIdle(LiveMode::AnchorWatch);
    setOn(LiveMode::AnchorWatch, false);
    tellStatus();
}

bool TrackManager::isRecordingInto(const QString& entryPath) const {
    // Paths are compared as text, so callers pass the path as the entry itself gives it.
    return isRecording() && recording && recording->path() == entryPath;
}

// A deep copy, so a reader keeps a steady set of points while recordPoint goes on appending to the
// original. Outside a recording the copy is left as it is.
void TrackManager::copyCurrentSegment() {
    const int before = segmentCopy ? int(segmentCopy->points.size()) : 0;
    if (isRecording()) {
        segmentCopy.reset();
        if (currentSegment) segmentCopy = std::make_shared<Track>(*currentSegment);
    }
    traceFormatted("Curent segement copied%d:%d", before, segmentCopy ? int(segmentCopy->points.size()) : 0);
}

SimplifiedTrackSharedPtr TrackManager::liveSimplifiedTrack() const {
    return liveSimplifier ? liveSimplifier->result() : SimplifiedTrackSharedPtr();
}

int TrackManager::liveSimplifiedTrackTail(double out[4]) const {
    return liveSimplifier ? liveSimplifier->pendingSegment(out) : 0;
}

void TrackManager::onLocation(double longitude, double latitude, double altitude, double speed, int64_t time) {
    locationReceived = true;
    lastError.clear();
    refused.clear();
    lastFixMs = nowMs();
    // The status goes out ahead of the position, so followers know there is a fix before they are
    // given one.
    if (!hasFix) {
        hasFix = true;
        tellStatus();
    }
    // Recording comes before the followers are told, so a follower that stops the recording in its
    // callback still gets this point saved.
    if (isRecording()) recordPoint(longitude, latitude, altitude, speed, time);
    const double heading = headingCalculator ? headingCalculator->update(latitude, longitude, time)
                                             : std::numeric_limits<double>::quiet_NaN();
    tellFollowers([&](LocationFollowerDelegate* f) { f->onLocation(longitude, latitude, heading, speed); });
    // Tested after the notification because a follower may have ended the last mode and released
    // the simplifier. It is fed whatever mode is on, not just while recording.
    if (liveSimplifier && liveSimplifier->addFix(longitude, latitude, time)) {
        tellFollowers([](LocationFollowerDelegate* f) { f->onRecordedTrackChanged(); });
    }
    // Changed last: during the notifications lastFix still gives the previous fix. The object is
    // overwritten in place, so holders of the pointer see the new values.
    if (!fix) fix = std::make_shared<GpsLocationFix>();
    *fix = GpsLocationFix{longitude, latitude, altitude, speed, heading, time};
}

void TrackManager::checkFixAge() {
    // With the last fix at 20000, a check at 24999 does nothing and one at 25000 reports the loss.
    // Clearing hasFix makes it a single report until a new fix arrives.
    if (!hasFix || nowMs() - lastFixMs < kFixLostAfterMs) return;
    hasFix = false;
    warningText("TrackManager: the position fix is lost");
    tellStatus();
}

void TrackManager::onError(QString message) {
    lastError = message;
    hasFix = false;
    tellStatus();
    // Tells followers whether this source had delivered a fix before it failed. The local copy
    // keeps the answer the same for the whole pass, even if a follower's reaction releases the
    // source.
    const bool received = locationReceived;
    tellFollowers([&](LocationFollowerDelegate* f) { f->onError(received, message); });
}

void TrackManager::onInputRefused(QString why) {
    // A reason that repeats is dropped here, so a source refusing line after line does not flood
    // the followers. While there is a fix the reason is just stored; without one the status is
    // told again, so followers can ask for refusedInput.
    if (why == refused) return;
    refused = why;
    if (!hasFix) tellStatus();
}

bool TrackManager::isSameFixAsLastRecorded(double longitude, double latitude, int64_t time) const {
    // A receiver tells one fix in several sentences (RMC, GGA, GLL), which
    // arrive together: one at the place of the last point, within a moment
    // of it, is that fix again.
    if (!hasRecordedPoint) return false;
    // With the last point at time 10000, the same place at 10499 is the same fix, while 10500 or
    // 9999 makes a new point. The window runs from the first sentence, as a repeat does not move
    // lastRecorded.time.
    return longitude == lastRecorded.longitude && latitude == lastRecorded.latitude && time >= lastRecorded.time &&
           time - lastRecorded.time < kSameFixWindowMs;
}

void TrackManager::recordPoint(double longitude, double latitude, double altitude, double speed, int64_t time) {
    if (isSameFixAsLastRecorded(longitude, latitude, time)) {
        // The fix again in another sentence fills in what the first did not
        // tell: a GGA after its RMC the altitude, an RMC after its GGA the
        // speed. A value once recorded is kept.
        if (!currentSegment->points.empty()) {
            TrackPoint& point = currentSegment->points.back();
            if (std::isnan(lastRecorded.altitude) && !std::isnan(altitude) && std::isnan(point.elevation)) {
                // A value filled in after the point was written does not cause a write by itself;
                // it reaches the file with the next one, since a write carries the whole segment.
                point.elevation = static_cast<float>(altitude);
                lastRecorded.altitude = altitude;
            }
            if (std::isnan(lastRecorded.speed) && !std::isnan(speed) && std::isnan(point.speed)) {
                point.speed = static_cast<float>(speed);
                lastRecorded.speed = speed;
            }
        }
        return;
    }
    hasRecordedPoint = true;
    lastRecorded = GpsLocationFix{longitude, latitude, altitude, speed, 0, time};
    // A fix further from its segment's start than a point's time offset
    // reaches (some 24.8 days either way: a recording left on through a long
    // silence, a receiver's clock set far back) starts a segment of its own,
    // so that its time is kept.
    if (!currentSegment->points.empty() && !TrackPoint::offsetFits(time - currentSegment->startTime))
        saveCurrentSegment(false);
    currentSegment->addPoint(longitude, latitude, altitude, speed, time);
    const std::vector<TrackPoint>& points = currentSegment->points;
    // A failed hand-over leaves the points in place, so the count can pass 500 and the next fix
    // tries again.
    if (points.size() >= std::size_t(kSegmentPoints)) {
        saveCurrentSegment(false);
        return;
    }
    // With the first point written at offset 0 and one fix a second, the point at offset 8000
    // triggers the write. At ten a second the count decides: the 50th waiting point comes at
    // offset 5000. The test for 0 stands first because the last one reads the point before
    // writtenPoints.
    const std::size_t waiting = points.size() - writtenPoints;
    if (writtenPoints == 0 || waiting >= std::size_t(kOpenSegmentWritePoints) ||
        int64_t(points.back().timeOffset) - points[writtenPoints - 1].timeOffset >= kOpenSegmentWriteMs) {
        writeOpenSegment();
    } else if (waiting == 1) {
        // Fixes that stop coming are written the same time after the last
        // write, whatever the pace of the receiver.
        const int64_t since = openSegmentWrittenMs != 0 ? nowMs() - openSegmentWrittenMs : 0;
        // Started for the first waiting point alone, so later ones do not push the write back. If
        // the last write was 3000 ms ago the timer runs 5000 ms; after more than 8000 ms it fires
        // at once.
        openSegmentTimer->start(int(std::clamp<int64_t>(kOpenSegmentWriteMs - since, 0, kOpenSegmentWriteMs)));
    }
}

void TrackManager::startNewSegment() {
    currentSegment = std::make_shared<Track>();
    // A new holder, not the old one emptied: writes of the previous segment may still be pending
    // and use theirs.
    currentSegmentFile = std::make_shared<QString>();
    writtenPoints = 0;
    openSegmentTimer->stop();
}

void TrackManager::writeOpenSegment() {
    if (!isRecording() || !recording || !currentSegment || currentSegment->points.size() <= writtenPoints) return;
    SegmentWrite how;
    how.file = currentSegmentFile;
    how.open = true;
    // The saver gets a copy because recordPoint goes on changing the segment. The counters move
    // after launch, so if it throws the points still count as waiting.
    background->launch(recording, std::make_shared<Track>(*currentSegment), std::move(how));
    writtenPoints = currentSegment->points.size();
    openSegmentWrittenMs = nowMs();
    openSegmentTimer->stop();
}

void TrackManager::saveCurrentSegment(bool complete) {
    if (!recording || !currentSegment) return;
    try {
        SegmentWrite how;
        how.file = currentSegmentFile;
        how.complete = complete;
        // No copy is needed, since startNewSegment replaces the segment right away and nothing
        // here changes it again. The file holder is the one the open writes used.
        background->launch(recording, currentSegment, std::move(how));
        startNewSegment();
    } catch (...) {
        // The points stay in the current segment until the next attempt.
        warningText("Could not hand a recorded segment to background saving");
    }
}

bool TrackManager::shutdown(int timeoutMs) {
    // Stopping hands over the last segment, so the wait below covers it too.
    if (isRecording()) stopTracking();
    return background->waitUntilSaved(timeoutMs);
}

} // namespace qov
