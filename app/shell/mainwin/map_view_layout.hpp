#pragma once

// The application's main window: the map widget over the whole window, a
// few plain widgets floating over it (download and my-location buttons, the
// Clear button, read-outs, the six toolbar buttons), the chart style with its
// source overrides, the live position modes and the overlay toggles. The
// embeddable widget's operations come from MapWidgetOperations.
//
// The constructor prepares the storage root and the settings; the start-up
// from the map's OpenGL context on, and the shutdown, are WindowStartUp's;
// the Settings dialog's buttons WindowServices'; the pop-up menus
// WindowMenus'.
//
// GUI thread only.

#include "app/shell/host/asset_file_path.hpp"
#include "app/shell/host/window_host.hpp"
#include "app/shell/mainwin/chart_sources.hpp"
#include "app/shell/mainwin/map_widget_operations.hpp"
#include "app/shell/mainwin/window_menus.hpp"
#include "app/shell/mainwin/window_services.hpp"
#include "app/shell/mainwin/window_start_up.hpp"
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

namespace nmea {
class GetCurrentLocation;
class NmeaInstrumentsUI;
} // namespace nmea
namespace navglh {
class CircleMarkerGroup;
}

namespace qov {

class DownloadGridController;
class DownloadTideDbUtil;
class MapTestScreenBuilder;
class LocationFollowerDelegate;
class MapViewLayout;
class MyLocationOverlay;
class AnchorAlarmOverlay;
class DefaultWayPointCreater;
class PlayAnimatorOverlay;
class RealtimeTrackOverlay;
class RouteAssistanceUI;
class SimplifiedTrackOverlay;
class StartUpDownloadPrompter;
class StationEntryOverlay;
class WayPointsOverlay;
class TideStnClickController;

namespace weather {
class LakeTempsOverlayViewController;
}
class RouteManagerBuilder;
class SearchQuadUtil;
class TrackStoreOperationUtil;
class WindowOverlayAdapter;
class ObjectQueryTapDelegate;

enum MapViewLayoutUseMode { FullApplicationMode = 0, BaseMapOnlyMode = 1 };

// The window of the process, null before the first one is built.
QOV_EXPORT MapViewLayout* getMapViewLayoutInstance();
QOV_EXPORT void setMapViewLayoutInstance(MapViewLayout* window);

class QOV_EXPORT MapViewLayout : public MapWidgetOperations,
                                 public weather::WeatherOverlayHost,
                                 public TrackViewHost,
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

    // ----- Map restart and pausing
    void restartMap() override;
    void pause();
    void resume();
    void disableTidesIfDbMissing();

    // ----- Child views and layout
    void createAndAddChildViews();
    void setZoomControlsVisiblity();
    void addLatLonBar();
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
    void updateDistToolIcon();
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
    void routeManagerAction();
    void mapListTxtAction();

    // ----- Own position and live modes
    void setCurrentLocation(double longitude, double latitude, bool recentre, bool headingValid, double heading,
                            bool rotate) override;
    void setSpeedFeedbackView(double speed, double heading, bool valid, double latitude, double longitude) override;
    void setUpTrackingStatusLabel(bool visible, bool hasFix) override;
    void setMyLocLabel(const QString& text, bool visible) override;
    void fatalGpsError(const QString& message) override;
    void mylocationAction();
    void autoFollowActionBody(bool stopOnly);
    void recordActionBody(bool stopOnly);
    void anchorAlarmActionBody(double longitude, double latitude, bool stopOnly) override;
    void anchorAlarmActionBodySavedParams(bool stopOnly);
    // Starts route assistance on the route unless it already runs.
    void startRouteAssistance(RouteAugmentedWithAssistanceSharedPtr route) override;
    void stopRouteAssistance();
    void clearMyLocation();
    bool isRealtimeModeSetUp() const { return realtimeSetUp; }
    // The own-position overlay, made on first use; empty while the map does
    // not exist.
    std::shared_ptr<MyLocationOverlay> makeMyLocationOverlay() override;
    const std::shared_ptr<MyLocationOverlay>& myLocationOverlayObject() const override { return myLocationOverlay; }

    // ----- Overlay toggles and the start-up download prompt
    void toggleTideCurrents();
    void enableOrDisableTideCurrents(bool on);
    bool promptToDownloadIfNecessary();
    bool downloadPromptOffered() const { return downloadPrompter != nullptr; }
    // Taps on charted tide and current stations while predictions are on.
    void addTideStnClickHandler();
    void removeTideStnClickHandler();
    TideStnClickController* tideStationTapHandler() const { return tideStationTaps; }

