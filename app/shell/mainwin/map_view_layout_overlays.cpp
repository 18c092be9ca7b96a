// The main window's chart overlays that the overlays library makes for it:
// the cross-hair at the map centre, the latitude/longitude bar and the
// measuring tool. The makers are installed once at start; without them the
// window simply goes without these overlays. GUI thread only; the makers
// are installed before the first window is built.

#include "app/core/app_options.hpp"
#include "app/shell/mainwin/map_view_layout.hpp"
#include "app/tracks/track_manager.hpp"

#include <QToolButton>

#include <iostream>
#include <utility>

namespace qov {

namespace {

ChartOverlayMakers& installedMakers() {
    static ChartOverlayMakers makers;
    return makers;
}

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

void MapViewLayout::layOutChartOverlays(int width, int height) {
    if (!crossHair) return;
    const int cw = crossHair->width(), ch = crossHair->height();
    crossHair->setGeometry(width / 2 - cw / 2, height / 2 - ch / 2, cw, ch);
    crossHair->raise();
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

// The controllers' widgets are children of the window: the controllers go
// first, while their widgets and the map widget still exist.
void MapViewLayout::destroyChartOverlays() {
    destroyRealtimeTrackOverlay();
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
