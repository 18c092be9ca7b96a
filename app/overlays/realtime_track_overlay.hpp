#pragma once

// The live side of a GPS fix: the own position (through the main window and
// its MyLocationOverlay), the course and speed read-out, the tracking
// status, the recorded track and its waypoints drawn as the recording grows,
// and "Resume" while the user has moved the map.
//
// A follower of the track manager and the map widget's interacting
// listener; GUI thread only. The track line grows by the points the live
// simplifier keeps, thinned to what the map's zoom can show
// (ZoomLineThinner: a night's swings at anchor are drawn once, not 240
// times over) and appended: what was drawn is never handed to the map
// again, so a fix costs the same after a night as at the start. It is drawn
// as two lines, the open chunk of up to kLiveLineChunkPoints points and the
// settled chunks before it, so that a map update of the line that changes
// with every kept point stays small; the open end, from the last point drawn
// to the newest fix, is the tail line. Zooming in past what the thinned line
// holds (or well out) draws the line again, thinned for the new zoom.

#include "app/guidance/location_follower.hpp"
#include "app/shell/map_view_hooks.hpp"
#include "engine/base/export.hpp"

#include <QMetaObject>
#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

namespace navglh {
class MarkerGroup;
class Polyline;
} // namespace navglh

namespace qov {

class WindowHost;
class SimplifiedTrack;
class MyLocationOverlay;
class TrackManager;
class ZoomLineThinner;

// Colour 0xFFFF1493, width 5.
QOV_EXPORT void applyLiveLineStyle(const std::shared_ptr<navglh::Polyline>& line);

class QOV_EXPORT RealtimeTrackOverlay : public QObject,
                                        public LocationFollowerDelegate,
                                        public MapViewInteractingListener {
    Q_OBJECT
public:
    // `window` is not owned; without an own-position overlay given, the
    // window's is shared, or one of its own is made.
    static constexpr int kLiveLineChunkPoints = 256;
    static constexpr float kLiveLineWidth = 5;

    RealtimeTrackOverlay(WindowHost* window, TrackManager& tracks,
                         std::shared_ptr<MyLocationOverlay> myLocation = nullptr);
    ~RealtimeTrackOverlay() override;

    void onLocation(double longitude, double latitude, double heading, double speed) override;
    void onGpsStatus(bool hasFix) override;
    void onRecordedTrackChanged() override;
    void onError(bool locationReceived, QString message) override;
    void mapMovedByUserChanged(bool moved, bool fromCompassButton) override;

    void resumeFollowing();

    const std::shared_ptr<MyLocationOverlay>& myLocation() const { return location; }
    // The open chunk of the track line, and the chunks settled before it.
    const std::shared_ptr<navglh::Polyline>& trackLine() const { return line; }
    const std::shared_ptr<navglh::Polyline>& settledTrackLine() const { return settled; }
    const std::shared_ptr<navglh::Polyline>& tailLine() const { return tail; }
    // How often points were added to the track line.
    int trackLineDraws() const { return lineDraws; }
    // The zoom the drawn line is thinned for (NaN before it is drawn).
    double thinnedZoom() const;

private:
    void redrawLiveLine();
    void appendToLiveLine(const SimplifiedTrack& track, int64_t count);
    void settleOpenChunk();
    void redrawLiveWaypoints();
    void watchZoom();
    void onMapRegionChanged();

    WindowHost* window;
    TrackManager& tracks;
    std::shared_ptr<MyLocationOverlay> location;
    std::shared_ptr<navglh::Polyline> line;
    std::shared_ptr<navglh::Polyline> settled;
    std::shared_ptr<navglh::Polyline> tail;
    std::shared_ptr<SimplifiedTrack> drawnTrack;
    int64_t drawnValueCount = 0;
    std::unique_ptr<ZoomLineThinner> thinner;
    // The runs of the open chunk, as handed to `line`, and their points.
    std::vector<std::vector<double>> openRuns;
    int64_t openChunkPoints = 0;
    QMetaObject::Connection zoomWatch;
    std::shared_ptr<navglh::MarkerGroup> waypoints;
    int drawnWaypointCount = 0;
    int lineDraws = 0;
};

} // namespace qov
