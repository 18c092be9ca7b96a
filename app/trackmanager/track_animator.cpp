/*
 * Emits stored positions one at a time, driven by a timer. Each tick either emits the next point
 * of the current segment or loads the segment that follows, moving through nested cursors for
 * entry, segment and point. The end of the list, a cancel and an exception caught in a tick all
 * lead to finishAnimation, which signals the end once.
 */
#include "app/trackmanager/track_animator.hpp"

#include "app/core/app_log.hpp"
#include "app/core/geodesy.hpp"

#include <QTimer>

#include <cmath>
#include <cstdio>
#include <limits>

namespace qov {

TrackAnimator::TrackAnimator(std::vector<TrackEntrySharedPtr> list) : entries(std::move(list)) {}

TrackAnimator::~TrackAnimator() { traceText("TrackAnimator::~TrackAnimator()"); }

void TrackAnimator::setPlaybackRate(double rate) {
    // Written as a negation so that NaN is refused too. A rate of 4 gives 12.5, rounded to 13 ms;
    // a rate of 200 rounds to 0 and is raised to 1.
    if (!(rate > 0)) return;
    interval = std::max(1, static_cast<int>(std::lround(kTickMs / rate)));
}

void TrackAnimator::doWork() {
    // Made here and not in the constructor, so that the timer belongs to the thread doWork runs
    // on; a QTimer can only be started from its own thread.
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &TrackAnimator::onAnimationTick);
    }
    timer->setInterval(interval);
    entryCursor = 0;
    timer->start();
}

void TrackAnimator::onAnimationTick() {
    if (done) return;
    try {
        if (cancelled.load()) {
            finishAnimation();
            return;
        }
        // False before the first load, after a segment's last point and for an empty track. Such a
        // tick emits no position; the first point of a newly loaded segment goes out one tick
        // later.
        if (currentTrack && pointIndex < currentTrack->points.size()) {
            const TrackPoint& p = currentTrack->points[pointIndex];
            ++pointIndex;
            emit moveAnimationPoint(p.longitude, p.latitude, static_cast<double>(p.speed));
            return;
        }
        pointIndex = 0;
        loadNextTrack();
    } catch (...) {
        // A play-back that cannot go on ends; the program does not.
        finishAnimation();
    }
}

void TrackAnimator::loadSegment() {
    // The cursor moves on before the load, so a segment that throws is not tried again.
    const TrackStoreEntrySharedPtr segment = segments[segmentCursor++];
    try {
        currentTrack = densifyTrack(segment->loadTrack());
    } catch (...) {
        // A segment that cannot be read is skipped at the next tick.
        currentTrack = std::make_shared<Track>();
    }
}

void TrackAnimator::loadNextTrack() {
    for (;;) {
        if (currentTrack && segmentCursor < segments.size()) {
            loadSegment();
            return;
        }
        if (entryCursor >= entries.size()) {
            finishAnimation();
            return;
        }
        // A null entry counts as one without segments, and the loop passes over it within the same
        // tick.
        const TrackEntrySharedPtr& entry = entries[entryCursor++];
        segments = entry ? FileTrackEntry(entry->path(), entry->name(), entry->type()).segmentEntries()
                         : std::vector<TrackStoreEntrySharedPtr>{};
        segmentCursor = 0;
        if (!segments.empty()) {
            loadSegment();
            return;
        }
        // An entry without segments: on to the next.
    }
}

void TrackAnimator::finishAnimation() {
    if (done) return;
    // Set before the signals, so that a slot calling back into the animator cannot make them go
    // out twice.
    done = true;
    if (timer) timer->stop();
    emit animationDone();
    emit finished();
}

TrackSharedPtr TrackAnimator::densifyTrack(const TrackSharedPtr& track) {
    const size_t n = track ? track->points.size() : 0;
    if (n >= 200 || n <= 1) return track;
    const auto& pts = track->points;
    double total = 0;
    for (size_t j = 1; j < n; ++j)
        total += geodesy::distanceMetres(pts[j - 1].latitude, pts[j - 1].longitude, pts[j].latitude, pts[j].longitude);
    // Every point at one place: no share per leg, played as it is.
    if (!(total > 0) || !std::isfinite(total)) return track;
    auto dense = std::make_shared<Track>();
    for (size_t j = 1; j < n; ++j) {
        const double leg =
            geodesy::distanceMetres(pts[j - 1].latitude, pts[j - 1].longitude, pts[j].latitude, pts[j].longitude);
        // A leg of 100 m in a track of 1000 m gets 30 points. A leg of no length would get 0 and
        // is raised to 2. Inner track points come out twice, as the end of one leg and the start
        // of the next.
        const auto steps = static_cast<unsigned>(std::ceil(leg / total * 300.0));
        interpolateSegment(pts[j - 1], pts[j], steps > 2 ? steps : 2u, *dense);
    }
    traceFormatted("Interpolation%zu:%zu", n, dense->points.size());
    return dense;
}

void TrackAnimator::interpolateSegment(const TrackPoint& from, const TrackPoint& to, unsigned count, Track& track) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double speed = static_cast<double>(from.speed);
    if (count < 2) count = 2;
    // Stepped the short way: across the 180th meridian the end is taken on
    // the world copy beside the start, and each step is put back into
    // [-180, 180).
    const double toLongitude = geodesy::unwrapLongitude(to.longitude, from.longitude);
    // From 179 to -179 the end is taken as 181: with three points lon runs 179, 180, 181, stored
    // as 179, -180, -179.
    if (from.longitude != toLongitude) {
        const double step = (toLongitude - from.longitude) / (count - 1);
        const double slope = (to.latitude - from.latitude) / (toLongitude - from.longitude);
        double lon = from.longitude;
        for (unsigned i = 0; i < count; ++i) {
            track.addPoint(geodesy::normalLongitude(lon), (lon - from.longitude) * slope + from.latitude, nan, speed, 0);
            lon += step;
        }
    } else {
        // With equal longitudes the slope above would divide by zero, so latitude itself is
        // stepped. Two equal points give count copies of one place.
        const double step = (to.latitude - from.latitude) / (count - 1);
        double lat = from.latitude;
        for (unsigned i = 0; i < count; ++i) {
            track.addPoint(geodesy::normalLongitude(from.longitude), lat, nan, speed, 0);
            lat += step;
        }
    }
}

} // namespace qov
