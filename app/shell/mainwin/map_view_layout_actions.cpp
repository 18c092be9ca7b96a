// The main window's host calls of its own position and live modes (carried
// out by LiveModes), and the Clear action.

#include "app/shell/mainwin/map_view_layout.hpp"
#include "app/core/guarded_call.hpp"
#include "app/shell/mainwin/toolbar_fit.hpp"
#include "app/shell/mainwin/track_screens.hpp"

#include "app/core/app_options.hpp"
#include "app/core/geo.hpp"
#include "app/core/weather_units.hpp"
#include "app/nmea/anchor_watch.hpp"
#include "app/nmea/gps_settings_item.hpp"
#include "app/nmea/nmea_managers.hpp"
#include "app/overlays/anchor_alarm_overlay.hpp"
#include "app/overlays/my_location_overlay.hpp"
#include "app/overlays/overlay_images.hpp"
#include "app/overlays/realtime_track_overlay.hpp"
#include "app/overlays/route_assistance_banner.hpp"
#include "app/shell/file_utils.hpp"
#include "app/shell/ui/options_dialog.hpp"
#include "app/shell/ui/small_widgets.hpp"
#include "app/shell/ui/widget_builders.hpp"
#include "app/stations/station_list_page.hpp"
#include "app/stations/tide_db_download.hpp"
#include "app/tracks/track_manager.hpp"
#include "app/weather/app_magnetic_model.hpp"
#include "app/weather/geomagnetic_field.hpp"
#include "app/weather/shared_magnetic_model.hpp"
#include "app/weather/wmm_download.hpp"
#include "app/core/qov_exception.hpp"
#include "qtapi/qnav_map.hpp"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>
#include <limits>

namespace qov {

// ---------------------------------------------------------------------------
// Own position and live modes, as the overlays' and screens' host

void MapViewLayout::setCurrentLocation(double longitude, double latitude, bool recentre, bool headingValid,
                                       double heading, bool rotate) {
    // Longitude comes before latitude here, while setSpeedFeedbackView takes latitude first. Both
    // are plain doubles, so a swap compiles: 54 N, 10 E is passed as (10, 54) here, but ends that
    // call as (54, 10).
    liveModes().setCurrentLocation(longitude, latitude, recentre, headingValid, heading, rotate);
}
void MapViewLayout::setSpeedFeedbackView(double speed, double heading, bool valid, double latitude, double longitude) {
    // The validity flag follows the heading here, whereas setCurrentLocation has it in front of
    // the heading.
    liveModes().setSpeedFeedbackView(speed, heading, valid, latitude, longitude);
}
void MapViewLayout::setUpTrackingStatusLabel(bool visible, bool hasFix) {
    liveModes().setUpTrackingStatusLabel(visible, hasFix);
}
void MapViewLayout::setMyLocLabel(const QString& text, bool visible) { liveModes().setMyLocLabel(text, visible); }
void MapViewLayout::fatalGpsError(const QString& message) { liveModes().fatalGpsError(message); }
void MapViewLayout::startRouteAssistance(RouteAugmentedWithAssistanceSharedPtr route) {
    // The by-value parameter is this call's own share of the route, so moving it hands that share
    // on without another reference count change.
    liveModes().startRouteAssistance(std::move(route));
}
std::shared_ptr<MyLocationOverlay> MapViewLayout::makeMyLocationOverlay() { return liveModes().makeMyLocationOverlay(); }
const std::shared_ptr<MyLocationOverlay>& MapViewLayout::myLocationOverlayObject() const {
    // The reference is passed through without taking a share; a caller that needs the overlay to
    // outlive a later release must copy the pointer.
    return liveModes().myLocationOverlayObject();
}

// ---------------------------------------------------------------------------
// Map content

void MapViewLayout::clearAction() {
    // Each group is cleared unconditionally, since one Clear button serves them all and nothing
    // here records which of them is on the map. Route editing, auto-routing and the measuring tool
    // get no call here; they have their own toggles.
    trackScreens().clearViewTracks();
    trackScreens().clearWayPointsOverlay();
    liveModes().clearMyLocation();
    trackScreens().clearPlayTracks();
    stationLayers().clearStationOverlay();
    // Comes last, once the groups above have been told to clear. Showing tracks, waypoints,
    // stations or a play-back turns the button on again.
    enableClearControl(false);
}

} // namespace qov
