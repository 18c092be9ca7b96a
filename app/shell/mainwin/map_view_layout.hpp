#pragma once

// The application's main window: the map widget over the whole window, a
// few plain widgets floating over it (download and my-location buttons, the
// Clear button, read-outs, the six toolbar buttons), the chart style with its
// source overrides, the three pop-up menus, the live position modes and the
// overlay toggles.
//
// The constructor prepares the storage root and the settings; nothing
// touches the map until the map widget reports that its OpenGL context
// exists (glInitialized). A start-up that cannot show the chart (no OpenGL
// context, the chart style missing or failing to load) says why in a
// message and on standard error, and leaves no overlay of its own behind.
//
// GUI thread only.

#include "app/shell/host/asset_file_path.hpp"
#include "app/shell/host/window_host.hpp"
#include "app/shell/mainwin/chart_sources.hpp"
#include "app/shell/mainwin/live_modes.hpp"
#include "app/shell/map_widget_calls.hpp"
#include "app/shell/map_window.hpp"
#include "app/shell/qov_map_widget.hpp"
#include "app/net/ui/chart_screens_host.hpp"
#include "app/shell/ui/options_dialog.hpp"
#include "app/stations/station_entry.hpp"
#include "app/tracks/route_assistance.hpp"
#include "app/weather/grib_overlay_controller.hpp"
#include "app/tracks/track_view_host.hpp"
#include "engine/base/export.hpp"

#include <QPointer>
#include <QSize>
#include <QString>

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

class QFont;
class QLabel;
class QMenu;
class QNavMapSettings;
class QPushButton;
class QThread;
class QToolButton;

namespace navglh {
class CircleMarkerGroup;
}

