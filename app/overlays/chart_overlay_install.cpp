#include "app/overlays/chart_overlay_install.hpp"

#include "app/overlays/auto_route_controller.hpp"
#include "app/overlays/cross_hair.hpp"
#include "app/overlays/distance_bearing_tool.hpp"
#include "app/overlays/realtime_track_overlay.hpp"
#include "app/overlays/route_creation_controller.hpp"
#include "app/overlays/waypoint_creator.hpp"
#include "app/tracks/track_manager.hpp"
#include "app/shell/mainwin/map_view_layout.hpp"

#include <utility>

namespace qov {

void installChartOverlays() {
    ChartOverlayMakers makers;
    makers.crossHair = [](MapViewLayout& window) -> QWidget* {
        auto* view = new CrossHairView(&window);
        view->resize(view->preferredSize());
        return view;
    };
    makers.latLonBar = [](MapViewLayout& window) -> OverlayViewController* {
        return new LatLonBarController(&window, window.mapWidget());
    };
    makers.distanceTool = [](MapViewLayout& window) -> OverlayViewController* {
        return new DistanceBearingViewController(&window);
    };
    makers.realtimeOverlay = [](MapViewLayout& window) {
        auto* overlay = new RealtimeTrackOverlay(&window, TrackManager::instance());
        return ChartOverlayMakers::Live{overlay, overlay, overlay};
    };
    makers.autoRoute = [](MapViewLayout& window) -> OverlayViewControllerDefaultImpl* {
        return new AutoRouteController(&window);
    };
    makers.routeEditor = [](MapViewLayout& window, TrackEntrySharedPtr entry, EditableRouteSharedPtr route,
                            bool wayPointCollection) -> OverlayViewControllerDefaultImpl* {
        return new RouteCreationController(&window, std::move(entry), std::move(route), wayPointCollection);
    };
    makers.wayPointCreator = [](MapViewLayout& window) {
        auto* creator = new DefaultWayPointCreater(&window);
        ChartOverlayMakers::WayPointCreator made;
        made.owner = creator;
        made.underPointer = [creator](const QPoint& position) { creator->createWayPointAt(position); };
        made.manual = [creator] { creator->createManualWayPoint(); };
        made.usingGps = [creator] { creator->createWayPointUsingGps(); };
        return made;
    };
    setChartOverlayMakers(std::move(makers));
}

} // namespace qov
