// The main window's side of auto-routing: switching the mode on and off, and
// deleting the controller before the window's children go.

#include "app/overlays/auto_route_controller.hpp"
#include "app/shell/mainwin/map_view_layout.hpp"

namespace qov {

void MapViewLayout::toggleAutoRouting() {
    if (!autoRouter) {
        autoRouter = new AutoRouteController(this);
        addOverlayViewController(autoRouter); // lays the window out again
        return;
    }
    OverlayViewControllerDefaultImpl* ending = autoRouter;
    autoRouter = nullptr;
    removeOverlayViewController(ending); // lays out again when it was there
    retiredAutoRouters.emplace_back(ending);
    ending->deleteLater();
}

void MapViewLayout::destroyAutoRouting() {
    if (autoRouter) {
        if (mapWindow) mapWindow->removeOverlayViewController(autoRouter);
        delete autoRouter;
        autoRouter = nullptr;
    }
    for (QPointer<QObject>& retired : retiredAutoRouters) {
        delete retired.data();
    }
    retiredAutoRouters.clear();
}

} // namespace qov
