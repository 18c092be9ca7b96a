// The main window's menus (context, More, Weather), the host calls of its own
// position and live modes (carried out by LiveModes), and the Clear action.

#include "app/shell/mainwin/map_view_layout.hpp"
#include "app/core/guarded_call.hpp"
#include "app/shell/mainwin/toolbar_fit.hpp"
#include "app/shell/mainwin/track_screens.hpp"

#include "app/core/app_options.hpp"
#include "app/core/geo.hpp"
#include "app/core/weather_units.hpp"
#include "app/nmea/anchor_watch.hpp"
#include "app/nmea/gps_settings_item.hpp"
#include "app/nmea/nmea_managers.hpp"
#include "app/overlays/anchor_alarm_overlay.hpp"
#include "app/overlays/my_location_overlay.hpp"
#include "app/overlays/overlay_images.hpp"
#include "app/overlays/realtime_track_overlay.hpp"
#include "app/overlays/route_assistance_banner.hpp"
#include "app/shell/file_utils.hpp"
#include "app/shell/ui/options_dialog.hpp"
#include "app/shell/ui/small_widgets.hpp"
#include "app/shell/ui/widget_builders.hpp"
#include "app/stations/station_list_page.hpp"
#include "app/stations/tide_db_download.hpp"
#include "app/tracks/track_manager.hpp"
#include "app/weather/app_magnetic_model.hpp"
#include "app/weather/geomagnetic_field.hpp"
#include "app/weather/shared_magnetic_model.hpp"
#include "app/weather/wmm_download.hpp"
#include "app/core/qov_exception.hpp"
#include "qtapi/qnav_map.hpp"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>
#include <limits>

namespace qov {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An entry whose action runs guarded after the menu has closed.
template <typename F>
QAction* addEntry(QMenu& menu, const QString& text, const char* where, F action) {
    QAction* entry = menu.addAction(text);
    QObject::connect(entry, &QAction::triggered, &menu, [action, where] { callGuarded("MapViewLayout", where, action); });
    return entry;
}

QFont menuFont(const QMenu& menu) {
    QFont font = menu.font();
    font.setWeight(75);
    font.setPointSize(16);
    return font;
}

} // namespace

// ---------------------------------------------------------------------------
// Menus

void MapViewLayout::addShowCurrentStatsToMenu(QMenu& menu) {
    if (!TrackManager::instance().isRecording()) return;
    addEntry(menu, QStringLiteral("Current Stats"), "showCurrentTrackStats",
             [this] { trackScreens().showCurrentTrackStats(); });
    menu.addSeparator();
}

void MapViewLayout::addStopRouteAssistanceToMenu(QMenu& menu) {
    if (!TrackManager::instance().isRouteAssistanceOn()) return;
    addEntry(menu, QStringLiteral("Stop Route Assistance"), "stopRouteAssistance",
             [this] { liveModes().stopRouteAssistance(); });
    menu.addSeparator();
}

void MapViewLayout::addMenuForTideCurrents(QMenu& menu, const QFont& font) {
    QMenu* tides = menu.addMenu(QStringLiteral("Tide && Currents"));
    tides->setFont(font);
    addEntry(*tides,
             AppOptions::instance().tideCurrentsEnabled() ? QStringLiteral("Disable") : QStringLiteral("Enable"),
             "toggleTideCurrents", [this] { stationLayers().toggleTideCurrents(); });
    tides->addSeparator();
    addEntry(*tides, QStringLiteral("Favorite Stations"), "favoriteStations", [this] { showFavoriteStationsDialog(this); });
}

void MapViewLayout::addMenuForNewWayPoint(QMenu& menu, const QPoint& pos, const QFont& font) {
    QMenu* waypoints = menu.addMenu(QStringLiteral("New WayPoint"));
    waypoints->setFont(font);
    addEntry(*waypoints, QStringLiteral("Under Pointer"), "createWayPointAt",
             [this, pos] { trackScreens().createWayPointAt(pos); });
    waypoints->addSeparator();
    addEntry(*waypoints, QStringLiteral("Enter Lat Lon Manually"), "createManualWayPoint",
             [this] { trackScreens().createManualWayPoint(); });
    waypoints->addSeparator();
    addEntry(*waypoints, QStringLiteral("Current Location via GPS"), "createWayPointUsingGps",
             [this] { trackScreens().createWayPointUsingGps(); });
}

