// The main window's live views: the NMEA instruments and AIS targets view.

#include "app/nmea/nmea_instruments_ui.hpp"
#include "app/core/guarded_call.hpp"
#include "app/nmea/route_edge_index.hpp"
#include "app/net/map_downloader.hpp"
#include "app/overlays/my_location_overlay.hpp"
#include "app/shell/mainwin/map_view_layout.hpp"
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

void MapViewLayout::installLiveParts() {
    // Without it every route prepared for guidance has no index over its
    // legs, so no fix is ever found on the route.
    installRouteEdgeIndex();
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
    if (instrumentsView) {
        instrumentsView->stop();
        delete instrumentsView;
        instrumentsView = nullptr;
    }
}

} // namespace qov
