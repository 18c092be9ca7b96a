// The main window's own chart overlays: the cross-hair at the map centre and
// the latitude/longitude bar; the deferred deletion of the overlays it
// retires, and the order in which the chart overlays go with the window.
// GUI thread only.

#include "app/mainwin/map_view_layout.hpp"
#include "app/mainwin/track_screens.hpp"
#include "app/core/app_options.hpp"
#include "app/overlays/cross_hair.hpp"
#include "app/tracks/poi.hpp"

#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <cmath>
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
        // A boat beyond the chart's latitude limit is drawn at its edge.
        double x = 0, y = 0;
        latlonToPixel(ownShipLongitude, latitudeOnTheChart(ownShipLatitude), x, y);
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

void MapViewLayout::chartLabelsChanged() {
    liveModes().followSettings();
    trackScreens().relabelViewedTracks();
    trackScreens().relabelRouteEditor();
    trackScreens().relabelDistanceTool();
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

// ---------------------------------------------------------------------------
// Retired overlays and the teardown

void MapViewLayout::retireChartOverlay(QObject* overlay) {
    if (!overlay) return;
    retiredChartOverlays.retire(overlay);
    // What it drew is freed by the frames after its deletion.
    freedMemory.requestSoon();
}

void MapViewLayout::retireChartOverlay(std::shared_ptr<void> overlay) {
    if (overlay) retireChartOverlay(new RetiredOverlay(std::move(overlay)));
}

void MapViewLayout::deleteRetiredChartOverlays() { retiredChartOverlays.deleteAll(); }

// The controllers' widgets are children of the window: the controllers go
// first, while their widgets and the map widget still exist.
void MapViewLayout::destroyChartOverlays() {
    // The ones the window shows for viewing or for a live mode go first;
    // they unregister their own bubbles and mouse delegates.
    liveModes().removeRouteAssistanceBanner();
    liveModes().removeAnchorOverlay();
    trackScreens().clearPlayTracks();
    trackScreens().clearWayPointsOverlay();
    trackScreens().clearViewTracks();
    deleteRetiredChartOverlays();
    liveModes().destroyRealtimeTrackOverlay();
    // Its markers leave the map while the map is still there.
    liveModes().releaseMyLocationOverlay();
    trackScreens().destroyDistanceTool();
    deleteOverlayNow(mapWindow, latLonBar);
    delete crossHair;
    crossHair = nullptr;
}

} // namespace qov
