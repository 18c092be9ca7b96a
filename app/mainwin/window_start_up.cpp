// The main window's start-up and shutdown: the hand-over to the map once its
// OpenGL context exists, the check that a context came, start-up failures,
// the shipped tide database install, the map's services, the saved view, and
// the order in which the services stop.

#include "app/mainwin/window_start_up.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/guarded_call.hpp"
#include "app/core/map_state_autosave.hpp"
#include "app/core/qov_exception.hpp"
#include "app/core/worker_thread.hpp"
#include "app/net/map_downloader.hpp"
#include "app/nmea/nmea_service_registry.hpp"
#include "app/mainwin/chart_sources.hpp"
#include "app/core/file_utils.hpp"
#include "app/mainwin/first_start.hpp"
#include "app/mainwin/map_tile_stores.hpp"
#include "app/mainwin/map_view_layout.hpp"
#include "app/stations/tide_db_download.hpp"
#include "app/trackmanager/track_manager.hpp"
#include "app/weather/tile_cache_purge.hpp"
#include "engine/base/qov_sqlite_part.hpp"
#include "qtapi/qnav_map.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QThread>
#include <QTimer>

#include <optional>

namespace qov {

namespace {

// The view the map shows, when there is a map.
std::optional<PersistentMapState> viewOf(MapWindow* mapWindow) {
    QNavMap* map = mapWindow ? mapWindow->map : nullptr;
    if (!map) return std::nullopt;
    PersistentMapState view;
    const QNav::Coordinate centre = map->coordinate();
    view.latitude = centre.first;
    view.longitude = centre.second;
    view.zoom = map->zoom();
    view.bearing = map->bearing();
    view.pitch = map->pitch();
    return view;
}

// The view as it is kept: a chart that a live mode turns to the heading is
// kept at the bearing it had before, so that a start after a crash during
// the mode opens as the user left it.
std::optional<PersistentMapState> keptViewOf(WindowStartUpHost& window) {
    std::optional<PersistentMapState> view = viewOf(window.mapWidget());
    if (!view) return view;
    if (const std::optional<double> before = window.liveModes().bearingBeforeLiveTurn()) view->bearing = *before;
    return view;
}

// The settings' saved view becomes `view` (when there is one) and the kept
// window `window` (when given; else the kept one stays), and is written;
// why not, if it was not.
QString writeMapView(const std::optional<PersistentMapState>& view, const std::optional<KeptWindowGeometry>& window) {
    AppOptions& options = AppOptions::instance();
    PersistentMapStateSharedPtr state = options.persistentMapState();
    if (!state) return QStringLiteral("no saved map state");
    PersistentMapState next = view ? *view : *state;
    next.window = window ? window : state->window;
    *state = next;
    return options.saveMapState();
}

// Downloaded chart databases go into the tile stores through the window's
// map (whichever the window has at the time: the settings may rebuild it),
// whose file source copies them on its own thread and answers there.
class MapChartStore final : public ChartStoreInstaller {
public:
    explicit MapChartStore(WindowStartUpHost* window) : window(window), widget(window->hostWidget()) {}
    void copyQovSqliteParts(std::shared_ptr<navglh::QovSqlitePartList> parts, Callback callback) override {
        WindowStartUpHost* host = window;
        QPointer<QWidget> target = widget;
        auto run = [host, target, parts, callback] {
            QNavMap* map = target && host->mapWidget() ? host->mapWidget()->map : nullptr;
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
    WindowStartUpHost* window;
    // The window's widget: null once the window is gone.
    QPointer<QWidget> widget;
};

} // namespace

WindowStartUpHost::~WindowStartUpHost() = default;

WindowStartUp::WindowStartUp(WindowStartUpHost& window) : window(window) {}

WindowStartUp::~WindowStartUp() = default;

// ---------------------------------------------------------------------------
// The map is ready

void WindowStartUp::attachMap(MapWindow* mapWindow) {
    connect(mapWindow, &MapWindow::glInitialized, this, [this] { glInitialized(); });
    connect(mapWindow, &MapWindow::mapStyleFinishedLoading, this, [this] { mapStyleFinishedLoading(); });
}

void WindowStartUp::glInitialized() {
    callGuarded("MapViewLayout", "glInitialized", [this] {
        MapWindow* mapWindow = window.mapWidget();
        QNavMap* map = mapWindow->map;
        if (!map) return;
        map->setPrefetchZoomDelta(0);
        installMapServices();
        connect(map, &QNavMap::mapChanged, this,
                [this](QNavMap::MapChange change) { mapChangedForStartUp(static_cast<int>(change)); });
        connect(map, &QNavMap::sourceFailed, this, [this](QString sourceId, QString reason) {
            callGuarded("MapViewLayout", "sourceFailed", [&] { window.chartScreens().sourceLoadFailed(sourceId, reason); });
        });
        restoreMapState();
        if (!viewAutosave) {
            viewAutosave = std::make_unique<MapStateAutosave>(
                [this] { return keptViewOf(window); },
                [](const PersistentMapState& view) { return writeMapView(view, std::nullopt); });
            viewAutosave->start();
        }
        installChartStore();
        window.createAndAddChildViews();
        window.restartMap();
        // Once the window's views are in: what ran when the last session
        // ended is offered again.
        QTimer::singleShot(0, this, [this] {
            callGuarded("MapViewLayout", "offerKeptLiveModes", [this] { window.liveModes().offerKeptLiveModes(); });
        });
        QTimer::singleShot(1000, this, [this] { callGuarded("MapViewLayout", "promptToDownloadIfNecessary", [this] { window.chartScreens().promptToDownloadIfNecessary(); }); });
    });
}

void WindowStartUp::mapStyleFinishedLoading() {
    callGuarded("MapViewLayout", "mapStyleFinishedLoading", [this] {
        if (QovMapWidgetListener* listener = window.styleListener()) listener->onStyleFinishedLoading();
    });
}

void WindowStartUp::mapChangedForStartUp(int change) {
    callGuarded("MapViewLayout", "mapChanged", [this, change] {
        MapWindow* mapWindow = window.mapWidget();
        if (change == QNavMap::MapChangeDidFinishRenderingMapFullyRendered ||
            change == QNavMap::MapChangeDidFailLoadingMap)
            startWaitingStoreChecks();
        if (change == QNavMap::MapChangeRegionIsChanging || change == QNavMap::MapChangeRegionDidChange ||
            change == QNavMap::MapChangeRegionDidChangeAnimated) {
            window.updateCrossHair();
        } else if (change == QNavMap::MapChangeDidFinishLoadingStyle) {
            styleEverLoaded = true;
            // A style that loads after all takes the reason off the map.
            if (startUpFailureLabel) startUpFailureLabel->hide();
            startUpFailureText.clear();
        } else if (change == QNavMap::MapChangeDidFailLoadingMap && mapWindow->map) {
            const QString reason = QStringLiteral("The chart style ") + mapWindow->map->styleUrl() +
                                   QStringLiteral(" could not be loaded.");
            // Once a style has shown, the map keeps drawing it: a later
            // failure is told, not put over the map.
            if (styleEverLoaded) warningLine() << "Seabrim: " << reason.toStdString();
            else failStartUp(reason);
        }
    });
}

void WindowStartUp::windowShown() {
    if (glCheckScheduled) return;
    glCheckScheduled = true;
    // The widget makes its context when it is first shown; a window that
    // is up and still has no map never got one.
    QTimer::singleShot(2000, this, [this] { callGuarded("MapViewLayout", "checkGlContext", [this] { checkGlContext(); }); });
    if (storeChecksWaiting) {
        QTimer::singleShot(kStoreChecksAtTheLatestMs, this, [this] {
            callGuarded("MapViewLayout", "storeChecks", [this] { startWaitingStoreChecks(); });
        });
    }
}

void WindowStartUp::checkGlContext() {
    MapWindow* mapWindow = window.mapWidget();
    if (mapWindow->map || !window.hostWidget()->isVisible()) return;
    if (!mapWindow->isValid())
        failStartUp(QStringLiteral("No OpenGL context could be created for the chart view, so no chart can be shown."));
}

void WindowStartUp::failStartUp(const QString& reason) {
    if (!startUpFailureText.isEmpty()) return; // the first reason is the one shown
    startUpFailureText = reason;
    warningLine() << "Seabrim: " << reason.toStdString();
    // Nothing that start-up put over the map stays: the download offer and
    // the grid would sit over a map that cannot show them.
    window.chartScreens().withholdDownloadPrompt();
    if (window.chartScreens().isDownloadGridOpen()) window.chartScreens().downloadGridAction();
    if (!startUpFailureLabel) {
        startUpFailureLabel = new QLabel(window.hostWidget());
        startUpFailureLabel->setTextFormat(Qt::PlainText); // folder names as they are
        startUpFailureLabel->setAlignment(Qt::AlignCenter);
        startUpFailureLabel->setWordWrap(true);
        startUpFailureLabel->setStyleSheet(QStringLiteral("background-color:#FFFFFF; color:#800517; font-size:16px;"));
    }
    startUpFailureLabel->setText(reason);
    startUpFailureLabel->setGeometry(window.hostWidget()->rect());
    startUpFailureLabel->show();
    startUpFailureLabel->raise();
    // The box opens after the map's notification has returned: a modal loop
    // must not run inside the map's own callbacks.
    QTimer::singleShot(0, this, [this, reason] {
        callGuarded("MapViewLayout", "failStartUp", [this, &reason] { window.report(QStringLiteral("Error"), reason, true); });
    });
}

void WindowStartUp::layOutFailureLine(const QRect& area) {
    if (startUpFailureLabel) startUpFailureLabel->setGeometry(area);
}

// ---------------------------------------------------------------------------
// The shipped tide database

void WindowStartUp::startShippedTideInstall(const ShippedTideDatabase& plan) {
    shippedTidesLabel = new QLabel(QStringLiteral("Installing the tide and current stations..."), window.hostWidget());
    shippedTidesLabel->setAlignment(Qt::AlignCenter);
    shippedTidesLabel->setStyleSheet(QStringLiteral(
        "QLabel { background-color:#FFFFFF; color:#000000; border:1px solid #000000; border-radius:2px; "
        "font-size:13px; padding:3px 8px; }"));
    shippedTidesLabel->adjustSize();
    shippedTidesLabel->show();
    auto* worker = new ShippedTideInstallWorker(plan);
    const auto job = WorkerThread::create(worker);
    connect(worker, &ShippedTideInstallWorker::installed, this, [this](bool copied, QString problem) {
        callGuarded("MapViewLayout", "shippedTidesInstalled", [&] { shippedTidesInstalled(copied, problem); });
    });
    // The window waits for this thread at shutdown, so the files are whole.
    shippedTideInstall = worker->thread();
    job->start();
}

void WindowStartUp::shippedTidesInstalled(bool copied, const QString& error) {
    shippedTideInstall.clear();
    if (shippedTidesLabel) {
        shippedTidesLabel->hide();
        shippedTidesLabel->deleteLater();
        shippedTidesLabel = nullptr;
    }
    if (!error.isEmpty()) {
        const QString text = QStringLiteral("The tide database was not installed: ") + error;
        warningLine() << text.toStdString();
        window.report(QStringLiteral("Tides"), text, true);
    }
    if (!copied) return;
    // Before the map exists the start-up reads the setting; after, the
    // stations come onto the map now.
    MapWindow* mapWindow = window.mapWidget();
    if (mapWindow && mapWindow->map) window.stationLayers().enableOrDisableTideCurrents(true);
    endShippedTideInstall();
}

// ---------------------------------------------------------------------------
// The chart stores' check

void WindowStartUp::checkStoresBehindTheChart(const QString& tideDatabase) {
    storeChecksWaiting = true;
    tideDatabaseWaiting = tideDatabase;
}

void WindowStartUp::startWaitingStoreChecks() {
    if (!storeChecksWaiting) return;
    storeChecksWaiting = false;
    startChartStoreCheck();
    if (!tideDatabaseWaiting.isEmpty()) startTideDatabaseCheck(tideDatabaseWaiting);
    tideDatabaseWaiting.clear();
}

void WindowStartUp::startChartStoreCheck() {
    std::vector<ChartStoreCheck> stores = installedChartStores();
    if (stores.empty()) return;
    qRegisterMetaType<std::vector<ChartStoreCheck>>();
    auto* worker = new ChartStoreCheckWorker(std::move(stores));
    const auto job = WorkerThread::create(worker);
    connect(worker, &ChartStoreCheckWorker::checked, this, [this](std::vector<ChartStoreCheck> checked) {
        callGuarded("MapViewLayout", "chartStoresChecked", [&] { chartStoresChecked(checked); });
    });
    job->start();
}

void WindowStartUp::chartStoresChecked(const std::vector<ChartStoreCheck>& stores) {
    std::vector<ChartStoreCheck> damaged;
    auto list = std::make_shared<TileDatabaseDeleter::TileStoreList>();
    for (const ChartStoreCheck& store : stores) {
        if (store.damage.isEmpty()) continue;
        damaged.push_back(store);
        list->emplace_back(store.path.toUtf8().toStdString(), store.table.toUtf8().toStdString());
    }
    if (damaged.empty()) {
        ++storeChecksDone;
        return;
    }
    // Damaged, not empty: the file goes aside for the user, and no download
    // or tile is ever written into it. It is moved only while no connection
    // has it open (the map may have opened it already: it lets go first and
    // reads nothing meanwhile), so nothing the map writes lands in the file
    // kept aside; the map opens a new store at the path at its next tile,
    // where downloads go. The words come back to this thread.
    QPointer<WindowStartUp> self(this);
    auto keepAside = [self, damaged] {
        std::vector<QString> asides;
        for (const ChartStoreCheck& store : damaged) asides.push_back(keepDamagedStoreAside(store.path));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, damaged, asides] {
                if (self)
                    callGuarded("MapViewLayout", "damagedStoresKeptAside",
                                [&] { self->damagedStoresKeptAside(damaged, asides); });
            },
            Qt::QueuedConnection);
    };
    if (!tileStores || !tileStores->whileStoresClosed(list, keepAside)) keepAside();
}

void WindowStartUp::damagedStoresKeptAside(const std::vector<ChartStoreCheck>& damaged,
                                           const std::vector<QString>& asides) {
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        const ChartStoreCheck& store = damaged[i];
        const QString& aside = asides[i];
        const QString text = QStringLiteral("The chart store ") + QDir::toNativeSeparators(store.path) +
                             QStringLiteral(" is damaged (") + store.damage +
                             QStringLiteral("). Its charts are not shown; download them again") +
                             (!aside.isEmpty() ? QStringLiteral(". The damaged store is kept as ") +
                                                     QDir::toNativeSeparators(aside)
                                               : QStringLiteral(". The damaged store could not be moved aside")) +
                             QLatin1Char('.');
        warningFormatted("%s", text.toUtf8().constData());
        window.report(QStringLiteral("Chart Store"), text, true);
    }
    ++storeChecksDone;
}

