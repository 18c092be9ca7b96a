// The main window's live views: the NMEA instruments and AIS targets view,
// the handler of taps on charted tide and current stations, and the markers
// of a station list shown on the map.

#include "app/nmea/nmea_instruments_ui.hpp"
#include "app/core/guarded_call.hpp"
#include "app/nmea/route_edge_index.hpp"
#include "app/net/map_downloader.hpp"
#include "app/objquery/object_query_dialog.hpp"
#include "app/overlays/my_location_overlay.hpp"
#include "app/shell/mainwin/map_view_layout.hpp"
#include "app/shell/mainwin/window_start_up.hpp"
#include "app/stations/station_list_page.hpp"
#include "app/stations/station_map.hpp"
#include "engine/storage/qov_sqlite_part.hpp"
#include "qtapi/qnav_map.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <exception>
#include <iostream>

namespace qov {

// ---------------------------------------------------------------------------
// NMEA instruments and AIS

void MapViewLayout::toggleAis() {
    if (instrumentsView) {
        stopAis();
        return;
    }
    if (!mapWindow) return;
    nmea::NmeaInstrumentsUIHost host;
    host.mainWindow = this;
    host.mapWidget = mapWindow;
    QPointer<MapViewLayout> self(this);
    host.updateWindDirection = [self](double degrees) {
        if (self) self->updateWindDirection(degrees);
    };
    host.fatalAisError = [self](const QString& message) {
        if (self) self->fatalAisError(message);
    };
    host.mapFollowsOwnShip = [self] { return self && self->isRealtimeModeSetUp(); };
    host.updateGeometry = [self] {
        if (self) self->updateGeometry();
    };
    host.addOverlayViewController = [self](OverlayViewController* controller) {
        if (self) self->addOverlayViewController(controller);
    };
    host.removeOverlayViewController = [self](OverlayViewController* controller) {
        return self ? self->removeOverlayViewController(controller) : false;
    };
    instrumentsView = new nmea::NmeaInstrumentsUI(std::move(host));
    instrumentsView->start();
}

void MapViewLayout::stopAis() {
    if (!instrumentsView) return;
    nmea::NmeaInstrumentsUI* view = instrumentsView;
    instrumentsView = nullptr;
    view->stop();
    view->setParent(nullptr);
    view->deleteLater();
}

void MapViewLayout::fatalAisError(const QString& message) {
    // Called from inside the view's own listener: the view is stopped and
    // the user told once that call has returned.
    QTimer::singleShot(0, this, [this, message] {
        callGuarded("MapViewLayout", "fatalAisError", [this, &message] {
            stopAis();
            report(QStringLiteral("Error"), message, true);
        });
    });
}

void MapViewLayout::updateWindDirection(double degrees) {
    if (myLocationOverlay) myLocationOverlay->setWindDirection(degrees);
}

// ---------------------------------------------------------------------------
// Tide and current stations

void MapViewLayout::addTideStnClickHandler() {
    if (tideStationTaps || !mapWindow) return;
    tideStationTaps = new TideStnClickController(this, mapWindow);
    addOverlayViewController(tideStationTaps);
}

void MapViewLayout::removeTideStnClickHandler() {
    if (!tideStationTaps) return;
    TideStnClickController* handler = tideStationTaps;
    tideStationTaps = nullptr;
    if (mapWindow) removeOverlayViewController(handler);
    handler->deleteLater();
}

void MapViewLayout::addStationOverlay(StationEntryList stations) {
    if (!mapWindow) return;
    if (!stationOverlay) stationOverlay = std::make_shared<StationEntryOverlay>(this, mapWindow);
    enableClearControl(true);
    stationOverlay->setStations(std::move(stations));
}

void MapViewLayout::clearStationOverlay() { stationOverlay.reset(); }

void MapViewLayout::installStationHooks() {
    QPointer<MapViewLayout> self(this);
    StationEntryListWidget::viewOnMapHook = [self](const StationEntryList& stations) {
        callGuarded("MapViewLayout", "addStationOverlay", [&] {
            if (self) self->addStationOverlay(stations);
        });
    };
    // The one opener of a station entry of the object query: the tide graph
    // or the online prediction dialog, by the station's type.
    objquery::ObjectQueryDetailsDialogImpl::stationOpener = [](QWidget* parent, const QString& stationId) {
        openStationPrediction(parent, stationId.toStdString());
    };
}

void MapViewLayout::installLiveParts() {
    // Without it every route prepared for guidance has no index over its
    // legs, so no fix is ever found on the route.
    installRouteEdgeIndex();
}

void MapViewLayout::releaseLiveViews() {
    // The window goes now: nothing is left for a later deletion to reach.
    startUp().releaseChartStore();
    if (instrumentsView) {
        instrumentsView->stop();
        delete instrumentsView;
        instrumentsView = nullptr;
    }
    if (tideStationTaps) {
        if (mapWindow) mapWindow->removeOverlayViewController(tideStationTaps);
        delete tideStationTaps;
        tideStationTaps = nullptr;
    }
    stationOverlay.reset();
}

} // namespace qov