bool MapViewLayout::showContextMenu(const QPoint& pos) {
    callGuarded("MapViewLayout", "showContextMenu", [this, &pos] {
        QMenu menu(this);
        menu.setTitle(tr(""));
        const QFont font = menuFont(menu);
        menu.setFont(font);
        addShowCurrentStatsToMenu(menu);
        addStopRouteAssistanceToMenu(menu);
        addEntry(menu, QStringLiteral("Object Query"), "objectQueryAction", [this, pos] { chartScreens().objectQueryAction(pos); });
        menu.addSeparator();
        addMenuForNewWayPoint(menu, pos, font);
        runMenu(menu, mapToGlobal(pos));
    });
    return true;
}

void MapViewLayout::moreButtonAction() {
    QMenu menu(this);
    menu.setTitle(tr("More"));
    const QFont font = menuFont(menu);
    menu.setFont(font);
    addShowCurrentStatsToMenu(menu);
    addStopRouteAssistanceToMenu(menu);
    addEntry(menu, QStringLiteral("Settings"), "Settings", [this] { openSettings(); });
    menu.addSeparator();
    if (isDeveloperMode()) {
        addEntry(menu, QStringLiteral("MAPLIST.txt"), "mapListTxtAction", [this] { chartScreens().mapListTxtAction(); });
        menu.addSeparator();
        addEntry(menu, QStringLiteral("AddTracks"), "runSomeTestCode", [this] { runSomeTestCode(); });
        menu.addSeparator();
    }
    if (isAutoRouteEnabled()) {
        addEntry(menu,
                 trackScreens().autoRouteOverlay() ? QStringLiteral("End Auto Route") : QStringLiteral("Auto Route"),
                 "toggleAutoRouting", [this] { trackScreens().toggleAutoRouting(); });
        menu.addSeparator();
    }
    addEntry(menu, QStringLiteral("New Route"), "startNewRouteEditor",
             [this] { trackScreens().startNewRouteEditor(); });
    menu.addSeparator();
    addMenuForNewWayPoint(menu, QPoint(width() / 2, height() / 2), font);
    menu.addSeparator();
    addEntry(menu, liveModes().aisView() ? QStringLiteral("Stop NMEA/AIS") : QStringLiteral("Start NMEA/AIS"),
             "aisAction", [this] { liveModes().aisAction(); });
    menu.addSeparator();
    addEntry(menu, QStringLiteral("Search Charts"), "searchCharts", [this] { chartScreens().searchCharts(); });
    menu.addSeparator();
    addMenuForTideCurrents(menu, font);
    menu.addSeparator();
    addEntry(menu,
             AppOptions::instance().fishingAiDisabled() ? QStringLiteral("Enable Fishing AI")
                                                        : QStringLiteral("Disable Fishing AI"),
             "fishingAIAction", [this] { fishingAIAction(); });
    menu.addSeparator();
    addEntry(menu,
             TrackManager::instance().isAnchorWatchOn() ? QStringLiteral("Clear Anchor Alarm")
                                                        : QStringLiteral("Set Anchor Alarm"),
             "anchorAlarm", [this] { liveModes().anchorAlarmActionBody(kNaN, kNaN, false); });
    menu.addSeparator();
    addEntry(menu, QStringLiteral("Help/About Us"), "about", [this] { openAbout(); });
    QToolButton* button = toolButtons[5];
    runMenu(menu, button ? placeMenuAtButton(menu, *button, *this) : mapToGlobal(QPoint(width() / 2, height() / 2)));
}

void MapViewLayout::weatherAction() {
    QMenu menu(this);
    menu.setTitle(tr("Weather"));
    menu.setFont(menuFont(menu));
    bool first = true;
    for (int type : allPredictionTypes()) {
        if (!first) menu.addSeparator();
        first = false;
        const QString name = predictionTypeDisplayName(type);
        const ForecastType kind = ForecastType(type);
        addEntry(menu, forecastOverlays().isForecastOverlayOn(kind) ? QStringLiteral("Disable ") + name : name,
                 "stopAndStartOrTogglePrediction",
                 [this, kind] { forecastOverlays().stopAndStartOrTogglePrediction(kind); });
    }
    menu.addSeparator();
    addEntry(menu,
             forecastOverlays().currentLakeTempsOverlay() ? QStringLiteral("Disable Lake Temperature")
                                       : QStringLiteral("Lake Temperature"),
             "toggleLakeTempsOverlay", [this] { forecastOverlays().toggleLakeTempsOverlay(); });
    menu.addSeparator();
    addEntry(menu, QStringLiteral("Weather Settings"), "showWeatherSettings", [this] { forecastOverlays().showWeatherSettings(); });
    QToolButton* button = toolButtons[4];
    runMenu(menu, button ? placeMenuAtButton(menu, *button, *this) : mapToGlobal(QPoint(0, 0)));
}