void WindowStartUp::layOutBusyLine(int width, int top) {
    if (!shippedTidesLabel) return;
    const QSize size = shippedTidesLabel->sizeHint();
    shippedTidesLabel->setGeometry((width - size.width()) / 2, top + 10, size.width(), size.height());
    shippedTidesLabel->raise();
}

// ---------------------------------------------------------------------------
// The tide database's check

void WindowStartUp::startTideDatabaseCheck(const QString& path) {
    auto* worker = new TideDatabaseStartCheckWorker(path);
    const auto job = WorkerThread::create(worker);
    connect(worker, &TideDatabaseStartCheckWorker::checked, this, [this](QString problem) {
        callGuarded("MapViewLayout", "tideDatabaseChecked", [&] {
            if (problem.isEmpty()) return;
            warningLine() << problem.toStdString();
            window.report(QStringLiteral("Tides"), problem, true);
        });
    });
    job->start();
}

// ---------------------------------------------------------------------------
// Saved view

void WindowStartUp::restoreMapState() {
    MapWindow* mapWindow = window.mapWidget();
    QNavMap* map = mapWindow->map;
    if (!map) return;
    PersistentMapStateSharedPtr state = AppOptions::instance().persistentMapState();
    if (!state) return;
    map->setCoordinateZoom(QNav::Coordinate(state->latitude, state->longitude), state->zoom);
    mapWindow->setBearingAndCompass(state->bearing);
    map->setPitch(state->pitch);
}

