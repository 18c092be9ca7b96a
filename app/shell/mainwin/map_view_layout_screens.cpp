// The main window's side of the screens it opens: the route manager and the
// statistics of the track being recorded.

#include "app/shell/mainwin/map_view_layout.hpp"

#include "app/tracks/route_manager_dialog.hpp"
#include "app/tracks/track_manager.hpp"
#include "app/tracks/track_store_operation_util.hpp"
#include "qtapi/qnav_map.hpp"

#include <cmath>

namespace qov {

// ---------------------------------------------------------------------------
// Tracks, routes and waypoints

void MapViewLayout::routeManagerAction() {
    if (!routeManager) routeManager = new RouteManagerBuilder(this, this);
    routeManager->showRouteManager();
}

void MapViewLayout::showCurrentTrackStats() {
    TrackManager& manager = TrackManager::instance();
    if (!manager.isRecording()) return;
    TrackEntrySharedPtr entry = manager.recordingEntry();
    if (!entry) return;
    if (!trackStats) trackStats = new TrackStoreOperationUtil(this);
    trackStats->analyzeEntries({entry}, false);
}

void MapViewLayout::centerMapOn(double latitude, double longitude) {
    QNavMap* map = mapWindow->map;
    if (!map || !std::isfinite(latitude) || !std::isfinite(longitude) || std::fabs(latitude) > 90) return;
    map->setCoordinate(QNav::Coordinate(latitude, longitude));
}

} // namespace qov
