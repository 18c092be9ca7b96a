// The main window's live views: the handler of taps on charted tide and
// current stations, the markers of a station list shown on the map, and the
// chart store that downloads go into. (The NMEA instruments and AIS targets
// view is LiveModes'.)

#include "app/core/guarded_call.hpp"
#include "app/net/map_downloader.hpp"
#include "app/objquery/object_query_dialog.hpp"
#include "app/overlays/my_location_overlay.hpp"
#include "app/shell/mainwin/map_view_layout.hpp"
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

namespace {

// Downloaded chart databases go into the tile stores through the window's
// map (whichever the window has at the time: the settings may rebuild it),
// whose file source copies them on its own thread and answers there.
class MapChartStore final : public ChartStoreInstaller {
public:
    explicit MapChartStore(MapViewLayout* window) : window(window) {}
    void copyQovSqliteParts(std::shared_ptr<navglh::QovSqlitePartList> parts, Callback callback) override {
        QPointer<MapViewLayout> target = window;
        auto run = [target, parts, callback] {
            QNavMap* map = target && target->mapWidget() ? target->mapWidget()->map : nullptr;
            if (!map) {
                callback(false, "The chart view is closed. ");
                return;
            }
            auto held = parts;
            map->copyQovSqliteParts(&held, callback);
        };
        // The download worker calls from its own thread; the map lives on
        // the GUI thread. Queued on the application, so a window gone
        // meanwhile still gets an answer.
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            run();
        else
            QMetaObject::invokeMethod(QCoreApplication::instance(), run, Qt::QueuedConnection);
    }

private:
    QPointer<MapViewLayout> window;
};

} // namespace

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

void MapViewLayout::installChartStore() {
    if (chartStore) return;
    chartStore = std::make_shared<MapChartStore>(this);
    setChartStoreInstaller(chartStore);
}

void MapViewLayout::releaseLiveViews() {
    // The window goes now: nothing is left for a later deletion to reach.
    if (chartStore && chartStoreInstaller() == chartStore) setChartStoreInstaller(nullptr);
    chartStore.reset();
    liveModes().releaseLiveViews();
    if (tideStationTaps) {
        if (mapWindow) mapWindow->removeOverlayViewController(tideStationTaps);
        delete tideStationTaps;
        tideStationTaps = nullptr;
    }
    stationOverlay.reset();
}

} // namespace qov
