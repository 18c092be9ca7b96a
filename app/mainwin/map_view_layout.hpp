#pragma once

// The application's main window: the map widget over the whole window, a
// few plain widgets floating over it (download and my-location buttons, the
// Clear button, read-outs, the six toolbar buttons, the cross-hair and the
// latitude/longitude bar) with their manual layout, and the chart style with
// its source overrides. It hosts the overlays drawn over the chart
// (WindowHost), and the embeddable widget's operations come from
// MapWidgetOperations.
//
// The rest of its work is done by the parts it owns, one share each:
//   WindowStartUp     from the map's OpenGL context to the shutdown
//   LiveModes         the own position, the live modes, NMEA and AIS
//   TrackScreens      stored tracks, waypoints, route editing, auto-routing
//   ChartScreens      chart download grid, search, map list, object query
//   ForecastOverlays  the weather forecast overlays
//   StationLayers     tide and current stations on the map
//   WindowServices    the Settings dialog's buttons
//   WindowMenus       the context menu and the tool bar's menus
//
// Each part reaches the window only through an interface of the few calls
// it uses (LiveModesHost, TrackScreensHost, WindowMenusHost,
// WindowServicesHost, WindowStartUpHost, and ChartPartsHost for ChartScreens,
// ForecastOverlays and StationLayers), which the window implements.
//
// GUI thread only.

#include "app/host/window_host.hpp"
#include "app/core/freed_memory_release.hpp"
#include "app/mainwin/chart_parts_host.hpp"
#include "app/mainwin/chart_screens.hpp"
#include "app/mainwin/forecast_overlays.hpp"
#include "app/mainwin/live_modes.hpp"
#include "app/mainwin/map_widget_operations.hpp"
#include "app/mainwin/retired_objects.hpp"
#include "app/mainwin/station_layers.hpp"
#include "app/mainwin/track_screens.hpp"
#include "app/mainwin/window_menus.hpp"
#include "app/mainwin/window_services.hpp"
#include "app/mainwin/window_start_up.hpp"
#include "app/shell/map_window.hpp"
#include "app/shell/qov_map_widget.hpp"
#include "app/tracks/route_assistance.hpp"
#include "engine/base/export.hpp"

#include <QSize>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QIcon;
class QLabel;
class QMenu;
class QNavMapSettings;
class QPushButton;
class QToolButton;

