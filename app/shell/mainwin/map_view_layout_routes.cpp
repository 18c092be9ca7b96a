// The main window's route editing and waypoint creation: at most one route
// editor (made by the overlays library's maker, owned by the window) and
// the waypoint creator made on first use. GUI thread only.

#include "app/shell/mainwin/map_view_layout.hpp"

#include <algorithm>
#include <iostream>
#include <utility>

namespace qov {

bool MapViewLayout::isRouteEditingOn() const { return routeEditor != nullptr; }

void MapViewLayout::startRouteEditing(TrackEntrySharedPtr entry, EditableRouteSharedPtr route, bool wayPointCollection) {
    if (routeEditor) return;
    const ChartOverlayMakers& makers = chartOverlayMakers();
    if (!makers.routeEditor) {
        std::cerr << "MapViewLayout::startRouteEditing: route editing is not available" << std::endl;
        return;
    }
    routeEditor = makers.routeEditor(*this, std::move(entry), std::move(route), wayPointCollection);
    if (!routeEditor) return;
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
    if (wayPointCreator.owner) return true;
    const ChartOverlayMakers& makers = chartOverlayMakers();
    if (makers.wayPointCreator) wayPointCreator = makers.wayPointCreator(*this);
    if (wayPointCreator.owner) return true;
    wayPointCreator = {};
    std::cerr << "MapViewLayout: waypoint creation is not available" << std::endl;
    return false;
}

void MapViewLayout::createWayPointAt(const QPoint& position) {
    if (ensureWayPointCreator() && wayPointCreator.underPointer) wayPointCreator.underPointer(position);
}

void MapViewLayout::createManualWayPoint() {
    if (ensureWayPointCreator() && wayPointCreator.manual) wayPointCreator.manual();
}

void MapViewLayout::createWayPointUsingGps() {
    if (ensureWayPointCreator() && wayPointCreator.usingGps) wayPointCreator.usingGps();
}

} // namespace qov
