/*
 * Fills a table of factory functions for the chart overlays and registers it in one call.
 * Installing builds no overlay: each one is created when its maker is called with the window it
 * belongs to. Besides the makers, the table holds functions that forward values to an overlay made
 * earlier, such as a location, a wind direction or a waypoint index. The makers capture nothing
 * from the installing function, so they stay valid after it returns.
 */
#include "app/overlays/chart_overlay_install.hpp"

#include "app/overlays/auto_route_controller.hpp"
#include "app/overlays/cross_hair.hpp"
#include "app/overlays/distance_bearing_tool.hpp"
#include "app/overlays/my_location_overlay.hpp"
#include "app/overlays/anchor_alarm_overlay.hpp"
#include "app/overlays/overlay_images.hpp"
#include "app/overlays/play_animator_overlay.hpp"
#include "app/overlays/realtime_track_overlay.hpp"
#include "app/overlays/route_creation_controller.hpp"
#include "app/overlays/route_assistance_banner.hpp"
#include "app/overlays/waypoint_overlays.hpp"
#include "app/overlays/waypoint_creator.hpp"
#include "app/tracks/track_manager.hpp"
#include "app/shell/mainwin/map_view_layout.hpp"

#include <QPointer>

#include <utility>

namespace qov {

void installChartOverlays() {
    ChartOverlayMakers makers;
    makers.crossHair = [](MapViewLayout& window) -> QWidget* {
        auto* view = new CrossHairView(&window);
        // The view gets its size here but no position.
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
        // The same overlay fills three fields, and the callback holds it by plain pointer, so the
        // callback may be used only while the overlay exists.
        return ChartOverlayMakers::Live{overlay, overlay, overlay, [overlay] { overlay->resumeFollowing(); }};
    };
    makers.autoRoute = [](MapViewLayout& window) -> OverlayViewControllerDefaultImpl* {
        return new AutoRouteController(&window);
    };
    makers.myLocationOverlay = [](MapViewLayout& window) {
        // Handed out as a shared pointer, unlike the makers that return a plain one, so the
        // overlay lives as long as someone holds it.
        return std::make_shared<MyLocationOverlay>(&window, TrackManager::instance());
    };
    // Longitude comes before latitude here, the reverse of the order in QNav::Coordinate.
    makers.setMyLocation = [](MyLocationOverlay& overlay, double longitude, double latitude, bool recentre,
                              bool showPredictor, float heading) {
        overlay.setLocation(longitude, latitude, recentre, showPredictor, heading);
    };
    makers.setWindDirection = [](MyLocationOverlay& overlay, double degrees) { overlay.setWindDirection(degrees); };
    makers.routeEditor = [](MapViewLayout& window, TrackEntrySharedPtr entry, EditableRouteSharedPtr route,
                            bool wayPointCollection) -> OverlayViewControllerDefaultImpl* {
        // The entry and the route arrive by value and are moved on, which saves a second copy of
        // each shared pointer.
        return new RouteCreationController(&window, std::move(entry), std::move(route), wayPointCollection);
    };
    makers.simplifiedTrackOverlay = [](MapViewLayout& window) {
        return std::make_shared<SimplifiedTrackOverlay>(&window);
    };
    makers.showSimplifiedTracks = [](SimplifiedTrackOverlay& overlay,
                                     const std::shared_ptr<std::vector<SimplifiedTrackSharedPtr>>& tracks) {
        overlay.showSimplifiedTracks(tracks);
    };
    makers.wayPointsOverlay = [](MapViewLayout& window, PoiCollectionSharedPtr collection, int start,
                                 TrackEntrySharedPtr entry) {
        auto overlay = std::make_shared<WayPointsOverlay>(&window, std::move(collection), start, std::move(entry), &window);
        // The plain pointer has to be taken before the next line moves the shared one, which is
        // empty afterwards. It does not keep the overlay alive; the shared pointer beside it does.
        OverlayViewController* controller = overlay.get();
        return ChartOverlayMakers::WayPoints{std::move(overlay), controller};
    };
    makers.selectWaypoint = [](WayPointsOverlay& overlay, int index) { overlay.selectWaypoint(index); };
    makers.playBack = [](MapViewLayout& window, const std::vector<TrackEntrySharedPtr>& entries) {
        auto* overlay = new PlayAnimatorOverlay(&window);
        // The animation is already started when the caller receives the overlay.
        overlay->startAnimation(entries);
        // The stop callback may outlive the overlay. QPointer turns null when the object is
        // destroyed, so a late stop does nothing instead of reaching a deleted object.
        QPointer<PlayAnimatorOverlay> guarded(overlay);
        return ChartOverlayMakers::PlayBack{overlay, [guarded] {
                                                if (guarded) guarded->stopAnimation();
                                            }};
    };
    makers.anchorOverlay = [](MapViewLayout& window) -> QObject* {
        return new AnchorAlarmOverlay(&window, TrackManager::instance());
    };
    makers.prepareAnchorAlarmSound = [](MapViewLayout& window) {
        // The settings come from the map widget, so without one nothing is prepared.
        if (window.mapWidget()) prepareAnchorAlarmSoundPath(window.mapWidget()->settings);
    };
    makers.routeAssistanceBanner = [](MapViewLayout& window) {
        auto* banner = new RouteAssistanceUI(&window, TrackManager::instance());
        return ChartOverlayMakers::Banner{banner, banner};
    };
    makers.wayPointCreator = [](MapViewLayout& window) {
        auto* creator = new DefaultWayPointCreater(&window);
        // The three callbacks share one creator, which is also returned as the owner. They hold it
        // by plain pointer and are valid only while it lives.
        ChartOverlayMakers::WayPointCreator made;
        made.owner = creator;
        made.underPointer = [creator](const QPoint& position) { creator->createWayPointAt(position); };
        made.manual = [creator] { creator->createManualWayPoint(); };
        made.usingGps = [creator] { creator->createWayPointUsingGps(); };
        return made;
    };
    // Registered last, so the table is complete when it is handed over.
    setChartOverlayMakers(std::move(makers));
}

} // namespace qov
