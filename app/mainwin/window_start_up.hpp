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

#include "app/core/map_state.hpp"
#include "engine/base/export.hpp"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QRect;
class QThread;

namespace qov {

class ChartScreens;
struct ChartStoreCheck;
class LiveModes;
class ChartStoreInstaller;
struct ShippedTideDatabase;
class MapStateAutosave;
class MapTileStores;
class MapWindow;
class QovMapWidgetListener;
class StationLayers;

// What the start-up asks of the window: its widget (the start-up's lines
// are its children), the map, the child views and the chart style once the
// map is there, the cross-hair, the message box, the listener told when the
// style has loaded, and the chart and station parts it starts.
class WindowStartUpHost {
public:
    virtual ~WindowStartUpHost();
    virtual QWidget* hostWidget() = 0;
    virtual MapWindow* mapWidget() const = 0;
    virtual void createAndAddChildViews() = 0;
    // The chart style set again, its listeners told.
    virtual void restartMap() = 0;
    virtual void updateCrossHair() = 0;
    virtual void report(const QString& title, const QString& text, bool isError) = 0;
    // Null when nobody listens.
    virtual QovMapWidgetListener* styleListener() const = 0;
    virtual ChartScreens& chartScreens() const = 0;
    virtual StationLayers& stationLayers() const = 0;
    virtual LiveModes& liveModes() const = 0;
    // The window's place to keep with the view when it closes; none for a
    // widget that a host lays out.
    virtual std::optional<KeptWindowGeometry> geometryToKeep() const { return std::nullopt; }
};

class QOV_EXPORT WindowStartUp : public QObject {
public:
    explicit WindowStartUp(WindowStartUpHost& window);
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
    void startShippedTideInstall(const ShippedTideDatabase& plan);
    bool installingShippedTides() const { return !shippedTideInstall.isNull(); }
    // Checks the installed chart stores on a worker thread (every page is
    // read). A damaged store is kept aside where nothing writes over it, the
    // map lets go of it, and the window says so.
    void startChartStoreCheck();
    // The tide database at `path` is checked on a worker; a problem is said
    // in the "Tides" box.
    void startTideDatabaseCheck(const QString& path);
    // Both checks above (the tide database's when `tideDatabase` is not
    // empty), started once the map has drawn its chart in full or has failed
    // to load it, and kStoreChecksAtTheLatestMs after the window is first
    // shown where neither happens: their reads and workers then leave the
    // processors to the first chart frames.
    void checkStoresBehindTheChart(const QString& tideDatabase);
    bool storeChecksStarted() const { return !storeChecksWaiting; }
    static constexpr int kStoreChecksAtTheLatestMs = 3000;
    // How many checks have ended with every damaged store aside and said.
    int chartStoreChecksDone() const { return storeChecksDone; }
    QLabel* shippedTidesBusyLine() const { return shippedTidesLabel; }
    // Places the busy line under `top`, and the failure reason over `area`.
    void layOutBusyLine(int width, int top);
    void layOutFailureLine(const QRect& area);

    // The saved view. It is saved now (at close, with the window's place)
    // and, while the window runs, once it has changed and the map has been
    // still a few seconds, so that a crash starts again where the user was.
    void restoreMapState();
    void saveMapState();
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
    void startWaitingStoreChecks();
    void shippedTidesInstalled(bool copied, const QString& error);
    void chartStoresChecked(const std::vector<ChartStoreCheck>& stores);
    void damagedStoresKeptAside(const std::vector<ChartStoreCheck>& damaged, const std::vector<QString>& asides);

    WindowStartUpHost& window;
    QString startUpFailureText;
    QLabel* startUpFailureLabel = nullptr;
    QPointer<QThread> shippedTideInstall;
    QLabel* shippedTidesLabel = nullptr;
    bool glCheckScheduled = false;
    bool styleEverLoaded = false;
    bool servicesShutDown = false;
    int storeChecksDone = 0;
    bool storeChecksWaiting = false;
    QString tideDatabaseWaiting;
    std::unique_ptr<MapStateAutosave> viewAutosave;
    std::shared_ptr<ChartStoreInstaller> chartStore;
    std::shared_ptr<MapTileStores> tileStores;
};

} // namespace qov