void MapViewLayout::openSettings() {
    auto* dialog = new OptionsDialog(this, this);
    dialog->show();
}

void MapViewLayout::openConnectionSetup(OptionsDialog* dialog, int kind) {
    QWidget* parent = dialog ? static_cast<QWidget*>(dialog) : this;
    auto* setup = new nmea::GpsSettingsItem(parent, kind, 0);
    setup->show();
}

void MapViewLayout::refreshMagneticModel(OptionsDialog* dialog, bool force) {
    QObject* owner = dialog ? static_cast<QObject*>(dialog) : this;
    auto* updater = new weather::DownloadWmmCoeffsUtil(owner);
    updater->showError = [this](const QString& title, const QString& text) { report(title, text, true); };
    updater->execute(force);
}

void MapViewLayout::refreshTideDatabase(OptionsDialog* dialog, bool force) {
    QObject* owner = dialog ? static_cast<QObject*>(dialog) : this;
    auto* updater = new DownloadTideDbUtil(owner);
    updater->showError = [this](const QString& title, const QString& text) { report(title, text, true); };
    updater->execute(force);
}

void MapViewLayout::openAbout() {
    auto* dialog = new AboutDialog(this);
    dialog->show();
}

void MapViewLayout::fishingAIAction() {
    AppOptions& options = AppOptions::instance();
    options.setFishingAiDisabled(!options.fishingAiDisabled());
    options.save();
    setStyleRegular();
    emit onStyleReloaded();
}

void MapViewLayout::runSomeTestCode() {
    QNavMap* map = mapWindow->map;
    if (!map) return;
    map->toggleDebug();
    const QNav::Coordinate centre = map->coordinate();
    auto number = [](double value) { return QString::number(value, 'g', 6); };
    report(QStringLiteral("Map State"),
           QStringLiteral("lon=") + number(centre.second) + QStringLiteral(",lat=") + number(centre.first) +
               QStringLiteral(",zoom=") + number(map->zoom()) + QStringLiteral(",bearing=") + number(map->bearing()) +
               QStringLiteral(",pitch=") + number(map->pitch()),
           false);
    testWeatherUnitConversions();
}

// ---------------------------------------------------------------------------
// Own position and live modes, as the overlays' and screens' host

void MapViewLayout::setCurrentLocation(double longitude, double latitude, bool recentre, bool headingValid,
                                       double heading, bool rotate) {
    liveModes().setCurrentLocation(longitude, latitude, recentre, headingValid, heading, rotate);
}
void MapViewLayout::setSpeedFeedbackView(double speed, double heading, bool valid, double latitude, double longitude) {
    liveModes().setSpeedFeedbackView(speed, heading, valid, latitude, longitude);
}
void MapViewLayout::setUpTrackingStatusLabel(bool visible, bool hasFix) {
    liveModes().setUpTrackingStatusLabel(visible, hasFix);
}
void MapViewLayout::setMyLocLabel(const QString& text, bool visible) { liveModes().setMyLocLabel(text, visible); }
void MapViewLayout::fatalGpsError(const QString& message) { liveModes().fatalGpsError(message); }
void MapViewLayout::startRouteAssistance(RouteAugmentedWithAssistanceSharedPtr route) {
    liveModes().startRouteAssistance(std::move(route));
}
std::shared_ptr<MyLocationOverlay> MapViewLayout::makeMyLocationOverlay() { return liveModes().makeMyLocationOverlay(); }
const std::shared_ptr<MyLocationOverlay>& MapViewLayout::myLocationOverlayObject() const {
    return liveModes().myLocationOverlayObject();
}

// ---------------------------------------------------------------------------
// Map content

void MapViewLayout::clearAction() {
    trackScreens().clearViewTracks();
    trackScreens().clearWayPointsOverlay();
    liveModes().clearMyLocation();
    trackScreens().clearPlayTracks();
    stationLayers().clearStationOverlay();
    enableClearControl(false);
}

} // namespace qov
