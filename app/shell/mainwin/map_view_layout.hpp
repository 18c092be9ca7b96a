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
#include "app/shell/mainwin/chart_screens.hpp"
#include "app/shell/mainwin/chart_sources.hpp"
#include "app/shell/mainwin/live_modes.hpp"
#include "app/shell/mainwin/forecast_overlays.hpp"
#include "app/shell/mainwin/station_layers.hpp"
#include "app/shell/map_widget_calls.hpp"
#include "app/shell/mainwin/map_widget_operations.hpp"
#include "app/shell/mainwin/window_menus.hpp"
#include "app/shell/mainwin/window_services.hpp"
#include "app/shell/mainwin/window_start_up.hpp"
#include "app/shell/map_window.hpp"
#include "app/shell/qov_map_widget.hpp"
#include "app/shell/ui/options_dialog.hpp"
#include "app/tracks/route_assistance.hpp"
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


namespace qov {

class LocationFollowerDelegate;
class MapViewLayout;
class MyLocationOverlay;
class TrackScreens;

enum MapViewLayoutUseMode { FullApplicationMode = 0, BaseMapOnlyMode = 1 };

// The window of the process, null before the first one is built.
QOV_EXPORT MapViewLayout* getMapViewLayoutInstance();
QOV_EXPORT void setMapViewLayoutInstance(MapViewLayout* window);

class QOV_EXPORT MapViewLayout : public MapWidgetOperations,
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
    void restartMap();
    void pause();
    void resume();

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
    static QToolButton* createToolButton(const QString& iconPath, const QString& text, QWidget* parent, double scale);
    static QString toolButtonStyleSheet(double scale, bool highlighted);

    // ----- Chart style and sources
    void setStyleRegular();
    void setEnableGridSource(bool enabled);
    bool isGridSourceEnabled() const { return gridSourceEnabled; }

    // ----- Menus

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

    // The window as the overlays' host.
    QWidget* hostWidget() override { return this; }

    // ----- Map content and tools
    void clearAction();

    // ----- The overlays' calls that the track screens carry out.
    void addWayPointsOverlay(PoiCollectionSharedPtr collection, int start, TrackEntrySharedPtr entry) override;
    void toggleRouteEditing() override;
    void toggleAutoRouting() override;

    // ----- Owned parts: each does one share of the window's work.
    LiveModes& liveModes() const { return *liveModesPart; }
    std::unique_ptr<LiveModes> liveModesPart; // from the constructor on; its overlays go with the chart overlays
    TrackScreens& trackScreens() const { return *trackScreensPart; }
    std::unique_ptr<TrackScreens> trackScreensPart;
    ForecastOverlays& forecastOverlays() const { return *forecastOverlaysPart; }
    std::unique_ptr<ForecastOverlays> forecastOverlaysPart;
    ChartScreens& chartScreens() const { return *chartScreensPart; }
    std::unique_ptr<ChartScreens> chartScreensPart;
    StationLayers& stationLayers() const { return *stationLayersPart; }
    std::unique_ptr<StationLayers> stationLayersPart;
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

signals:
    void onStyleReloaded();

public slots:

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class LiveModes;
    friend class TrackScreens;
    friend class WindowMenus;
    friend class WindowServices;
    friend class WindowStartUp;

    void report(const QString& title, const QString& text, bool isError);
    bool ask(const QString& title, const QString& text);

    void createCrossHair();
    // The cross-hair stands aside while the own position is shown at the
    // map centre (following the boat): the boat is not hidden under it.
    void updateCrossHair();
    void layOutChartOverlays(int width, int height);
    void destroyChartOverlays();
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
    QLabel* speedLabel = nullptr;
    QSize speedLabelSize{180, 25};
    QLabel* trackingStatusLabel = nullptr;
    QSize trackingStatusLabelSize{120, 25};
    // Created on first use, kept until the window goes.
    std::array<QToolButton*, 6> toolButtons{};
    QWidget* crossHair = nullptr;
    OverlayViewController* latLonBar = nullptr;
    std::vector<QPointer<QObject>> retiredChartOverlays;

    bool closedOnce = false;

};

} // namespace qov