    // ----- NMEA instruments and AIS targets on the map
    // More menu "Start NMEA/AIS" / "Stop NMEA/AIS": stops the instruments
    // view when it runs, else opens the AIS connection settings, whose
    // "Start NMEA/AIS" button starts it.
    void aisAction();
    // Stops the instruments view when it runs, else creates and starts it.
    void toggleAis();
    void stopAis();
    // A connection error before any data: the view stops and the user is told.
    void fatalAisError(const QString& message);
    void updateWindDirection(double degrees);
    nmea::NmeaInstrumentsUI* aisView() const { return instrumentsView; }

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
    void clearAction() override;
    // "Measure": opens the measuring tool, or closes it when open.
    void toggleDistTool();
    void showCurrentTrackStats();
    // The charted objects under a point of the map widget, in their dialog.
    void objectQueryAction(const QPoint& pos);
    void downloadGridAction();
    bool isDownloadGridOpen() const { return downloadGrid != nullptr; }

    // ----- What the track, route and waypoint screens ask of the window.
    void centerMapOn(double latitude, double longitude) override;
    void addSimplifiedTrackArray(std::shared_ptr<std::vector<SimplifiedTrackSharedPtr>> tracks) override;
    void clearViewTracks();
    // Ends a running play-back first.
    void animateTrackEntriesOnMap(const std::vector<TrackEntrySharedPtr>& entries) override;
    void clearPlayTracks();
    // Replaces the shown collection; start as WayPointsOverlayArg (0 the
    // first waypoint selected, 1 the last, 2 none).
    void addWayPointsOverlay(PoiCollectionSharedPtr collection, int start, TrackEntrySharedPtr entry) override;
    // selectFirst: start 0, else 2.
    void addWayPointsOverlay(PoiCollectionSharedPtr collection, bool selectFirst, TrackEntrySharedPtr entry) override;
    // The shown collection's overlay, empty when none; a copy must not
    // outlive the window (the overlay takes its buttons off the window).
    std::shared_ptr<WayPointsOverlay> getWayPointsOverlay() const { return wayPointsOverlay; }
    void clearWayPointsOverlay();
    bool selectWaypointInOverlay(int index) override;
    bool isRouteEditingOn() const override;
    void startRouteEditing(TrackEntrySharedPtr entry, EditableRouteSharedPtr route, bool wayPointCollection) override;
    // "New Route": a new route editor, or a message while one runs.
    void startNewRouteEditor();
    // Ends the running route editor (deleted later), or starts a new one.
    void toggleRouteEditing() override;
    OverlayViewControllerDefaultImpl* routeEditorOverlay() const { return routeEditor; }
    // "New WayPoint": under a point of the map widget, typed in, or at the
    // GPS position; the creator is made on first use.
    void createWayPointAt(const QPoint& position);
    void createManualWayPoint();
    void createWayPointUsingGps();
    QObject* wayPointCreatorObject() const;

    // ----- Auto-routing (map_view_layout_autoroute.cpp): switches the mode
    // on (a new controller, registered as overlay) or off (unregistered and
    // deleted later).
    void toggleAutoRouting() override;
    OverlayViewControllerDefaultImpl* autoRouteOverlay() const { return autoRouter; }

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

    // ----- Owned parts: each does one share of the window's work.
    WindowStartUp& startUp() const { return *startUpPart; }
    std::unique_ptr<WindowStartUp> startUpPart;
    WindowServices& services() const { return *servicesPart; }
    std::unique_ptr<WindowServices> servicesPart;
    WindowMenus& menus() const { return *menusPart; }
    std::unique_ptr<WindowMenus> menusPart;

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
    OverlayViewController* distanceToolOverlay() const { return distanceTool; }
    QObject* realtimeOverlayObject() const;
    const std::shared_ptr<SimplifiedTrackOverlay>& simplifiedTrackOverlay() const { return trackOverlay; }
    QObject* playAnimatorObject() const;
    QObject* anchorOverlayObject() const;
    QObject* routeAssistanceObject() const;

signals:
    void onStyleReloaded();

public slots:
    void currentLocationIsAvailable(double longitude, double latitude, double altitude, double speed,
                                    qlonglong sampleTime, bool err, QString errorMessage);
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
    friend class WindowMenus;
    friend class WindowServices;
    friend class WindowStartUp;

    void report(const QString& title, const QString& text, bool isError);
    bool ask(const QString& title, const QString& text);
    void installStationHooks();
    // What the live modes need from the process before the first fix:
    // the index that finds the followed route's legs near a fix.
    static void installLiveParts();
    void releaseLiveViews();
    void addObjectQueryTap();
    // A source of the map could not be loaded; the download grid tells the
    // user when it is its own.
    void sourceLoadFailed(const QString& sourceId, const QString& reason);
    // Unregisters and frees the overlays and the tap delegate of the screens.
    void releaseScreens();
    void removeOverlay(WindowOverlayAdapter*& overlay);

