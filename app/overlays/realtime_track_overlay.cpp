#include "app/overlays/realtime_track_overlay.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/overlays/map_line_builders.hpp"
#include "app/overlays/my_location_overlay.hpp"
#include "app/overlays/zoom_line_thinner.hpp"
#include "app/host/window_host.hpp"
#include "app/trackmanager/track_manager.hpp"
#include "qtapi/marker_group.hpp"
#include "qtapi/polyline.hpp"
#include "qtapi/qnav_map.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace qov {

void applyLiveLineStyle(const std::shared_ptr<navglh::Polyline>& line) {
    if (!line) return;
    line->setLineColor(0xFFFF1493u);
    line->setLineWidth(RealtimeTrackOverlay::kLiveLineWidth);
}

RealtimeTrackOverlay::RealtimeTrackOverlay(WindowHost* window, TrackManager& tracks,
                                           std::shared_ptr<MyLocationOverlay> myLocation)
    : window(window), tracks(tracks), location(std::move(myLocation)) {
    // The window's own-position marker when it can make one for the same
    // track manager, so that its one-shot fixes and ours move the same marker.
    if (!location && window) {
        std::shared_ptr<MyLocationOverlay> shared = window->makeMyLocationOverlay();
        if (shared && &shared->trackManager() == &tracks) location = std::move(shared);
    }
    if (!location) location = std::make_shared<MyLocationOverlay>(window, tracks);
}

RealtimeTrackOverlay::~RealtimeTrackOverlay() {
    disconnect(zoomWatch);
    QNavMap* map = window ? overlayMap(*window) : nullptr;
    if (map) {
        if (line) map->removePolyline(line);
        if (settled) map->removePolyline(settled);
        if (tail) map->removePolyline(tail);
        if (waypoints) map->removeMarkerGroup(waypoints);
        // The window's marker outlives this overlay: a later one-shot fix
        // must not show it greyed.
        if (location) location->setFixLost(false);
    }
    window = nullptr;
}

void RealtimeTrackOverlay::onLocation(double longitude, double latitude, double heading, double speed) {
    if (!window) return;
    try {
        const bool moved = window->mapWidget()->isMovedByUser();
        const bool hasHeading = !std::isnan(heading);
        const double h = hasHeading ? heading : 0.0;
        // The window turns and recentres the map and moves its own-position
        // marker; a marker of our own (no window one to share) follows too.
        window->setCurrentLocation(longitude, latitude, !moved, hasHeading, h, !moved);
        if (location != window->myLocationOverlayObject())
            location->setLocation(longitude, latitude, false, hasHeading, static_cast<float>(h));
        // A course not known yet reads "--", not 0.
        window->setSpeedFeedbackView(speed, heading, true, latitude, longitude);
    } catch (const std::exception& e) {
        warningLine() << "RealtimeTrackOverlay::onLocation: " << e.what();
    }
}

void RealtimeTrackOverlay::onGpsStatus(bool hasFix) {
    if (!window) return;
    try {
        window->setUpTrackingStatusLabel(true, hasFix);
        // Once a fix was shown, losing it greys the marker and blanks the
        // course and speed; the next fix brings both back.
        if (!hasFix && tracks.lastFix()) {
            location->setFixLost(true);
            const std::shared_ptr<GpsLocationFix> last = tracks.lastFix();
            window->setSpeedFeedbackView(std::nan(""), std::nan(""), true, last->latitude, last->longitude);
        } else if (hasFix) {
            location->setFixLost(false);
        }
    } catch (const std::exception& e) {
        warningLine() << "RealtimeTrackOverlay::onGpsStatus: " << e.what();
    }
}

void RealtimeTrackOverlay::onError(bool locationReceived, QString message) {
    if (!window) return;
    if (!locationReceived) window->fatalGpsError(message);
    else window->gpsConnectionError(message);
}

void RealtimeTrackOverlay::onRecordedTrackChanged() {
    if (!window) return;
    try {
        redrawLiveLine();
        redrawLiveWaypoints();
    } catch (const std::exception& e) {
        warningLine() << "RealtimeTrackOverlay::onRecordedTrackChanged: " << e.what();
    }
}

void RealtimeTrackOverlay::redrawLiveLine() {
    const SimplifiedTrackSharedPtr track = tracks.liveSimplifiedTrack();
    const int64_t count = track ? static_cast<int64_t>(track->coordinates.size()) : 0;
    if (track != drawnTrack || count < drawnValueCount || !thinner) {
        // Another live track than the one drawn, or another zoom: start again.
        if (line) line->clear(true);
        if (settled) settled->clear(true);
        drawnTrack = track;
        drawnValueCount = 0;
        openRuns.clear();
        openChunkPoints = 0;
        QNavMap* map = overlayMap(*window);
        thinner = std::make_unique<ZoomLineThinner>(
            ZoomLineThinner::thinningZoomFor(map ? map->zoom() : std::numeric_limits<double>::quiet_NaN()),
            kLiveLineWidth);
        watchZoom();
    }
    if (count > drawnValueCount) appendToLiveLine(*track, count);
    // The open end: the thinner's (from the last point it drew on) and on
    // to the newest fix, which the live simplifier has not kept yet.
    std::vector<double> end = thinner->openEnd();
    double values[4];
    if (tracks.liveSimplifiedTrackTail(values) == 4 &&
        (end.size() < 2 || end[end.size() - 2] != values[2] || end[end.size() - 1] != values[3])) {
        if (end.empty()) end.assign(values, values + 2);
        end.push_back(values[2]);
        end.push_back(values[3]);
    }
    if (end.size() < 4) {
        // A line just begun (after a jump): nothing of the last one's end.
        if (tail) tail->clear(true);
    } else {
        if (tail) {
            drawCoordinateLine(*window, end.data(), unsigned(end.size()), tail, true, QString());
        } else {
            tail = drawCoordinateLine(*window, end.data(), unsigned(end.size()), nullptr, false, QString());
            applyLiveLineStyle(tail);
        }
    }
    drawnValueCount = count;
}

