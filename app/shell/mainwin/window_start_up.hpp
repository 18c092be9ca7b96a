#pragma once

// The main window's start-up and shutdown. Nothing touches the map until the
// map widget reports that its OpenGL context exists; then the map's services
// (tile stores, the chart store) come in, the saved view is restored and kept
// saved, and the chart style loads. A start-up that cannot show the chart (no
// OpenGL context, the chart style missing or failing to load) says why over
// the map, on standard error and in a message. A fresh storage root gets the
// shipped tide database installed behind the chart, with a busy line over the
// map meanwhile. At the end the services stop in a fixed order.
//
// Owned by the window, which it must not outlive. GUI thread only.

#include "engine/base/export.hpp"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QLabel;
class QRect;
class QThread;

namespace qov {

struct ChartStoreCheck;
class ChartStoreInstaller;
class MapStateAutosave;
class MapTileStores;
class MapViewLayout;
class MapWindow;

class QOV_EXPORT WindowStartUp : public QObject {
public:
    explicit WindowStartUp(MapViewLayout& window);
    ~WindowStartUp() override;

    // The map widget's context and style notifications go to the start-up.
    void attachMap(MapWindow* mapWindow);
    // The map exists: its services, the saved view, the child views and the
    // chart style, then (a second later) the download offer.
    void glInitialized();
    void mapStyleFinishedLoading();
    // The window is shown for the first time: a window that is up and still
    // has no map a little later never got an OpenGL context.
    void windowShown();

    // Why the chart view could not start; empty while nothing failed. The
    // first reason is the one shown.
    void failStartUp(const QString& reason);
    QString startUpFailure() const { return startUpFailureText; }

    // Starts the install of the shipped tide database on its worker thread
    // when the storage root has none; tides come on when it is in. While it
    // runs: true, and the busy line says so over the map.
    void startShippedTideInstall(const QString& assets);
    bool installingShippedTides() const { return !shippedTideInstall.isNull(); }
    // Checks the installed chart stores on a worker thread (every page is
    // read). A damaged store is kept aside where nothing writes over it, the
    // map lets go of it, and the window says so.
    void startChartStoreCheck();
    QLabel* shippedTidesBusyLine() const { return shippedTidesLabel; }
    // Places the busy line under `top`, and the failure reason over `area`.
    void layOutBusyLine(int width, int top);
    void layOutFailureLine(const QRect& area);

    // The saved view. It is saved now (at close) and, while the window runs,
    // once it has changed and the map has been still a few seconds, so that
    // a crash starts again where the user was.
    void restoreMapState();
    void saveMapState();
    const MapStateAutosave* mapViewAutosave() const { return viewAutosave.get(); }
    void stopViewAutosave();
    void restoreGlobalState();

    // Makes the window's map the store that downloaded chart databases are
    // copied into (and takes it away again when the window goes).
    void installChartStore();
    void releaseChartStore();
    // The map's tile stores for the chart installer, the store jobs and the
    // weather caches, from the map's start to the window's end.
    void installMapServices();
    void releaseMapServices();
    MapTileStores* mapTileStores() const { return tileStores.get(); }

    // Lets a running tide install finish, saves the recording's open segment
    // and stops every NMEA reader; once.
    void shutdownServices();

private:
    void mapChangedForStartUp(int change);
    void checkGlContext();
    void shippedTidesInstalled(bool copied, const QString& error);
    void chartStoresChecked(const std::vector<ChartStoreCheck>& stores);

    MapViewLayout& window;
    QString startUpFailureText;
    QLabel* startUpFailureLabel = nullptr;
    QPointer<QThread> shippedTideInstall;
    QLabel* shippedTidesLabel = nullptr;
    bool glCheckScheduled = false;
    bool styleEverLoaded = false;
    bool servicesShutDown = false;
    std::unique_ptr<MapStateAutosave> viewAutosave;
    std::shared_ptr<ChartStoreInstaller> chartStore;
    std::shared_ptr<MapTileStores> tileStores;
};

} // namespace qov