    void setUpRealtimeOverlay();
    void teardownRealtimeOverlay(int role);
    void mylocationActionRegular();
    void cancelLocationGetter();
    bool promptToSetUpGpsIfNecessary(int action);
    bool liveModeOn(int role) const;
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
    void createRealtimeTrackOverlay();
    void destroyRealtimeTrackOverlay();
    // Deletes the auto-route controller, running or ended (window destruction).
    void destroyAutoRouting();
    bool ensureWayPointCreator();
    // Deletes the route editor, running or retired (window destruction).
    void destroyRouteEditors();
    void removeAnchorOverlay();
    void removeRouteAssistanceBanner();
    // Deletes an overlay once control is back in the event loop (it may be
    // the one asking); the window deletes what is still pending when it goes.
    void retireChartOverlay(QObject* overlay);
    void retireChartOverlay(std::shared_ptr<void> overlay);
    void deleteRetiredChartOverlays();

    bool gridSourceEnabled = false;
    QovMapWidgetListener* listener = nullptr;
    MapViewLayoutUseMode useMode = FullApplicationMode;
    nmea::GetCurrentLocation* locationGetter = nullptr;
    MapWindow* mapWindow = nullptr;
    QPushButton* downloadButton = nullptr;
    QPushButton* clearButton = nullptr;
    QSize clearButtonSize{80, 40};
    QPushButton* myLocationButton = nullptr;
    QLabel* myLocationLabel = nullptr;
    QSize myLocationLabelSize{120, 25};
    std::vector<std::string> marineListArgs;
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
    RouteManagerBuilder* routeManager = nullptr;
    TrackStoreOperationUtil* trackStats = nullptr;
    SearchQuadUtil* chartSearch = nullptr;
    MapTestScreenBuilder* mapListScreen = nullptr;
    // Turns a tap on the chart that no overlay takes into an object query.
    ObjectQueryTapDelegate* objectQueryTap = nullptr;
    DownloadTideDbUtil* tideDbUpdater = nullptr;
    std::array<QToolButton*, 6> toolButtons{};
    StartUpDownloadPrompter* downloadPrompter = nullptr;
    double anchorLongitude;
    double anchorLatitude;
    QWidget* crossHair = nullptr;
    // Where the own-position marker was last put; NaN while it is hidden.
    double ownShipLongitude = std::numeric_limits<double>::quiet_NaN();
    double ownShipLatitude = std::numeric_limits<double>::quiet_NaN();
    OverlayViewController* latLonBar = nullptr;
    OverlayViewController* distanceTool = nullptr;
    RealtimeTrackOverlay* realtimeOverlay = nullptr;
    // The running auto-route controller; ended ones wait for their deferred
    // delete or for the window's destructor, whichever comes first.
    OverlayViewControllerDefaultImpl* autoRouter = nullptr;
    std::vector<QPointer<QObject>> retiredAutoRouters;
    std::shared_ptr<MyLocationOverlay> myLocationOverlay;
    // At most one route editor; ended ones wait for their deferred delete,
    // or for the window's destructor, whichever comes first.
    OverlayViewControllerDefaultImpl* routeEditor = nullptr;
    std::vector<QPointer<QObject>> retiredRouteEditors;
    DefaultWayPointCreater* wayPointCreator = nullptr;
    std::shared_ptr<SimplifiedTrackOverlay> trackOverlay;
    std::shared_ptr<WayPointsOverlay> wayPointsOverlay;
    OverlayViewController* wayPointsController = nullptr;
    PlayAnimatorOverlay* playAnimator = nullptr;
    AnchorAlarmOverlay* anchorOverlay = nullptr;
    RouteAssistanceUI* routeAssistance = nullptr;
    std::vector<QPointer<QObject>> retiredChartOverlays;

    // While any live mode runs (the live track overlay exists).
    bool realtimeSetUp = false;
    // A recorded segment that could not be written was reported; cleared
    // when a segment is written again.
    bool segmentProblemTold = false;
    void segmentSaved(bool ok, const QString& error);
    bool closedOnce = false;

    weather::GribOverlayViewController* gribOverlay = nullptr;
    weather::LakeTempsOverlayViewController* lakeTempsOverlay = nullptr;
    // Removed overlays not yet deleted: they still need the window.
    std::vector<QPointer<QObject>> retiredWeatherOverlays;
    std::unique_ptr<weather::WeatherStyleTarget> weatherStyleTarget;
    nmea::NmeaInstrumentsUI* instrumentsView = nullptr;
    TideStnClickController* tideStationTaps = nullptr;
    std::shared_ptr<StationEntryOverlay> stationOverlay;
};

} // namespace qov
