/*
 * Draws the boat's own position as a marker, with a heading predictor in the same marker group and
 * a wind arrow in a second one. Each fix enters through setLocation, which brings the latitude
 * onto the chart, makes the group and markers on first use and moves them afterwards. The pointers
 * double as state: null means not drawn, so removing a marker must also reset its pointer. A NaN
 * coordinate only hides the groups, and the next valid fix shows them again.
 */
#include "app/overlays/my_location_overlay.hpp"

#include "app/nmea/nmea_tracking.hpp"
#include "app/overlays/bubble_view.hpp"
#include "app/overlays/map_line_builders.hpp"
#include "app/overlays/overlay_images.hpp"
#include "app/host/window_host.hpp"
#include "app/trackmanager/track_manager.hpp"
#include "app/tracks/poi.hpp"
#include "qtapi/marker_group.hpp"
#include "qtapi/qnav_map.hpp"

#include <cmath>
#include <limits>

namespace qov {

namespace {

// NaN stands for no wind data; updateWindMarker then takes the arrow off the map.
double nmeaWindAngle() {
    nmea::NmeaTrackingManager& manager = nmea::NmeaTrackingManager::instance();
    if (!manager.isRunning()) return std::numeric_limits<double>::quiet_NaN();
    return manager.getWindDirection();
}

} // namespace

MyLocationOverlay::MyLocationOverlay(WindowHost* window, TrackManager& tracks)
    : window(window), tracks(tracks), windSource(nmeaWindAngle) {}

MyLocationOverlay::~MyLocationOverlay() {
    QNavMap* map = window ? overlayMap(*window) : nullptr;
    if (map) {
        if (group) map->removeMarkerGroup(group);
        if (windGroup) map->removeMarkerGroup(windGroup);
    }
    position.reset();
    predictor.reset();
    wind.reset();
    if (callout) {
        if (window) window->removeOverlayViewController(callout);
        delete callout;
    }
}

std::string MyLocationOverlay::asset(const std::string& relative) const {
    return overlayAssetFilePath(window->mapWidget()->settings, relative);
}

// Without a map the group stays null, so callers test it again after this call.
void MyLocationOverlay::ensureGroup() {
    if (group) return;
    QNavMap* map = overlayMap(*window);
    if (!map) return;
    group = map->makeAndAddMarkerGroup(true, 300);
    // Whatever is drawn later (a route being edited, the live track) never
    // covers the boat.
    group->setKeptOnTop(true);
}

// The NaN coordinates take setLocation's early exit, so the other arguments are not used.
void MyLocationOverlay::hide() { setLocation(std::nan(""), std::nan(""), false, false, 0); }

void MyLocationOverlay::setHidden(bool hidden) {
    ensureGroup();
    if (hidden) hideBeyondTheChartCallout();
    if (group) group->setVisibility(!hidden);
    if (windGroup) windGroup->setVisibility(!hidden);
}

// The state is stored even before a marker exists, because setLocation picks the image from it
// when it makes the marker.
void MyLocationOverlay::setFixLost(bool lost) {
    if (lost == fixLost) return;
    fixLost = lost;
    if (!group || !position) return;
    // The heading predictor would claim a course the boat is no longer
    // known to hold.
    if (lost && predictor) {
        group->removeMarker(predictor, false);
        predictor.reset();
    }
    std::string path;
    float ratio = 3;
    if (lost)
        myLocationNoFixImagePath(path, ratio);
    else
        myLocationImagePath(path, ratio);
    group->changeMarkerTextOrIcon(position, false, asset(path), true, ratio, 1);
}

void MyLocationOverlay::setLocation(double longitude, double latitude, bool recentre, bool showPredictor,
                                    float heading) {
    if (std::isnan(longitude) || std::isnan(latitude)) {
        setHidden(true);
        return;
    }
    // The position the fix names is kept for the call-out; the markers (and
    // the map in Follow) stand where the chart can show it.
    const double trueLatitude = latitude;
    // A fix at 87 degrees north puts the markers at the edge, near 85.05, while the call-out still
    // reports 87.
    latitude = latitudeOnTheChart(latitude);
    QNavMap* map = overlayMap(*window);
    if (recentre && map) map->setCoordinate(QNav::Coordinate(latitude, longitude));
    // On the first fix this also makes the group, so the null test has to follow it.
    setHidden(false);
    if (!group) return;
    if (isBeyondTheChart(trueLatitude))
        showBeyondTheChartCallout(longitude, trueLatitude);
    else
        hideBeyondTheChartCallout();

    if (position) {
        group->moveMarker(position, longitude, latitude, true);
    } else {
        std::string path;
        float ratio = 3;
        if (fixLost)
            myLocationNoFixImagePath(path, ratio);
        else
            myLocationImagePath(path, ratio);
        position = group->addMarkerAtLonLat(false, longitude, latitude, asset(path), true, 1, ratio, 0, 0, "");
    }

    // The predictor needs a live track of at least two points; with fewer, or with no live track,
    // an existing one is removed below.
    const SimplifiedTrackSharedPtr live = tracks.liveSimplifiedTrack();
    const bool recordingWithPoints = live && live->coordinates.size() >= 2;
    if (showPredictor && recordingWithPoints) {
        if (predictor) {
            // Position and angle change with the update flag off, so that one bucket update covers
            // both.
            group->moveMarker(predictor, longitude, latitude, false);
            group->changeMarkerInitialAngle(predictor, heading, false);
            group->updateRenderingBucket();
        } else {
            std::string path;
            float ratio = 2;
            predictedPathImagePath(path, ratio);
            predictor = group->addMarkerAtLonLat(false, longitude, latitude, asset(path), true, 0, ratio, heading, 0, "");
        }
    } else if (predictor) {
        group->removeMarker(predictor, true);
        predictor.reset();
    }
    updateWindMarker(longitude, latitude);
}

// Takes the unclamped latitude. Fixes at 86 and 87 degrees show and move the call-out; if the user
// closes it, the fix at 88 finds it hidden while calloutUp is set and leaves it closed. A fix at
// 80 clears both flags, so the next one beyond the edge shows it again.
void MyLocationOverlay::showBeyondTheChartCallout(double longitude, double latitude) {
    QNavMap* map = overlayMap(*window);
    if (!map) return;
    if (!callout) {
        callout = new BubbleViewController(window);
        // Zoomed out the chart's edge, and the marker on it, stand at the
        // screen's top: the call-out then stands under the marker.
        callout->view()->setBelowWhenNoRoomAbove(14);
        window->addOverlayViewController(callout);
    } else if (calloutUp && callout->view()->isHidden()) {
        // Shown before and hidden since by the user.
        calloutClosed = true;
    }
    if (calloutClosed) return;
    calloutUp = true;
    // The call-out points at the marker at the edge.
    callout->showAt(longitude, latitudeOnTheChart(latitude),
                    beyondTheChartText(QStringLiteral("Own position"), latitude, longitude));
}

// Clearing calloutUp keeps this hiding from being taken for the user's own closing.
void MyLocationOverlay::hideBeyondTheChartCallout() {
    calloutClosed = calloutUp = false;
    if (callout) callout->hideIfVisible();
}

// Only turns an arrow that updateWindMarker has already made; an angle that comes while the group
// is hidden is dropped.
void MyLocationOverlay::setWindDirection(double angle) {
    if (!group || !group->getVisibility() || !position || !wind || !windGroup) return;
    windGroup->changeMarkerInitialAngle(wind, static_cast<float>(angle), true);
}

void MyLocationOverlay::updateWindMarker(double longitude, double latitude) {
    const double angle = windSource ? windSource() : std::numeric_limits<double>::quiet_NaN();
    if (std::isnan(angle)) {
        removeWindMarker();
        return;
    }
    if (!windGroup) {
        QNavMap* map = overlayMap(*window);
        if (!map) return;
        windGroup = map->makeAndAddMarkerGroup(true, 300);
        windGroup->setKeptOnTop(true);
    }
    if (wind) {
        // The angle read above serves only to make a new arrow; an existing one is turned by
        // setWindDirection.
        windGroup->moveMarker(wind, longitude, latitude, true);
    } else {
        std::string path;
        float ratio = 3;
        windDirectionImagePath(path, ratio);
        wind = windGroup->addMarkerAtLonLat(false, longitude, latitude, asset(path), true, 0, ratio,
                                            static_cast<float>(angle), 0, "");
    }
}

// The group stays on the map for the next arrow.
void MyLocationOverlay::removeWindMarker() {
    if (windGroup && wind) {
        windGroup->removeMarker(wind, true);
        wind.reset();
    }
}

} // namespace qov
