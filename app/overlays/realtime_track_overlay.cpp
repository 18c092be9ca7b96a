#include "app/overlays/realtime_track_overlay.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/overlays/map_line_builders.hpp"
#include "app/overlays/my_location_overlay.hpp"
#include "app/host/window_host.hpp"
#include "app/trackmanager/track_manager.hpp"
#include "qtapi/marker_group.hpp"
#include "qtapi/polyline.hpp"
#include "qtapi/qnav_map.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

namespace qov {

void applyLiveLineStyle(const std::shared_ptr<navglh::Polyline>& line) {
    if (!line) return;
    line->setLineColor(0xFFFF1493u);
    line->setLineWidth(5);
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
    if (window && !locationReceived) window->fatalGpsError(message);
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
    if (track != drawnTrack || count < drawnValueCount) {
        // Another live track than the one drawn: start again.
        if (line) line->clear(true);
        if (settled) settled->clear(true);
        drawnTrack = track;
        drawnValueCount = 0;
        openChunkStart = 0;
    }
    if (count >= 2 && (!line || count != drawnValueCount)) appendToLiveLine(*track, count);
    double values[4];
    if (tracks.liveSimplifiedTrackTail(values) == 4) {
        if (tail) {
            drawCoordinateLine(*window, values, 4, tail, true, QString());
        } else {
            tail = drawCoordinateLine(*window, values, 4, nullptr, false, QString());
            applyLiveLineStyle(tail);
        }
    }
    drawnValueCount = count;
}

void RealtimeTrackOverlay::appendToLiveLine(const SimplifiedTrack& track, int64_t count) {
    const double* values = track.coordinates.data();
    // The new points, joined to the last one drawn; nothing drawn before is
    // handed to the map again.
    const int64_t from = std::max<int64_t>(drawnValueCount - 2, 0);
    const bool created = !line;
    line = drawCoordinateLine(*window, values + from, unsigned(count - from), line, false, QString());
    if (created) applyLiveLineStyle(line);
    ++lineDraws;
    // The open chunk goes over to the settled line once it holds
    // kLiveLineChunkPoints: each map update of the open line stays that
    // small, and the settled one changes once per chunk.
    if (count - openChunkStart < 2 * int64_t(kLiveLineChunkPoints)) return;
    const bool newSettled = !settled;
    settled = drawCoordinateLine(*window, values + openChunkStart, unsigned(count - openChunkStart), settled, false,
                                 QString());
    if (newSettled) applyLiveLineStyle(settled);
    line->clear(true);
    openChunkStart = count - 2;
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