void WindowStartUp::saveMapState() {
    const std::optional<PersistentMapState> view = keptViewOf(window);
    // A window whose map never came still keeps its place.
    const std::optional<KeptWindowGeometry> place = window.geometryToKeep();
    if (!view && !place) return;
    const QString error = writeMapView(view, place);
    if (!error.isEmpty()) {
        warningLine() << "The map view was not saved: " << error.toStdString();
        return;
    }
    if (viewAutosave && view) viewAutosave->noteSaved(*view);
}

void WindowStartUp::stopViewAutosave() { viewAutosave.reset(); }

void WindowStartUp::restoreGlobalState() {
    QString name;
    std::string url;
    window.mapWidget()->settings.setEnableForeignBaseMap(!useOffLineBaseMap(name, url));
}

// ---------------------------------------------------------------------------
// The map's services

void WindowStartUp::installChartStore() {
    if (chartStore) return;
    chartStore = std::make_shared<MapChartStore>(&window);
    setChartStoreInstaller(chartStore);
}

void WindowStartUp::releaseChartStore() {
    if (chartStore && chartStoreInstaller() == chartStore) setChartStoreInstaller(nullptr);
    chartStore.reset();
}

void WindowStartUp::installMapServices() {
    MapWindow* mapWindow = window.mapWidget();
    QNavMap* map = mapWindow ? mapWindow->map : nullptr;
    if (!map) return;
    if (!tileStores) tileStores = std::make_shared<MapTileStores>();
    tileStores->attach(map);
    std::weak_ptr<MapTileStores> stores = tileStores;
    weather::setTileCachePurger([stores](const QString& databasePath, const QString& sourceId) {
        std::shared_ptr<MapTileStores> target = stores.lock();
        if (!target) return;
        auto list = std::make_shared<TileDatabaseDeleter::TileStoreList>();
        list->emplace_back(databasePath.toUtf8().toStdString(), sourceId.toUtf8().toStdString());
        bool ok = false;
        std::string error;
        target->deleteTilesSync(list, ok, error);
        if (!ok) throw QovException(QString::fromUtf8(error.c_str()));
    });
}

void WindowStartUp::releaseMapServices() {
    if (!tileStores) return;
    tileStores->detach();
    if (getMapViewLayoutInstance() == window.hostWidget()) weather::setTileCachePurger({});
}

// ---------------------------------------------------------------------------
// Shutdown

void WindowStartUp::shutdownServices() {
    if (servicesShutDown) return;
    servicesShutDown = true;
    // An install of the shipped tide database is let finish: its files are
    // then whole, and the next start finds them in place.
    if (shippedTideInstall && !shippedTideInstall->wait(60000))
        warningLine() << "The tide database install did not end before shutdown.";
    // The open segment of a running recording is saved as the last one,
    // then every NMEA reader is stopped and its thread waited for.
    if (!TrackManager::instance().shutdown(10000))
        warningLine() << "The recorded track could not be saved completely before shutdown.";
    nmea::NmeaServiceRegistry::instance().shutdown();
}

} // namespace qov
