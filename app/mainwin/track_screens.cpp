// The window's stored tracks, routes and waypoints: viewing and play-back,
// the route editor (at most one) and the waypoint creator made on first use,
// auto-routing, the measuring tool, the route manager and the statistics of
// the track being recorded. GUI thread only.

#include "app/mainwin/track_screens.hpp"

#include "app/overlays/auto_route_controller.hpp"
#include "app/overlays/distance_bearing_tool.hpp"
#include "app/overlays/editable_route_drawing.hpp"
#include "app/overlays/play_animator_overlay.hpp"
#include "app/overlays/route_creation_controller.hpp"
#include "app/overlays/waypoint_creator.hpp"
#include "app/overlays/waypoint_overlays.hpp"
#include "app/mainwin/map_view_layout.hpp"
#include "app/trackscreens/route_manager_dialog.hpp"
#include "app/trackmanager/track_manager.hpp"
#include "app/trackscreens/track_store_operation_util.hpp"
#include "qtapi/qnav_map.hpp"

#include <QToolButton>

#include <cmath>
#include <utility>

namespace qov {

TrackScreensHost::~TrackScreensHost() = default;

TrackScreens::TrackScreens(TrackScreensHost& window) : window(window) {}

// Deletes none of the overlays held by plain pointers: the window has to call the destroy and
// clear methods before this object goes.
TrackScreens::~TrackScreens() = default;

QObject* TrackScreens::wayPointCreatorObject() const { return wayPointCreator; }
QObject* TrackScreens::playAnimatorObject() const { return playAnimator; }

void TrackScreens::startRouteAssistance(RouteAugmentedWithAssistanceSharedPtr route) {
    window.startRouteAssistance(std::move(route));
}

void TrackScreens::anchorAlarmActionBody(double longitude, double latitude, bool stopOnly) {
    window.anchorAlarmActionBody(longitude, latitude, stopOnly);
}

void TrackScreens::clearAction() { window.clearAction(); }

void TrackScreens::centerMapOn(double latitude, double longitude) {
    QNavMap* map = window.mapWidget()->map;
    // An unusable position leaves the map where it is. The longitude need only be finite, while a
    // latitude of 90 still passes and 90.5 does not.
    if (!map || !std::isfinite(latitude) || !std::isfinite(longitude) || std::fabs(latitude) > 90) return;
    map->setCoordinate(QNav::Coordinate(latitude, longitude));
}

// ---------------------------------------------------------------------------
// Stored tracks, waypoint collections and play-back shown for viewing

void TrackScreens::addSimplifiedTrackArray(std::shared_ptr<std::vector<SimplifiedTrackSharedPtr>> tracks) {
    // Kept between calls: a second list goes to the same overlay until clearViewTracks() retires
    // it.
    if (!trackOverlay) trackOverlay = std::make_shared<SimplifiedTrackOverlay>(&window.overlayHost());
    window.enableClearControl(true);
    trackOverlay->showSimplifiedTracks(tracks);
}

void TrackScreens::relabelViewedTracks() {
    if (trackOverlay) trackOverlay->redrawLines();
}

// The move leaves trackOverlay empty, so the next list gets a new overlay although this one is
// deleted later. With nothing shown an empty pointer is handed over, which the window ignores.
void TrackScreens::clearViewTracks() { window.retireChartOverlay(std::move(trackOverlay)); }

void TrackScreens::addWayPointsOverlay(PoiCollectionSharedPtr collection, bool selectFirst, TrackEntrySharedPtr entry) {
    addWayPointsOverlay(std::move(collection),
                        selectFirst ? WayPointsOverlayArg::SelectFirstWaypoint : WayPointsOverlayArg::SelectNoWaypoint,
                        std::move(entry));
}

void TrackScreens::addWayPointsOverlay(PoiCollectionSharedPtr collection, WayPointsOverlayArg start, TrackEntrySharedPtr entry) {
    // The old collection has to be unregistered before the members are overwritten, or the window
    // would keep a controller nobody here could take off again.
    clearWayPointsOverlay();
    wayPointsOverlay =
        std::make_shared<WayPointsOverlay>(&window.overlayHost(), std::move(collection), start, std::move(entry), this);
    // A plain pointer to the object that wayPointsOverlay owns, in the type the window's registry
    // takes. It is valid just as long as that overlay is held.
    wayPointsController = wayPointsOverlay.get();
    window.addOverlayViewController(wayPointsController);
    window.updateGeometry();
    window.enableClearControl(true);
}

void TrackScreens::clearWayPointsOverlay() {
    if (!wayPointsOverlay) return;
    // Unregistered while the overlay still exists; the window is laid out again if it really was
    // in the registry. The deletion itself waits for the event loop, as a button of the overlay
    // may have led here.
    if (wayPointsController && window.removeOverlayViewController(wayPointsController)) window.updateGeometry();
    wayPointsController = nullptr;
    window.retireChartOverlay(std::move(wayPointsOverlay));
}

bool TrackScreens::selectWaypointInOverlay(int index) {
    if (!wayPointsOverlay) return false;
    // The index goes on unchecked; the result tells whether a collection is shown, not whether the
    // index named a waypoint in it.
    wayPointsOverlay->selectWaypoint(index);
    return true;
}

void TrackScreens::animateTrackEntriesOnMap(const std::vector<TrackEntrySharedPtr>& entries) {
    // playAnimator holds a single play-back, so a running one must be stopped and retired before
    // the pointer is replaced.
    clearPlayTracks();
    window.enableClearControl(true);
    playAnimator = new PlayAnimatorOverlay(&window.overlayHost());
    playAnimator->startAnimation(entries);
}

void TrackScreens::clearPlayTracks() {
    if (!playAnimator) return;
    PlayAnimatorOverlay* gone = playAnimator;
    // Cleared before the animation is stopped: should stopping lead back here, the nested call
    // finds nothing playing and returns, and the overlay is not retired twice.
    playAnimator = nullptr;
    gone->stopAnimation();
    window.retireChartOverlay(gone);
}

// ---------------------------------------------------------------------------
// Route editing and waypoint creation

bool TrackScreens::isRouteEditingOn() const { return routeEditor != nullptr; }

bool TrackScreens::hasUnsavedRouteEdits() const {
    // The editor is held by its base type. With no editor the cast gives null too, so the answer
    // is false.
    const auto* editor = dynamic_cast<const RouteCreationController*>(routeEditor);
    return editor && editor->hasUnsavedChanges();
}

void TrackScreens::startRouteEditing(TrackEntrySharedPtr entry, EditableRouteSharedPtr route, bool wayPointCollection) {
    // A second start is dropped without a word, its entry and route with it; callers ask
    // isRouteEditingOn() first or go through startNewRouteEditor(), which tells the user.
    if (routeEditor) return;
    routeEditor = new RouteCreationController(&window.overlayHost(), std::move(entry), std::move(route), wayPointCollection);
    window.addOverlayViewController(routeEditor);
    window.updateGeometry();
}

void TrackScreens::relabelRouteEditor() {
    auto* editor = dynamic_cast<RouteCreationController*>(routeEditor);
    if (editor && editor->drawing()) editor->drawing()->drawRouteLine();
}

void TrackScreens::startNewRouteEditor() {
    if (!routeEditor) {
        startRouteEditing(nullptr, nullptr, false);
        return;
    }
    window.report(
        QStringLiteral("Route Editing on."),
        QStringLiteral("A route editing session is already on. Please end that session before starting a new one."),
        true);
}

void TrackScreens::toggleRouteEditing() {
    if (!routeEditor) {
        startNewRouteEditor();
        return;
    }
    OverlayViewControllerDefaultImpl* editor = routeEditor;
    // Cleared before the editor is unregistered, so that whatever the window does while it lays
    // itself out already sees route editing as off.
    routeEditor = nullptr;
    if (window.removeOverlayViewController(editor)) window.updateGeometry();
    // Often called from one of the editor's own buttons: deleted later, or
    // by the window's destructor when the window goes first.
    retiredRouteEditors.retire(editor);
}

void TrackScreens::destroyRouteEditors() {
    // The running editor and the ended ones are kept apart: toggleRouteEditing() moves an editor
    // from the one to the other, so each is deleted once.
    deleteOverlayNow(window.mapWidget(), routeEditor);
    retiredRouteEditors.deleteAll();
}

bool TrackScreens::ensureWayPointCreator() {
    // A child of the window: it reaches the window as its overlays' host.
    if (!wayPointCreator) wayPointCreator = new DefaultWayPointCreater(window.overlayHost().hostWidget());
    return true;
}

void TrackScreens::createWayPointAt(const QPoint& position) {
    if (ensureWayPointCreator()) wayPointCreator->createWayPointAt(position);
}

void TrackScreens::createManualWayPoint() {
    if (ensureWayPointCreator()) wayPointCreator->createManualWayPoint();
}

void TrackScreens::createWayPointUsingGps() {
    if (ensureWayPointCreator()) wayPointCreator->createWayPointUsingGps();
}

// ---------------------------------------------------------------------------
// Auto-routing: switching the mode on and off, and deleting the controller
// before the window's children go

void TrackScreens::toggleAutoRouting() {
    if (!autoRouter) {
        // Stored before it is registered, because registering lays the window out and that may ask
        // autoRouteOverlay(). Ending goes the other way round: the member is cleared first, then
        // the controller is unregistered.
        autoRouter = new AutoRouteController(&window.overlayHost());
        window.addOverlayViewController(autoRouter); // lays the window out again
        return;
    }
    OverlayViewControllerDefaultImpl* ending = autoRouter;
    autoRouter = nullptr;
    window.removeOverlayViewController(ending); // lays out again when it was there
    retiredAutoRouters.retire(ending);
}

void TrackScreens::destroyAutoRouting() {
    deleteOverlayNow(window.mapWidget(), autoRouter);
    retiredAutoRouters.deleteAll();
}

// ---------------------------------------------------------------------------
// The measuring tool

void TrackScreens::toggleDistTool() {
    if (distanceTool) {
        // Taken off the registry first, since the tool is deleted on the next line rather than
        // retired, and the window would be left with a dangling pointer. For the same reason a
        // control of the tool itself must not call this directly.
        window.removeOverlayViewController(distanceTool);
        delete distanceTool;
        distanceTool = nullptr;
        window.updateGeometry();
    } else {
        distanceTool = new DistanceBearingViewController(&window.overlayHost());
        window.addOverlayViewController(distanceTool);
        window.updateGeometry();
    }
    // Comes last in both branches, as the button's look is read from distanceTool.
    updateDistToolIcon();
}

void TrackScreens::updateDistToolIcon() {
    // The button is null until the tool bar exists; the style then has to be set by a later call.
    if (QToolButton* button = window.toolButton(3))
        button->setStyleSheet(MapViewLayout::toolButtonStyleSheet(1.0, distanceTool != nullptr));
}

void TrackScreens::relabelDistanceTool() {
    auto* tool = dynamic_cast<DistanceBearingViewController*>(distanceTool);
    if (tool && tool->view()) tool->view()->followSettings();
}

void TrackScreens::destroyDistanceTool() { deleteOverlayNow(window.mapWidget(), distanceTool); }

// ---------------------------------------------------------------------------
// The route manager and the statistics of the track being recorded

void TrackScreens::routeManagerAction() {
    // Made once and reused; its parent is the host widget, which deletes it, so it is not deleted
    // here.
    if (!routeManager) routeManager = new RouteManagerBuilder(window.overlayHost().hostWidget(), this);
    routeManager->showRouteManager();
}

void TrackScreens::showCurrentTrackStats() {
    TrackManager& manager = TrackManager::instance();
    if (!manager.isRecording()) return;
    TrackEntrySharedPtr entry = manager.recordingEntry();
    // Recording may be on with no entry to show yet; then nothing opens.
    if (!entry) return;
    if (!trackStats) trackStats = new TrackStoreOperationUtil(window.overlayHost().hostWidget());
    // The analysis takes a list, here of the one track being recorded.
    trackStats->analyzeEntries({entry}, false);
}

} // namespace qov