void RealtimeTrackOverlay::appendToLiveLine(const SimplifiedTrack& track, int64_t count) {
    const double* values = track.coordinates.data();
    // Where the receiver jumped the line breaks: no stroke across the gap.
    const std::vector<int>& breaks = track.pieceStarts;
    auto nextBreak = std::lower_bound(breaks.begin(), breaks.end(), int(drawnValueCount / 2));
    for (int64_t i = drawnValueCount; i + 1 < count; i += 2) {
        if (nextBreak != breaks.end() && *nextBreak == int(i / 2)) {
            thinner->breakLine();
            ++nextBreak;
        }
        thinner->add(values[i], values[i + 1]);
    }
    // The runs the thinner settled, each joined to the point drawn before
    // it; nothing drawn before is handed to the map again.
    const std::vector<std::vector<double>> runs = thinner->takeSettled();
    const bool created = !line;
    if (runs.empty()) {
        if (!created) return;
        // The line starts at the first point; its first leg comes with a
        // later one.
        line = drawCoordinateLine(*window, values, 2, nullptr, false, QString());
        if (!line) return;
    }
    for (const std::vector<double>& run : runs) {
        line = drawCoordinateLine(*window, run.data(), unsigned(run.size()), line, false, QString());
        if (!line) return;
        openRuns.push_back(run);
        openChunkPoints += int64_t(run.size() / 2);
    }
    if (created) applyLiveLineStyle(line);
    ++lineDraws;
    // The open chunk goes over to the settled line once it holds
    // kLiveLineChunkPoints: each map update of the open line stays that
    // small, and the settled one changes once per chunk.
    if (openChunkPoints >= 2 * int64_t(kLiveLineChunkPoints)) settleOpenChunk();
}

void RealtimeTrackOverlay::settleOpenChunk() {
    // Runs that join end to start go over as one.
    std::vector<std::vector<double>> joined;
    for (std::vector<double>& run : openRuns) {
        if (!joined.empty() && joined.back().size() >= 2 && run.size() >= 4 &&
            joined.back()[joined.back().size() - 2] == run[0] && joined.back().back() == run[1])
            joined.back().insert(joined.back().end(), run.begin() + 2, run.end());
        else
            joined.push_back(std::move(run));
    }
    const bool newSettled = !settled;
    for (const std::vector<double>& run : joined) {
        settled = drawCoordinateLine(*window, run.data(), unsigned(run.size()), settled, false, QString());
        if (!settled) break;
    }
    if (newSettled) applyLiveLineStyle(settled);
    line->clear(true);
    openRuns.clear();
    openChunkPoints = 0;
}

double RealtimeTrackOverlay::thinnedZoom() const {
    return thinner ? thinner->zoom() : std::numeric_limits<double>::quiet_NaN();
}

void RealtimeTrackOverlay::watchZoom() {
    if (zoomWatch) return;
    QNavMap* map = overlayMap(*window);
    if (!map) return;
    zoomWatch = connect(map, &QNavMap::mapChanged, this, [this](QNavMap::MapChange change) {
        if (change == QNavMap::MapChangeRegionDidChange || change == QNavMap::MapChangeRegionDidChangeAnimated)
            onMapRegionChanged();
    });
}

void RealtimeTrackOverlay::onMapRegionChanged() {
    if (!window || !thinner) return;
    try {
        QNavMap* map = overlayMap(*window);
        if (!map || !ZoomLineThinner::needsRethinning(thinner->zoom(), map->zoom())) return;
        thinner.reset();
        redrawLiveLine();
    } catch (const std::exception& e) {
        warningLine() << "RealtimeTrackOverlay::onMapRegionChanged: " << e.what();
    }
}

void RealtimeTrackOverlay::redrawLiveWaypoints() {
    const SimplifiedTrackSharedPtr track = tracks.liveSimplifiedTrack();
    if (!track) {
        drawnWaypointCount = 0;
        return;
    }
    const int n = track->waypoints.size();
    if (!waypoints)
        waypoints = drawWaypointMarkers(*window, track->waypoints, nullptr, false);
    else if (n != drawnWaypointCount)
        drawWaypointMarkers(*window, track->waypoints, waypoints, true);
    drawnWaypointCount = n;
}

void RealtimeTrackOverlay::mapMovedByUserChanged(bool moved, bool fromCompassButton) {
    if (!window) return;
    if (moved) {
        const bool hidden = fromCompassButton && AppOptions::instance().cdFlag();
        window->setMyLocLabel(QStringLiteral("Resume"), !hidden);
    } else {
        window->setMyLocLabel(QString(), false);
    }
}

void RealtimeTrackOverlay::resumeFollowing() {
    if (!window) return;
    window->mapWidget()->setMovedByUser(false);
    const std::shared_ptr<GpsLocationFix> fix = tracks.lastFix();
    if (fix) onLocation(fix->longitude, fix->latitude, fix->heading, fix->speed);
}

} // namespace qov
