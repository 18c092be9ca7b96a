// The main window's route editing and waypoint creation: at most one route
// editor (owned by the window) and the waypoint creator made on first use.
// GUI thread only.

#include "app/overlays/route_creation_controller.hpp"
#include "app/overlays/waypoint_creator.hpp"
#include "app/shell/mainwin/map_view_layout.hpp"

#include <algorithm>
#include <utility>

namespace qov {

bool MapViewLayout::isRouteEditingOn() const { return routeEditor != nullptr; }

void MapViewLayout::startRouteEditing(TrackEntrySharedPtr entry, EditableRouteSharedPtr route, bool wayPointCollection) {
    if (routeEditor) return;
    routeEditor = new RouteCreationController(this, std::move(entry), std::move(route), wayPointCollection);
    addOverlayViewController(routeEditor);
    updateGeometry();
}

void MapViewLayout::startNewRouteEditor() {
    if (!routeEditor) {
        startRouteEditing(nullptr, nullptr, false);
        return;
    }
    report(QStringLiteral("Route Editing on."),
           QStringLiteral("A route editing session is already on. Please end that session before starting a new on."),
           true);
}

void MapViewLayout::toggleRouteEditing() {
    if (!routeEditor) {
        startNewRouteEditor();
        return;
    }
    OverlayViewControllerDefaultImpl* editor = routeEditor;
    routeEditor = nullptr;
    if (removeOverlayViewController(editor)) updateGeometry();
    // Often called from one of the editor's own buttons: deleted later, or
    // by the window's destructor when the window goes first.
    retiredRouteEditors.erase(std::remove_if(retiredRouteEditors.begin(), retiredRouteEditors.end(),
                                             [](const QPointer<QObject>& gone) { return gone.isNull(); }),
                              retiredRouteEditors.end());
    retiredRouteEditors.emplace_back(editor);
    editor->deleteLater();
}

void MapViewLayout::destroyRouteEditors() {
    if (routeEditor) {
        if (mapWindow) mapWindow->removeOverlayViewController(routeEditor);
        delete routeEditor;
        routeEditor = nullptr;
    }
    for (QPointer<QObject>& retired : retiredRouteEditors) delete retired.data();
    retiredRouteEditors.clear();
}

bool MapViewLayout::ensureWayPointCreator() {
    if (!wayPointCreator) wayPointCreator = new DefaultWayPointCreater(this);
    return true;
}

void MapViewLayout::createWayPointAt(const QPoint& position) {
    if (ensureWayPointCreator()) wayPointCreator->createWayPointAt(position);
}

void MapViewLayout::createManualWayPoint() {
    if (ensureWayPointCreator()) wayPointCreator->createManualWayPoint();
}

void MapViewLayout::createWayPointUsingGps() {
    if (ensureWayPointCreator()) wayPointCreator->createWayPointUsingGps();
}

} // namespace qov