namespace qov {

class ChartStoreInstaller;
class DownloadGridController;
class MapStateAutosave;
class DownloadTideDbUtil;
class MapTileStores;
class MapTestScreenBuilder;
class LocationFollowerDelegate;
class MapViewLayout;
class MyLocationOverlay;
class StartUpDownloadPrompter;
class StationEntryOverlay;
class TideStnClickController;

namespace weather {
class LakeTempsOverlayViewController;
}
class SearchQuadUtil;
class TrackScreens;
class WindowOverlayAdapter;
class ObjectQueryTapDelegate;

enum MapViewLayoutUseMode { FullApplicationMode = 0, BaseMapOnlyMode = 1 };

// The window of the process, null before the first one is built.
QOV_EXPORT MapViewLayout* getMapViewLayoutInstance();
QOV_EXPORT void setMapViewLayoutInstance(MapViewLayout* window);

class QOV_EXPORT MapViewLayout : public QovMapWidget,
                                 public ContextMenuDelegate,
                                 public OptionsDialogHost,
                                 public weather::WeatherOverlayHost,
                                 public ChartScreensHost,
                                 public WindowHost {
    Q_OBJECT
public:
    MapViewLayout(QNavMapSettings& settings, QovMapWidgetListener* listener, MapViewLayoutUseMode mode);
    ~MapViewLayout() override;

    // ----- How the window talks to the user. Tests replace them; by default
    // the modal boxes of the shell's dialog functions.
    std::function<void(const QString& title, const QString& text, bool isError)> messageReporter;
    std::function<bool(const QString& title, const QString& text)> questionAsker;
    // Menus run modally by default; a test may take the built menu instead.
    std::function<void(QMenu& menu, const QPoint& globalPos)> menuRunner;
    void runMenu(QMenu& menu, const QPoint& globalPos) override;

    // ----- Start-up, camera and shutdown
    void restoreMapState();
    // Saves the view now (at close). While the window runs the view is also
    // saved once it has changed and the map has been still a few seconds,
    // so that a crash starts again where the user was.
    void saveMapState();
    const MapStateAutosave* mapViewAutosave() const { return viewAutosave.get(); }
    void restartMap() override;
    void pause();
    void resume();
    void restoreGlobalState();
    // The Settings dialog's buttons that the window carries out.
    void openConnectionSetup(OptionsDialog* dialog, int kind) override;
    void refreshMagneticModel(OptionsDialog* dialog, bool force) override;
    void refreshTideDatabase(OptionsDialog* dialog, bool force) override;
    // (map_view_layout_services.cpp) The deletions run as store jobs over
    // the map's tile stores; the base map sources come from the server.
    void deleteAllMaps(OptionsDialog* dialog) override;
    void deleteWindPredictions(OptionsDialog* dialog) override;
    void refreshBaseMapSources(OptionsDialog* dialog) override;
    void verifyNetworkBaseMap(OptionsDialog* dialog, const QString& url, const QString& id) override;
    void disableTidesIfDbMissing();
    // While the shipped tide database is installed behind the chart on a
    // fresh storage root: true, and the busy line says so over the map.
    bool installingShippedTides() const { return !shippedTideInstall.isNull(); }
    QLabel* shippedTidesBusyLine() const { return shippedTidesLabel; }
    // Why the chart view could not start; empty while nothing failed.
    QString startUpFailure() const { return startUpFailureText; }

    // ----- Child views and layout
    void createAndAddChildViews();
    void setZoomControlsVisiblity() override;
    void addLatLonBar() override;
    void setUpToolBar();
    void hideControlsForBaseMapOnlyMode();
    void doManualLayout(const QSize& size);
    void addOverlayViewController(OverlayViewController* controller) override;
    bool removeOverlayViewController(OverlayViewController* controller) override;
    void enableClearControl(bool show);
    // Asks for a manual layout of the window (through the map widget).
    void updateGeometry() override;
    void updateRecordIcons();
    void updateAutoFollowIcons();
    static QToolButton* createToolButton(const QString& iconPath, const QString& text, QWidget* parent, double scale);
    static QString toolButtonStyleSheet(double scale, bool highlighted);

    // ----- Chart style and sources
    void setStyleRegular();
    void addMarineListTxtArgs(const std::string& identifier, const std::string& name, const std::string& url);
    void addMarineListTxtArgs(const QString& sourceId, const QString& name, const QString& styleUrl) override;
    void setEnableGridSource(bool enabled) override;
    bool isGridSourceEnabled() const { return gridSourceEnabled; }
    void setUpTideCurrentsSource();
    void postSuccessfulDownload() override;

    // ----- Menus
    bool showContextMenu(const QPoint& pos) override;
    void moreButtonAction();
    void weatherAction();
    void fishingAIAction();
    void runSomeTestCode();
    void mapListTxtAction();

    // ----- Own position and live modes: the host interfaces' calls, carried
    // out by liveModes().
    void setCurrentLocation(double longitude, double latitude, bool recentre, bool headingValid, double heading,
                            bool rotate) override;
    void setSpeedFeedbackView(double speed, double heading, bool valid, double latitude, double longitude) override;
    void setUpTrackingStatusLabel(bool visible, bool hasFix) override;
    void setMyLocLabel(const QString& text, bool visible) override;
    void fatalGpsError(const QString& message) override;
    void startRouteAssistance(RouteAugmentedWithAssistanceSharedPtr route) override;
    std::shared_ptr<MyLocationOverlay> makeMyLocationOverlay() override;
    const std::shared_ptr<MyLocationOverlay>& myLocationOverlayObject() const override;

    // ----- Overlay toggles and the start-up download prompt
    void toggleTideCurrents();
    void enableOrDisableTideCurrents(bool on);
    bool promptToDownloadIfNecessary();
    bool downloadPromptOffered() const { return downloadPrompter != nullptr; }
    // Taps on charted tide and current stations while predictions are on.
    void addTideStnClickHandler();
    void removeTideStnClickHandler();
    TideStnClickController* tideStationTapHandler() const { return tideStationTaps; }

    // ----- Station lists shown on the map ("View On Map")
    void addStationOverlay(StationEntryList stations);
    void clearStationOverlay();
    StationEntryOverlay* stationEntryOverlay() const { return stationOverlay.get(); }

    // ----- Weather overlays (map_view_layout_weather.cpp). One forecast
    // overlay at a time; the map's minimum zoom is 5 while it is shown.
    void startGribOverlay(int type);
    void removeCurrentGribOverlay();
    void stopAndStartOrTogglePrediction(int type);
    void showWeatherSettings();
    bool isForecastOverlayOn(int type) const;
    bool isWindPredictionEnabled() const { return isForecastOverlayOn(0); }
    bool isAnyForecastOverlayOn() const { return gribOverlay || lakeTempsOverlay; }
    void toggleWindPrediction() { togglePrediction(forecastTypeCode(ForecastType::Wind)); }
    weather::LakeTempsOverlayViewController* currentLakeTempsOverlay() const { return lakeTempsOverlay; }
    // The window as the overlays' host.
    QWidget* hostWidget() override { return this; }
    weather::WeatherStyleTarget& weatherStyle() override;
    QString assetFolder() const override;
    void setMapZoom(double zoom) override;
    void featuresInsideRect(float x1, float y1, float x2, float y2, const std::vector<std::string>* layerIds,
                            std::vector<FeatureProperties>& out) override;
    QNav::Coordinate coordinateForPixel(const QPointF& pixel) override;
    QPointF pixelForCoordinate(const QNav::Coordinate& coordinate) override;
    void togglePrediction(int type) override;
    weather::GribOverlayViewController* currentGribOverlay() override { return gribOverlay; }
    void toggleLakeTempsOverlay() override;
    void reportError(const QString& title, const QString& text) override;

    // ----- Map content and tools
    void clearAction();
    // The charted objects under a point of the map widget, in their dialog.
    void objectQueryAction(const QPoint& pos);
    void downloadGridAction();
    bool isDownloadGridOpen() const { return downloadGrid != nullptr; }

    // ----- The overlays' calls that the track screens carry out.
    void addWayPointsOverlay(PoiCollectionSharedPtr collection, int start, TrackEntrySharedPtr entry) override;
    void toggleRouteEditing() override;
    void toggleAutoRouting() override;

    // ----- What the chart download screens ask of the window.
    QWidget* hostWindow() override { return this; }
    bool handleGridClick(double x, double y) override;
    void setMapCenter(double latitude, double longitude) override;
    void addChartSearchResultsToMap(SearchResultsSharedPtr results) override;
    void addSearchResultMarkers(const SearchResultsSharedPtr& results) override;
    void removeSearchResultMarkers() override;
    int searchResultMarkerAt(int x, int y) override;
    void removeChartSearchResultsFromMap() override;
    void searchCharts() override;

    // ----- The embeddable widget's operations
    void setCenterCoordinate(double longitude, double latitude) override;
    void getCenterCoordinate(double& longitude, double& latitude) const override;
    void setZoom(double zoom) override;
    double getZoom() const override;
    double getBearing() const override;
    void setBearing(double degrees) const override;
    void moveUp() override;
    void moveDown() override;
    void moveLeft() override;
    void moveRight() override;
    void pixelToLatLon(double x, double y, double& longitude, double& latitude) override;
    void latlonToPixel(double longitude, double latitude, double& x, double& y) override;
    QImage grabScreenshot() override;
    void enableCompassControl(bool show) override;
    void addSource(const QByteArray& json) override;
    void addLayer(const QByteArray& json) override;
    void updateLayerProperties(const QString& layerId, const QByteArray& json) override;
    void updateSourceData(const QString& sourceId, const std::vector<double>& numbers) override;
    void updateSourceData(const QString& sourceId, const QImage& image) override;
    void updateSourceData(const QString& sourceId, const QByteArray& json) override;
    void removeLayer(const QString& layerId) override;
    void removeSource(const QString& sourceId) override;
    bool addImage(const QString& name, const QImage& image, float pixelRatio) override;
    void removeImage(const QString& name) override;
    std::unique_ptr<QovMapWidgetOpts> getQovMapWidgetOpts() override;
    std::unique_ptr<std::vector<std::unique_ptr<QovMapObject>>> getVisibleMapObjects(double x, double y) override;
    std::unique_ptr<std::vector<std::unique_ptr<QovFeature>>> getVisibleLayerObjects(
        double x, double y, const std::vector<std::string>* layerIds) override;

    // ----- Owned parts: each does one share of the window's work.
    LiveModes& liveModes() const { return *liveModesPart; }
    std::unique_ptr<LiveModes> liveModesPart; // from the constructor on; its overlays go with the chart overlays
    TrackScreens& trackScreens() const { return *trackScreensPart; }
    std::unique_ptr<TrackScreens> trackScreensPart;

    // ----- Parts, for the tests and the code that builds on the window
    MapWindow* mapWidget() const override { return mapWindow; }
    QPushButton* downloadGridButton() const { return downloadButton; }
    QPushButton* clearControl() const { return clearButton; }
    QPushButton* myLocationControl() const { return myLocationButton; }
    QLabel* myLocationStatus() const { return myLocationLabel; }
    QLabel* speedReadout() const { return speedLabel; }
    QLabel* trackingStatus() const { return trackingStatusLabel; }
    QToolButton* toolButton(int index) const { return index >= 0 && index < 6 ? toolButtons[index] : nullptr; }
    MapViewLayoutUseMode mode() const { return useMode; }
    QWidget* crossHairView() const { return crossHair; }
    OverlayViewController* latLonBarOverlay() const { return latLonBar; }

signals:
    void onStyleReloaded();

public slots:
    void glInitialized();
    void mapStyleFinishedLoading();
    void tideDbRefreshed(bool succeeded, bool forceRefresh);
    void weatherSettingsSaved(bool requiresRestart);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class StartUpDownloadPrompter;
    friend class LiveModes;
    friend class TrackScreens;

    void report(const QString& title, const QString& text, bool isError);
    bool ask(const QString& title, const QString& text);
    void mapChangedForStartUp(int change);
    void failStartUp(const QString& reason);
    void checkGlContext();
    void shutdownServices();
    // Starts the install of the shipped tide database on its worker thread
    // when the storage root has none; tides come on when it is in.
    void startShippedTideInstall(const QString& assets);
    void shippedTidesInstalled(bool copied, const QString& error);
    void layOutBusyLine(int width, int top);
    void installStationHooks();
    // Makes this window's map the store that downloaded chart databases are
    // copied into (and takes it away again when the window goes).
    void installChartStore();
    // The map's tile stores for the chart installer, the store jobs and the
    // weather caches, from the map's start to the window's end.
    void installMapServices();
    void releaseMapServices();
    void releaseLiveViews();
    void addObjectQueryTap();
    // A source of the map could not be loaded; the download grid tells the
    // user when it is its own.
    void sourceLoadFailed(const QString& sourceId, const QString& reason);
    // Unregisters and frees the overlays and the tap delegate of the screens.
    void releaseScreens();
    void removeOverlay(WindowOverlayAdapter*& overlay);

    void addShowCurrentStatsToMenu(QMenu& menu);
    void addStopRouteAssistanceToMenu(QMenu& menu);
    void addMenuForTideCurrents(QMenu& menu, const QFont& font);
    void openSettings();
    void openAbout();

    // Unregisters a weather overlay and deletes it later.
    void retireWeatherOverlay(OverlayViewControllerDefaultImpl* controller);
    // Deletes the weather overlays, shown or retired (window destruction).
    void deleteWeatherOverlays();
    void createCrossHair();
    // The cross-hair stands aside while the own position is shown at the
    // map centre (following the boat): the boat is not hidden under it.
    void updateCrossHair();
    void layOutChartOverlays(int width, int height);
    void destroyChartOverlays();
    void addMenuForNewWayPoint(QMenu& menu, const QPoint& position, const QFont& font);
    // Deletes an overlay once control is back in the event loop (it may be
    // the one asking); the window deletes what is still pending when it goes.
    void retireChartOverlay(QObject* overlay);
    void retireChartOverlay(std::shared_ptr<void> overlay);
    void deleteRetiredChartOverlays();

    bool gridSourceEnabled = false;
    QovMapWidgetListener* listener = nullptr;
    MapViewLayoutUseMode useMode = FullApplicationMode;
    MapWindow* mapWindow = nullptr;
    QPushButton* downloadButton = nullptr;
    QPushButton* clearButton = nullptr;
    QSize clearButtonSize{80, 40};
    QPushButton* myLocationButton = nullptr;
    QLabel* myLocationLabel = nullptr;
    QSize myLocationLabelSize{120, 25};
    std::vector<std::string> marineListArgs;
    std::shared_ptr<ChartStoreInstaller> chartStore;
    QLabel* speedLabel = nullptr;
    QSize speedLabelSize{180, 25};
    QLabel* trackingStatusLabel = nullptr;
    QSize trackingStatusLabelSize{120, 25};
    // The download grid and the chart search results while they are shown.
    WindowOverlayAdapter* downloadGrid = nullptr;
    WindowOverlayAdapter* searchResults = nullptr;
    SearchResultsSharedPtr searchResultMarkers;
    std::shared_ptr<navglh::CircleMarkerGroup> searchResultCircles;
    // Created on first use, kept until the window goes.
    SearchQuadUtil* chartSearch = nullptr;
    MapTestScreenBuilder* mapListScreen = nullptr;
    // Turns a tap on the chart that no overlay takes into an object query.
    ObjectQueryTapDelegate* objectQueryTap = nullptr;
    DownloadTideDbUtil* tideDbUpdater = nullptr;
    std::array<QToolButton*, 6> toolButtons{};
    StartUpDownloadPrompter* downloadPrompter = nullptr;
    QWidget* crossHair = nullptr;
    OverlayViewController* latLonBar = nullptr;
    std::vector<QPointer<QObject>> retiredChartOverlays;

    QString startUpFailureText;
    QLabel* startUpFailureLabel = nullptr;
    QPointer<QThread> shippedTideInstall;
    QLabel* shippedTidesLabel = nullptr;
    bool glCheckScheduled = false;
    bool styleEverLoaded = false;
    bool closedOnce = false;
    bool servicesShutDown = false;
    MapWidgetCalls calls;
    std::unique_ptr<MapStateAutosave> viewAutosave;

    weather::GribOverlayViewController* gribOverlay = nullptr;
    weather::LakeTempsOverlayViewController* lakeTempsOverlay = nullptr;
    // Removed overlays not yet deleted: they still need the window.
    std::vector<QPointer<QObject>> retiredWeatherOverlays;
    std::unique_ptr<weather::WeatherStyleTarget> weatherStyleTarget;
    TideStnClickController* tideStationTaps = nullptr;
    std::shared_ptr<StationEntryOverlay> stationOverlay;
    std::shared_ptr<MapTileStores> tileStores;
};

} // namespace qov
