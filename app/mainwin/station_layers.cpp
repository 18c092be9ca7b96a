#include "app/mainwin/station_layers.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/guarded_call.hpp"
#include "app/objquery/object_query_dialog.hpp"
#include "app/mainwin/chart_parts_host.hpp"
#include "app/mainwin/retired_objects.hpp"
#include "app/shell/map_window.hpp"
#include "app/stations/station_list_page.hpp"
#include "app/stations/station_map.hpp"
#include "app/stations/tide_db_download.hpp"

#include <QFileInfo>
#include <QPointer>

namespace qov {

namespace {
// The part whose map the station lists' "View On Map" draws on.
StationLayers* stationHookOwner = nullptr;
} // namespace

StationLayers::StationLayers(ChartPartsHost& window) : window(window) { installStationHooks(); }

// The window has released the handler and the markers by now (release).
StationLayers::~StationLayers() {
    if (stationHookOwner != this) return;
    stationHookOwner = nullptr;
    StationEntryListWidget::viewOnMapHook = nullptr;
}

// ---------------------------------------------------------------------------
// Tide and current predictions on and off

void StationLayers::toggleTideCurrents() {
    if (AppOptions::instance().tideCurrentsEnabled()) {
        enableOrDisableTideCurrents(false);
        return;
    }
    // The shipped database is on its way and switches tides on when it is in.
    if (window.installingShippedTides()) return;
    if (!tideDbUpdater) {
        tideDbUpdater = new DownloadTideDbUtil(window.hostWidget());
        ChartPartsHost* reporter = &window;
        tideDbUpdater->showError = [reporter](const QString& title, const QString& text) {
            reporter->report(title, text, true);
        };
        connect(tideDbUpdater, &DownloadTideDbUtil::tideDbRefreshed, this,
                [this](bool succeeded, bool forceRefresh) { tideDbRefreshed(succeeded, forceRefresh); });
    }
    tideDbUpdater->execute(false);
}

void StationLayers::tideDbRefreshed(bool succeeded, bool) {
    callGuarded("MapViewLayout", "tideDbRefreshed", [this, succeeded] {
        if (succeeded) enableOrDisableTideCurrents(true);
    });
}

void StationLayers::enableOrDisableTideCurrents(bool on) {
    AppOptions& options = AppOptions::instance();
    options.setTideCurrentsEnabled(on);
    QString writeError;
    if (!options.trySave(&writeError))
        window.report(QStringLiteral("Error"), QStringLiteral("The settings could not be saved. ") + writeError, true);
    if (on) addTideStnClickHandler();
    else removeTideStnClickHandler();
    window.reloadChartStyle(true);
}

void StationLayers::setUpTideCurrentsSource() {
    // queueBaseMapAndChartSources queued the tide and current source.
    if (AppOptions::instance().tideCurrentsEnabled()) addTideStnClickHandler();
    else removeTideStnClickHandler();
}

// ---------------------------------------------------------------------------
// Tide and current stations

void StationLayers::addTideStnClickHandler() {
    MapWindow* mapWindow = window.mapWidget();
    if (tideStationTaps || !mapWindow) return;
    tideStationTaps = new TideStnClickController(window.hostWidget(), mapWindow);
    window.addOverlayViewController(tideStationTaps);
}

void StationLayers::removeTideStnClickHandler() {
    if (!tideStationTaps) return;
    TideStnClickController* handler = tideStationTaps;
    tideStationTaps = nullptr;
    if (window.mapWidget()) window.removeOverlayViewController(handler);
    handler->deleteLater();
}

void StationLayers::addStationOverlay(StationEntryList stations) {
    MapWindow* mapWindow = window.mapWidget();
    if (!mapWindow) return;
    if (!stationOverlay) stationOverlay = std::make_shared<StationEntryOverlay>(window.hostWidget(), mapWindow);
    window.enableClearControl(true);
    stationOverlay->setStations(std::move(stations));
}

void StationLayers::clearStationOverlay() { stationOverlay.reset(); }

void StationLayers::installStationHooks() {
    stationHookOwner = this;
    StationEntryListWidget::viewOnMapHook = [this](const StationEntryList& stations) {
        callGuarded("MapViewLayout", "addStationOverlay", [&] { addStationOverlay(stations); });
    };
    // The one opener of a station entry of the object query: the tide graph
    // or the online prediction dialog, by the station's type.
    objquery::ObjectQueryDetailsDialogImpl::stationOpener = [](QWidget* parent, const QString& stationId) {
        openStationPrediction(parent, stationId.toStdString());
    };
}

void StationLayers::release() {
    // The window goes now: nothing is left for a later deletion to reach.
    deleteOverlayNow(window.mapWidget(), tideStationTaps);
    stationOverlay.reset();
}

} // namespace qov
