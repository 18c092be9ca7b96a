#pragma once

// The main window's share for stored tracks, routes and waypoints: the
// tracks, waypoint collections and play-back shown for viewing, the route
// editor and the waypoint creator, auto-routing, the measuring tool, the
// route manager and the statistics of the track being recorded. It answers
// the track, route and waypoint screens (TrackViewHost) in the window's
// place; route assistance and the anchor alarm it hands on to the window's
// live modes.
//
// Owned by the window, which it must not outlive; the overlays it makes are
// hosted by the window. GUI thread only.

#include "app/host/window_host.hpp"
#include "app/mainwin/retired_objects.hpp"
#include "app/trackscreens/track_view_host.hpp"
#include "engine/base/export.hpp"

#include <QPoint>

#include <memory>
#include <vector>

class QObject;
class QString;
class QToolButton;

namespace qov {

class DefaultWayPointCreater;
class OverlayViewController;
class OverlayViewControllerDefaultImpl;
class PlayAnimatorOverlay;
class RouteManagerBuilder;
class SimplifiedTrackOverlay;
class TrackStoreOperationUtil;
class WayPointsOverlay;

// What the track screens ask of the window: the window as their overlays'
// host, the map, the registry of overlay controllers, the Clear button and
// action, the Measure tool button, the message box, the deferred deletion of
// overlays, and the live modes they hand on to.
class TrackScreensHost {
public:
    virtual ~TrackScreensHost();
    virtual WindowHost& overlayHost() = 0;
    virtual MapWindow* mapWidget() const = 0;
    virtual void addOverlayViewController(OverlayViewController* controller) = 0;
    virtual bool removeOverlayViewController(OverlayViewController* controller) = 0;
    virtual void updateGeometry() = 0;
    virtual void enableClearControl(bool show) = 0;
    virtual void clearAction() = 0;
    // The tool bar's buttons by index (0..5); null before they exist.
    virtual QToolButton* toolButton(int index) const = 0;
    virtual void report(const QString& title, const QString& text, bool isError) = 0;
    // Deletes an overlay once control is back in the event loop.
    virtual void retireChartOverlay(QObject* overlay) = 0;
    virtual void retireChartOverlay(std::shared_ptr<void> overlay) = 0;
    // Carried out by the live modes.
    virtual void startRouteAssistance(RouteAugmentedWithAssistanceSharedPtr route) = 0;
    virtual void anchorAlarmActionBody(double longitude, double latitude, bool stopOnly) = 0;
};

class QOV_EXPORT TrackScreens : public TrackViewHost {
public:
    explicit TrackScreens(TrackScreensHost& window);
    ~TrackScreens() override;
    TrackScreens(const TrackScreens&) = delete;
    TrackScreens& operator=(const TrackScreens&) = delete;

    // ----- What the track, route and waypoint screens ask of the window.
    void centerMapOn(double latitude, double longitude) override;
    void addSimplifiedTrackArray(std::shared_ptr<std::vector<SimplifiedTrackSharedPtr>> tracks) override;
    void clearViewTracks();
    // Ends a running play-back first.
    void animateTrackEntriesOnMap(const std::vector<TrackEntrySharedPtr>& entries) override;
    void clearPlayTracks();
    // Replaces the shown collection, `start` selected.
    void addWayPointsOverlay(PoiCollectionSharedPtr collection, WayPointsOverlayArg start, TrackEntrySharedPtr entry);
    // selectFirst: the first waypoint selected, else none.
    void addWayPointsOverlay(PoiCollectionSharedPtr collection, bool selectFirst, TrackEntrySharedPtr entry) override;
    // The shown collection's overlay, empty when none; a copy must not
    // outlive the window (the overlay takes its buttons off the window).
    std::shared_ptr<WayPointsOverlay> getWayPointsOverlay() const { return wayPointsOverlay; }
    void clearWayPointsOverlay();
    bool selectWaypointInOverlay(int index) override;
    bool isRouteEditingOn() const override;
    void startRouteEditing(TrackEntrySharedPtr entry, EditableRouteSharedPtr route, bool wayPointCollection) override;
    // "New Route": a new route editor, or a message while one runs.
    void startNewRouteEditor();
    // Ends the running route editor (deleted later), or starts a new one.
    void toggleRouteEditing();
    OverlayViewControllerDefaultImpl* routeEditorOverlay() const { return routeEditor; }
    // A route editor runs with changes made since it opened or last saved.
    bool hasUnsavedRouteEdits() const;
    // The running route editor's leg labels again, in the settings' unit
    // and bearing reference.
    void relabelRouteEditor();
    // The measuring tool's label, while it is on, likewise.
    void relabelDistanceTool();
    // "New WayPoint": under a point of the map widget, typed in, or at the
    // GPS position; the creator is made on first use.
    void createWayPointAt(const QPoint& position);
    void createManualWayPoint();
    void createWayPointUsingGps();
    QObject* wayPointCreatorObject() const;
    // The live modes' and the window's own: handed on to the live modes and
    // to the window.
    void startRouteAssistance(RouteAugmentedWithAssistanceSharedPtr route) override;
    void anchorAlarmActionBody(double longitude, double latitude, bool stopOnly) override;
    void clearAction() override;

    // ----- Auto-routing: switches the mode on (a new controller, registered
    // as overlay) or off (unregistered and deleted later).
    void toggleAutoRouting();
    OverlayViewControllerDefaultImpl* autoRouteOverlay() const { return autoRouter; }

    // ----- "Measure": opens the measuring tool, or closes it when open; the
    // tool button shows whether it is open.
    void toggleDistTool();
    void updateDistToolIcon();
    OverlayViewController* distanceToolOverlay() const { return distanceTool; }

    // ----- The screens of the tool bar and the menus.
    void routeManagerAction();
    void showCurrentTrackStats();

    // The viewed tracks' and routes' leg labels in the units the settings
    // hold now.
    void relabelViewedTracks();

    // ----- For the tests.
    const std::shared_ptr<SimplifiedTrackOverlay>& simplifiedTrackOverlay() const { return trackOverlay; }
    QObject* playAnimatorObject() const;

    // ----- Window destruction, in the window's order: each deletes its
    // overlays while the window's widgets and the map widget still exist.
    // Deletes the auto-route controller, running or ended.
    void destroyAutoRouting();
    // Deletes the route editor, running or retired.
    void destroyRouteEditors();
    void destroyDistanceTool();

private:
    bool ensureWayPointCreator();

    TrackScreensHost& window;
    // Created on first use; children of the window, which deletes them.
    RouteManagerBuilder* routeManager = nullptr;
    TrackStoreOperationUtil* trackStats = nullptr;
    DefaultWayPointCreater* wayPointCreator = nullptr;
    OverlayViewController* distanceTool = nullptr;
    // The running auto-route controller; ended ones wait for their deferred
    // delete or for the window's destructor, whichever comes first.
    OverlayViewControllerDefaultImpl* autoRouter = nullptr;
    RetiredObjects retiredAutoRouters;
    // At most one route editor; ended ones wait for their deferred delete,
    // or for the window's destructor, whichever comes first.
    OverlayViewControllerDefaultImpl* routeEditor = nullptr;
    RetiredObjects retiredRouteEditors;
    std::shared_ptr<SimplifiedTrackOverlay> trackOverlay;
    std::shared_ptr<WayPointsOverlay> wayPointsOverlay;
    OverlayViewController* wayPointsController = nullptr;
    PlayAnimatorOverlay* playAnimator = nullptr;
};

} // namespace qov
