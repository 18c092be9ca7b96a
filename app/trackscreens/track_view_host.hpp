#pragma once

// What the track, route and waypoint screens ask of the main window and of
// the live modes.
//
// TrackViewHost is the main window's side: the map, the overlays that show
// stored tracks and waypoints, route editing, route assistance and the
// anchor alarm. The main window's track screens implement it.
//
// TrackUiServices are the process-wide answers about the live modes and the
// store, read through one replaceable snapshot so that a test can give its
// own; by default they ask the track manager, the settings and the
// process-wide store.

#include "app/tracks/editable_route.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/tracks/poi.hpp"
#include "app/tracks/route_assistance.hpp"
#include "app/tracks/track.hpp"
#include "app/tracks/track_store.hpp"
#include "engine/base/export.hpp"

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace qov {

class TileDatabaseDeleter;

class QOV_EXPORT TrackViewHost {
public:
    virtual ~TrackViewHost();
    // Moves the map's centre there at once, keeping zoom and bearing.
    virtual void centerMapOn(double latitude, double longitude) = 0;
    // Shows the simplified tracks and routes on the map.
    virtual void addSimplifiedTrackArray(std::shared_ptr<std::vector<SimplifiedTrackSharedPtr>> tracks) = 0;
    // Plays the entries back on the map.
    virtual void animateTrackEntriesOnMap(const std::vector<TrackEntrySharedPtr>& entries) = 0;
    // Shows a waypoint collection; selectFirst selects (and centres on) its
    // first waypoint, otherwise the map stays where it is.
    virtual void addWayPointsOverlay(PoiCollectionSharedPtr collection, bool selectFirst, TrackEntrySharedPtr entry) = 0;
    // Selects a waypoint of the shown collection (centre and bubble); false
    // when no collection is shown.
    virtual bool selectWaypointInOverlay(int index) = 0;
    virtual bool isRouteEditingOn() const = 0;
    virtual void startRouteEditing(TrackEntrySharedPtr entry, EditableRouteSharedPtr route, bool wayPointCollection) = 0;
    virtual void startRouteAssistance(RouteAugmentedWithAssistanceSharedPtr route) = 0;
    // Sets the anchor alarm at the position, or only stops it.
    virtual void anchorAlarmActionBody(double longitude, double latitude, bool stopOnly) = 0;
    // Clears what the map shows for viewing.
    virtual void clearAction() = 0;
};

struct QOV_EXPORT TrackUiServices {
    // The store the screens list and the jobs work on.
    std::function<FileTrackStore&()> store;
    std::function<bool()> isRouteAssistanceOn;
    std::function<bool()> isAnchorWatchOn;
    // Takes a copy of the segment being recorded (before analysis or reverse).
    std::function<void()> copyCurrentSegment;
    // The copy last taken; null when nothing is being recorded.
    std::function<TrackSharedPtr()> currentSegmentCopy;
    std::function<bool()> hasAutoPilotConnection;
    // When no GPS provider is set up: tells the user, opens the settings and
    // returns true.
    std::function<bool(QWidget* parent)> promptGpsProviderMissing;
    // Opens the autopilot connection settings over the parent.
    std::function<void(QWidget* parent)> openAutoPilotSettings;

    // The track manager's, the settings' and the process-wide store's.
    static TrackUiServices standard();
};

QOV_EXPORT std::shared_ptr<const TrackUiServices> trackUiServices();
// Null restores the standard services.
QOV_EXPORT void setTrackUiServices(std::shared_ptr<const TrackUiServices> services);

} // namespace qov