namespace qov {

class MapViewLayout;
class MyLocationOverlay;
class ToolbarKeys;
struct ProcessStartUp;

enum MapViewLayoutUseMode { FullApplicationMode = 0, BaseMapOnlyMode = 1 };

// The window of the process, null before the first one is built.
QOV_EXPORT MapViewLayout* getMapViewLayoutInstance();
QOV_EXPORT void setMapViewLayoutInstance(MapViewLayout* window);
// A window built after startProcess becomes the one getMapViewLayoutInstance()
// gives.
void windowStarted(MapViewLayout& window);

class QOV_API MapViewLayout : public MapWidgetOperations,
                                 public WindowHost,
                                 private LiveModesHost,
                                 private TrackScreensHost,
                                 private WindowMenusHost,
                                 private WindowServicesHost,
                                 private WindowStartUpHost,
                                 private ChartPartsHost {
    Q_OBJECT
public:
    // Runs the process start-up (startProcess), then builds the window.
    MapViewLayout(QNavMapSettings& settings, QovMapWidgetListener* listener, MapViewLayoutUseMode mode);
    // Builds the widgets and parts of a window whose process has started.
    MapViewLayout(const ProcessStartUp& started, QNavMapSettings& settings, QovMapWidgetListener* listener,
                  MapViewLayoutUseMode mode);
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
    // The widget operation, which the chart's parts use too.
    void latlonToPixel(double longitude, double latitude, double& x, double& y) override {
        MapWidgetOperations::latlonToPixel(longitude, latitude, x, y);
    }
    void pause();
    void resume();

    // ----- Child views and layout
    void createAndAddChildViews() override;
    void setZoomControlsVisiblity() override;
    void addLatLonBar() override;
    void chartLabelsChanged() override;
    void setUpToolBar();
    void hideControlsForBaseMapOnlyMode();
    void doManualLayout(const QSize& size);
    void addOverlayViewController(OverlayViewController* controller) override;
    bool removeOverlayViewController(OverlayViewController* controller) override;
    void enableClearControl(bool show) override;
    // Asks for a manual layout of the window (through the map widget).
    void updateGeometry() override;
    void updateRecordIcons() override;
    void updateAutoFollowIcons() override;
    static QToolButton* createToolButton(const QString& iconPath, const QString& text, QWidget* parent, double scale);
    static QString toolButtonStyleSheet(double scale, bool highlighted);
    // The Clear button's look over the day chart, or over the dusk chart of
    // the "Dark" scheme.
    static QString clearButtonStyleSheet(bool dusk);
    // The my-location button's icon over the day chart, or over the dusk
    // chart of the "Dark" scheme.
    static QIcon myLocationIcon(bool dusk);
    // The least size of the application's window: the toolbar across its
    // bottom edge, the buttons at its corners and the read-outs beside them
    // all fit inside it.
    static constexpr QSize kLeastWindowSize{360, 300};
    // The size the application's window opens at on a first start.
    static constexpr QSize kFirstStartSize{800, 600};
    // Before the window is first shown: the place and size it had when it
    // last closed, maximised or full screen again when it was, held to the
    // screens there are now (on the screen of the name kept, else on the one
    // under its middle, else in the middle of the primary screen; inside the
    // screen's available area, cut to it where larger); a first start, or
    // nothing usable kept, gives kFirstStartSize.
    void restoreWindowGeometry();
    // Closes the window as a logout or a termination signal ends the
    // program: what a close keeps is kept, and nothing is asked (a question
    // would hold the end of the session until someone answers it).
    void closeWithoutAsking();

    // ----- Chart style and sources
    void setStyleRegular();
    void setEnableGridSource(bool enabled);
    bool isGridSourceEnabled() const { return gridSourceEnabled; }

    // ----- Own position and live modes: the host interfaces' calls, carried
    // out by liveModes().
    void setCurrentLocation(double longitude, double latitude, bool recentre, bool headingValid, double heading,
                            bool rotate) override;
    void setSpeedFeedbackView(double speed, double heading, bool valid, double latitude, double longitude) override;
    void setUpTrackingStatusLabel(bool visible, bool hasFix) override;
    void setMyLocLabel(const QString& text, bool visible) override;
    void fatalGpsError(const QString& message) override;
    void gpsConnectionError(const QString& message) override;
    void startRouteAssistance(RouteAugmentedWithAssistanceSharedPtr route) override;
    std::shared_ptr<MyLocationOverlay> makeMyLocationOverlay() override;
    const std::shared_ptr<MyLocationOverlay>& myLocationOverlayObject() const override;

    // The window as the overlays' host.
    QWidget* hostWidget() override { return this; }

    // ----- Map content and tools
    void clearAction() override;

    // ----- The overlays' calls that the track screens carry out.
    void addWayPointsOverlay(PoiCollectionSharedPtr collection, WayPointsOverlayArg start, TrackEntrySharedPtr entry) override;
    void toggleRouteEditing() override;
    void toggleAutoRouting() override;

    // ----- Owned parts: each does one share of the window's work.
    LiveModes& liveModes() const override { return *liveModesPart; }
    TrackScreens& trackScreens() const override { return *trackScreensPart; }
    ForecastOverlays& forecastOverlays() const override { return *forecastOverlaysPart; }
    ChartScreens& chartScreens() const override { return *chartScreensPart; }
    StationLayers& stationLayers() const override { return *stationLayersPart; }
    WindowStartUp& startUp() const override { return *startUpPart; }
    WindowServices& services() const override { return *servicesPart; }
    WindowMenus& menus() const { return *menusPart; }

    // ----- Parts, for the tests and the code that builds on the window
    MapWindow* mapWidget() const override { return mapWindow; }
    QPushButton* downloadGridButton() const { return downloadButton; }
    QPushButton* clearControl() const { return clearButton; }
    QPushButton* myLocationControl() const { return myLocationButton; }
    QLabel* myLocationStatus() const;
    QLabel* speedReadout() const;
    QLabel* trackingStatus() const;
    QToolButton* toolButton(int index) const override { return index >= 0 && index < 6 ? toolButtons[index] : nullptr; }
    MapViewLayoutUseMode mode() const { return useMode; }
    QWidget* crossHairView() const { return crossHair; }
    const ToolbarKeys* toolbarKeyboard() const { return toolbarKeys.get(); }
    OverlayViewController* latLonBarOverlay() const { return latLonBar; }
    // Gives what the map freed back to the system once the map rests.
    FreedMemoryRelease& freedMemoryRelease() { return freedMemory; }

signals:
    void onStyleReloaded();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The host calls of the owned parts.
    WindowHost& overlayHost() override { return *this; }
    QovMapWidgetListener* styleListener() const override { return listener; }
    void anchorAlarmActionBody(double longitude, double latitude, bool stopOnly) override;
    std::optional<KeptWindowGeometry> geometryToKeep() const override;

    void report(const QString& title, const QString& text, bool isError) override;
    bool ask(const QString& title, const QString& text) override;
    // What the chart's parts ask beyond that (ChartPartsHost).
    void reloadChartStyle(bool announce) override;
    bool baseMapOnly() const override { return useMode == BaseMapOnlyMode; }
    bool installingShippedTides() const override;
    void refreshMagneticModel() override;

    void createCrossHair();
    // The controls drawn straight on the chart (Clear, the cross-hair) in
    // the colours of the chosen scheme; each style load calls it.
    void followColourScheme();
    // The cross-hair stands aside while the own position is shown at the
    // map centre (following the boat): the boat is not hidden under it.
    void updateCrossHair() override;
    void layOutChartOverlays(int width, int height);
    // Moved to a screen of another scale the platform keeps the window's
    // size in device pixels; the window takes back the logical size it had
    // on the screen it left (what the user saw), within the new screen.
    void keepLogicalSizeOnScreenChange();
    // Fits the window to the screen it is on (fitToScreen), its least size
    // lowered to a screen smaller than that.
    void fitToItsScreen();
    void destroyChartOverlays();
    // Deletes an overlay once control is back in the event loop (it may be
    // the one asking); the window deletes what is still pending when it goes.
    void retireChartOverlay(QObject* overlay) override;
    void retireChartOverlay(std::shared_ptr<void> overlay) override;
    void deleteRetiredChartOverlays();

    bool gridSourceEnabled = false;
    QovMapWidgetListener* listener = nullptr;
    MapViewLayoutUseMode useMode = FullApplicationMode;
    MapWindow* mapWindow = nullptr;
    QPushButton* downloadButton = nullptr;
    QPushButton* clearButton = nullptr;
    QSize clearButtonSize{80, 40};
    QPushButton* myLocationButton = nullptr;
    bool myLocationIconDusk = false; // the scheme its icon was drawn for
    std::array<QToolButton*, 6> toolButtons{};
    // F6 and the keys along the toolbar (made with it).
    std::unique_ptr<ToolbarKeys> toolbarKeys;
    // Set while a key opens a menu: its first entry is chosen as it shows.
    bool menuByKeyboard = false;
    QWidget* crossHair = nullptr;
    OverlayViewController* latLonBar = nullptr;
    RetiredObjects retiredChartOverlays;
    FreedMemoryRelease freedMemory;

    bool closedOnce = false;
    bool closingWithoutAsking = false;
    // Shown as a program's window at least once: its place is worth keeping.
    bool shownOnce = false;
    // The logical size before a screen change, until it is taken back.
    std::optional<QSize> sizeBeforeScreenChange;

    // The owned parts, made in the constructor and kept to the end. The
    // live modes' overlays go with the chart overlays.
    std::unique_ptr<LiveModes> liveModesPart;
    std::unique_ptr<TrackScreens> trackScreensPart;
    std::unique_ptr<ForecastOverlays> forecastOverlaysPart;
    std::unique_ptr<ChartScreens> chartScreensPart;
    std::unique_ptr<StationLayers> stationLayersPart;
    std::unique_ptr<WindowStartUp> startUpPart;
    std::unique_ptr<WindowServices> servicesPart;
    std::unique_ptr<WindowMenus> menusPart;
};

} // namespace qov
