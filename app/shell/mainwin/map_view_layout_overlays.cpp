// The main window's chart overlays that the overlays library makes for it:
// the cross-hair at the map centre, the latitude/longitude bar, the
// measuring tool, stored tracks and waypoint collections shown for viewing,
// the track play-back, the anchor circle and the route assistance banner.
// The makers are installed once at start; without them the window simply
// goes without these overlays. GUI thread only; the makers are installed
// before the first window is built.

#include "app/core/app_options.hpp"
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

ChartOverlayMakers& installedMakers() {
    static ChartOverlayMakers makers;
    return makers;
}

// Keeps an overlay held by a shared pointer until its deferred deletion.
class RetiredOverlay : public QObject {
public:
    explicit RetiredOverlay(std::shared_ptr<void> held) : held(std::move(held)) {}

private:
    std::shared_ptr<void> held;
};

} // namespace

void setChartOverlayMakers(ChartOverlayMakers makers) {
    installedMakers() = std::move(makers);
}

const ChartOverlayMakers& chartOverlayMakers() {
    return installedMakers();
}

void MapViewLayout::createCrossHair() {
    if (crossHair) return;
    const ChartOverlayMakers& makers = chartOverlayMakers();
    if (!makers.crossHair) return;
    crossHair = makers.crossHair(*this);
    if (crossHair) crossHair->show();
}

void MapViewLayout::updateCrossHair() {
    if (!crossHair) return;
    bool boatAtCentre = false;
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
        const ChartOverlayMakers& makers = chartOverlayMakers();
        if (!makers.latLonBar) return;
        latLonBar = makers.latLonBar(*this);
        if (!latLonBar) return;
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
        const ChartOverlayMakers& makers = chartOverlayMakers();
        if (makers.distanceTool) distanceTool = makers.distanceTool(*this);
        if (distanceTool) {
            addOverlayViewController(distanceTool);
            updateGeometry();
        } else {
            std::cerr << "MapViewLayout::toggleDistTool: the measuring tool is not available" << std::endl;
        }
    }
    updateDistToolIcon();
}

void MapViewLayout::updateDistToolIcon() {
    if (toolButtons[3]) toolButtons[3]->setStyleSheet(toolButtonStyleSheet(1.0, distanceTool != nullptr));
}

// ---------------------------------------------------------------------------
// Stored tracks, waypoint collections and play-back shown for viewing

void MapViewLayout::addSimplifiedTrackArray(std::shared_ptr<std::vector<SimplifiedTrackSharedPtr>> tracks) {
    const ChartOverlayMakers& makers = chartOverlayMakers();
    if (!trackOverlay && makers.simplifiedTrackOverlay) trackOverlay = makers.simplifiedTrackOverlay(*this);
    enableClearControl(true);
    if (trackOverlay && makers.showSimplifiedTracks) makers.showSimplifiedTracks(*trackOverlay, tracks);
}

void MapViewLayout::clearViewTracks() { retireChartOverlay(std::move(trackOverlay)); }

void MapViewLayout::addWayPointsOverlay(PoiCollectionSharedPtr collection, bool selectFirst, TrackEntrySharedPtr entry) {
    addWayPointsOverlay(std::move(collection), selectFirst ? 0 : 2, std::move(entry));
}

void MapViewLayout::addWayPointsOverlay(PoiCollectionSharedPtr collection, int start, TrackEntrySharedPtr entry) {
    clearWayPointsOverlay();
    const ChartOverlayMakers& makers = chartOverlayMakers();
    if (!makers.wayPointsOverlay) return;
    ChartOverlayMakers::WayPoints made = makers.wayPointsOverlay(*this, std::move(collection), start, std::move(entry));
    if (!made.overlay) return;
    wayPointsOverlay = std::move(made.overlay);
    wayPointsController = made.controller;
    if (wayPointsController) addOverlayViewController(wayPointsController);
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
    const ChartOverlayMakers& makers = chartOverlayMakers();
    if (!wayPointsOverlay || !makers.selectWaypoint) return false;
    makers.selectWaypoint(*wayPointsOverlay, index);
    return true;
}

void MapViewLayout::animateTrackEntriesOnMap(const std::vector<TrackEntrySharedPtr>& entries) {
    clearPlayTracks();
    enableClearControl(true);
    const ChartOverlayMakers& makers = chartOverlayMakers();
    if (makers.playBack) playAnimator = makers.playBack(*this, entries);
}

void MapViewLayout::clearPlayTracks() {
    if (!playAnimator.owner) return;
    ChartOverlayMakers::PlayBack gone = std::move(playAnimator);
    playAnimator = {};
    if (gone.stop) gone.stop();
    retireChartOverlay(gone.owner);
}

// ---------------------------------------------------------------------------
// The anchor circle and the route assistance banner

void MapViewLayout::removeAnchorOverlay() {
    QObject* gone = anchorOverlay;
    anchorOverlay = nullptr;
    retireChartOverlay(gone);
}

void MapViewLayout::removeRouteAssistanceBanner() {
    if (!routeAssistance.owner) return;
    ChartOverlayMakers::Banner gone = routeAssistance;
    routeAssistance = {};
    if (gone.controller && removeOverlayViewController(gone.controller)) updateGeometry();
    retireChartOverlay(gone.owner);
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
    removeRouteAssistanceBanner();
    removeAnchorOverlay();
    clearPlayTracks();
    clearWayPointsOverlay();
    clearViewTracks();
    deleteRetiredChartOverlays();
    destroyRealtimeTrackOverlay();
    // Its markers leave the map while the map is still there.
    myLocationOverlay.reset();
    for (OverlayViewController** overlay : {&distanceTool, &latLonBar}) {
        if (!*overlay) continue;
        if (mapWindow) mapWindow->removeOverlayViewController(*overlay);
        delete *overlay;
        *overlay = nullptr;
    }
    delete crossHair;
    crossHair = nullptr;
}

void MapViewLayout::createRealtimeTrackOverlay() {
    if (realtimeOverlay.owner) return;
    const ChartOverlayMakers& makers = chartOverlayMakers();
    if (!makers.realtimeOverlay) return;
    realtimeOverlay = makers.realtimeOverlay(*this);
    if (!realtimeOverlay.owner) {
        realtimeOverlay = {};
        return;
    }
    if (realtimeOverlay.follower) TrackManager::instance().addFollower(realtimeOverlay.follower);
    if (realtimeOverlay.listener) mapWindow->setMapViewInteractingListener(realtimeOverlay.listener);
}

void MapViewLayout::destroyRealtimeTrackOverlay() {
    if (!realtimeOverlay.owner) return;
    if (realtimeOverlay.follower) TrackManager::instance().removeFollower(realtimeOverlay.follower);
    if (mapWindow && realtimeOverlay.listener) mapWindow->setMapViewInteractingListener(nullptr);
    // Deleted at once: its markers go with it, and the track manager no
    // longer knows it.
    delete realtimeOverlay.owner;
    realtimeOverlay = {};
}

} // namespace qov
