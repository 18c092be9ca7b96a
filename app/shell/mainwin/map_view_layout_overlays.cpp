// The main window's chart overlays: the cross-hair at the map centre, the
// latitude/longitude bar, the measuring tool, stored tracks and waypoint
// collections shown for viewing and the track play-back. (The anchor circle,
// the route assistance banner and the live track are LiveModes'.) GUI
// thread only.

#include "app/core/app_options.hpp"
#include "app/overlays/anchor_alarm_overlay.hpp"
#include "app/overlays/cross_hair.hpp"
#include "app/overlays/distance_bearing_tool.hpp"
#include "app/overlays/my_location_overlay.hpp"
#include "app/overlays/play_animator_overlay.hpp"
#include "app/overlays/realtime_track_overlay.hpp"
#include "app/overlays/route_assistance_banner.hpp"
#include "app/overlays/waypoint_creator.hpp"
#include "app/overlays/waypoint_overlays.hpp"
#include "app/shell/mainwin/map_view_layout.hpp"
#include "app/tracks/track_manager.hpp"

#include <QPointF>
#include <QPushButton>
#include <QRectF>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <utility>

namespace qov {

namespace {

// Keeps an overlay held by a shared pointer until its deferred deletion.
class RetiredOverlay : public QObject {
public:
    explicit RetiredOverlay(std::shared_ptr<void> held) : held(std::move(held)) {}

private:
    std::shared_ptr<void> held;
};

} // namespace

QObject* MapViewLayout::wayPointCreatorObject() const { return wayPointCreator; }
QObject* MapViewLayout::playAnimatorObject() const { return playAnimator; }

void MapViewLayout::createCrossHair() {
    if (crossHair) return;
    auto* view = new CrossHairView(this);
    view->resize(view->preferredSize());
    crossHair = view;
    crossHair->show();
}

void MapViewLayout::updateCrossHair() {
    if (!crossHair) return;
    bool boatAtCentre = false;
    const double ownShipLongitude = liveModes().ownShipLongitude(), ownShipLatitude = liveModes().ownShipLatitude();
    if (std::isfinite(ownShipLongitude) && std::isfinite(ownShipLatitude) && mapWindow && mapWindow->map) {
        double x = 0, y = 0;
        latlonToPixel(ownShipLongitude, ownShipLatitude, x, y);
        const QPointF boat = QPointF(mapWindow->mapTo(this, QPoint(0, 0))) + QPointF(x, y);
        const QPointF centre = QRectF(crossHair->geometry()).center();
        // Within the cross-hair's own size of its centre it would cover the
        // own-position marker.
        const double reach = std::max(crossHair->width(), crossHair->height());
        boatAtCentre = std::hypot(boat.x() - centre.x(), boat.y() - centre.y()) <= reach;
    }
    if (crossHair->isHidden() != boatAtCentre) crossHair->setVisible(!boatAtCentre);
}

void MapViewLayout::layOutChartOverlays(int width, int height) {
    if (!crossHair) return;
    const int cw = crossHair->width(), ch = crossHair->height();
    crossHair->setGeometry(width / 2 - cw / 2, height / 2 - ch / 2, cw, ch);
    crossHair->raise();
    updateCrossHair();
}

void MapViewLayout::addLatLonBar() {
    const bool wanted = AppOptions::instance().showLatLonBar();
    if (wanted && !latLonBar) {
        latLonBar = new LatLonBarController(this, mapWidget());
        addOverlayViewController(latLonBar);
        updateGeometry();
    } else if (!wanted && latLonBar) {
        if (removeOverlayViewController(latLonBar)) updateGeometry();
        delete latLonBar;
        latLonBar = nullptr;
    }
}

void MapViewLayout::toggleDistTool() {
    if (distanceTool) {
        removeOverlayViewController(distanceTool);
        delete distanceTool;
        distanceTool = nullptr;
        updateGeometry();
    } else {
        distanceTool = new DistanceBearingViewController(this);
        addOverlayViewController(distanceTool);
        updateGeometry();
    }
    updateDistToolIcon();
}

void MapViewLayout::updateDistToolIcon() {
    if (toolButtons[3]) toolButtons[3]->setStyleSheet(toolButtonStyleSheet(1.0, distanceTool != nullptr));
}

// ---------------------------------------------------------------------------
// Stored tracks, waypoint collections and play-back shown for viewing

void MapViewLayout::addSimplifiedTrackArray(std::shared_ptr<std::vector<SimplifiedTrackSharedPtr>> tracks) {
    if (!trackOverlay) trackOverlay = std::make_shared<SimplifiedTrackOverlay>(this);
    enableClearControl(true);
    trackOverlay->showSimplifiedTracks(tracks);
}

void MapViewLayout::clearViewTracks() { retireChartOverlay(std::move(trackOverlay)); }

void MapViewLayout::addWayPointsOverlay(PoiCollectionSharedPtr collection, bool selectFirst, TrackEntrySharedPtr entry) {
    addWayPointsOverlay(std::move(collection), selectFirst ? 0 : 2, std::move(entry));
}

void MapViewLayout::addWayPointsOverlay(PoiCollectionSharedPtr collection, int start, TrackEntrySharedPtr entry) {
    clearWayPointsOverlay();
    wayPointsOverlay = std::make_shared<WayPointsOverlay>(this, std::move(collection), start, std::move(entry), this);
    wayPointsController = wayPointsOverlay.get();
    addOverlayViewController(wayPointsController);
    updateGeometry();
    enableClearControl(true);
}

void MapViewLayout::clearWayPointsOverlay() {
    if (!wayPointsOverlay) return;
    if (wayPointsController && removeOverlayViewController(wayPointsController)) updateGeometry();
    wayPointsController = nullptr;
    retireChartOverlay(std::move(wayPointsOverlay));
}

bool MapViewLayout::selectWaypointInOverlay(int index) {
    if (!wayPointsOverlay) return false;
    wayPointsOverlay->selectWaypoint(index);
    return true;
}

void MapViewLayout::animateTrackEntriesOnMap(const std::vector<TrackEntrySharedPtr>& entries) {
    clearPlayTracks();
    enableClearControl(true);
    playAnimator = new PlayAnimatorOverlay(this);
    playAnimator->startAnimation(entries);
}

void MapViewLayout::clearPlayTracks() {
    if (!playAnimator) return;
    PlayAnimatorOverlay* gone = playAnimator;
    playAnimator = nullptr;
    gone->stopAnimation();
    retireChartOverlay(gone);
}

void MapViewLayout::retireChartOverlay(QObject* overlay) {
    if (!overlay) return;
    retiredChartOverlays.erase(std::remove_if(retiredChartOverlays.begin(), retiredChartOverlays.end(),
                                              [](const QPointer<QObject>& p) { return p.isNull(); }),
                               retiredChartOverlays.end());
    retiredChartOverlays.emplace_back(overlay);
    overlay->deleteLater();
}

void MapViewLayout::retireChartOverlay(std::shared_ptr<void> overlay) {
    if (overlay) retireChartOverlay(new RetiredOverlay(std::move(overlay)));
}

void MapViewLayout::deleteRetiredChartOverlays() {
    // Deleting an object also drops its pending deferred deletion.
    std::vector<QPointer<QObject>> pending;
    pending.swap(retiredChartOverlays);
    for (const QPointer<QObject>& overlay : pending) delete overlay.data();
}

// The controllers' widgets are children of the window: the controllers go
// first, while their widgets and the map widget still exist.
void MapViewLayout::destroyChartOverlays() {
    // The ones the window shows for viewing or for a live mode go first;
    // they unregister their own bubbles and mouse delegates.
    liveModes().removeRouteAssistanceBanner();
    liveModes().removeAnchorOverlay();
    clearPlayTracks();
    clearWayPointsOverlay();
    clearViewTracks();
    deleteRetiredChartOverlays();
    liveModes().destroyRealtimeTrackOverlay();
    // Its markers leave the map while the map is still there.
    liveModes().releaseMyLocationOverlay();
    for (OverlayViewController** overlay : {&distanceTool, &latLonBar}) {
        if (!*overlay) continue;
        if (mapWindow) mapWindow->removeOverlayViewController(*overlay);
        delete *overlay;
        *overlay = nullptr;
    }
    delete crossHair;
    crossHair = nullptr;
}

} // namespace qov
