// The main window's context menu and the tool bar's More and Weather menus.

#include "app/mainwin/window_menus.hpp"

#include "app/core/app_options.hpp"
#include "app/core/guarded_call.hpp"
#include "app/core/weather_units.hpp"
#include "app/core/file_utils.hpp"
#include "app/mainwin/map_view_layout.hpp"
#include "app/mainwin/toolbar_fit.hpp"
#include "app/mainwin/track_screens.hpp"
#include "app/mainwin/window_services.hpp"
#include "app/dialogs/options_dialog.hpp"
#include "app/dialogs/small_widgets.hpp"
#include "app/dialogs/widget_builders.hpp"
#include "app/stations/station_list_page.hpp"
#include "app/trackmanager/track_manager.hpp"
#include "qtapi/qnav_map.hpp"

#include <QMenu>
#include <QToolButton>

#include <limits>

namespace qov {

WindowMenusHost::~WindowMenusHost() = default;

namespace {

// Given for both coordinates of the anchor alarm, since the menu entry has no chosen position to
// pass. Test it with isnan, as NaN equals nothing, not even itself.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An entry whose action runs guarded after the menu has closed.
template <typename F>
QAction* addEntry(QMenu& menu, const QString& text, const char* where, F action) {
    QAction* entry = menu.addAction(text);
    // The menu is the connection's context, so the action can run just as long as the menu exists.
    // The action is copied, but `where` is kept as a pointer: pass a string literal. Whatever the
    // action captures by reference must outlive the menu.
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

// Sets the title and font, then puts the entries for running modes on top, so they are quick to
// reach in both the context and the More menu. The font is returned for the submenus, which are
// given it explicitly.
QFont WindowMenus::beginMenu(QMenu& menu, const QString& title) {
    menu.setTitle(title);
    const QFont font = menuFont(menu);
    menu.setFont(font);
    if (TrackManager::instance().isRecording()) {
        addEntry(menu, QStringLiteral("Current Stats"), "showCurrentTrackStats", [this] { window.trackScreens().showCurrentTrackStats(); });
        menu.addSeparator();
    }
    if (TrackManager::instance().isRouteAssistanceOn()) {
        addEntry(menu, QStringLiteral("Stop Route Assistance"), "stopRouteAssistance", [this] { window.liveModes().stopRouteAssistance(); });
        menu.addSeparator();
    }
    return font;
}

void WindowMenus::addMenuForTideCurrents(QMenu& menu, const QFont& font) {
    QMenu* tides = menu.addMenu(QStringLiteral("Tide && Currents"));
    tides->setFont(font);
    // The label names what a click will do, read from the stored option now. That holds because
    // the menus are built afresh each time they open. The doubled ampersand in the title above
    // shows as one; a single one would mark a shortcut key.
    addEntry(*tides,
             AppOptions::instance().tideCurrentsEnabled() ? QStringLiteral("Disable") : QStringLiteral("Enable"),
             "toggleTideCurrents", [this] { window.stationLayers().toggleTideCurrents(); });
    tides->addSeparator();
    addEntry(*tides, QStringLiteral("Favorite Stations"), "favoriteStations", [this] { showFavoriteStationsDialog(window.hostWidget()); });
}

void WindowMenus::addMenuForNewWayPoint(QMenu& menu, const QPoint& pos, const QFont& font) {
    QMenu* waypoints = menu.addMenu(QStringLiteral("New WayPoint"));
    waypoints->setFont(font);
    // The position is copied into the action, which runs when this function has long returned.
    addEntry(*waypoints, QStringLiteral("Under Pointer"), "createWayPointAt", [this, pos] { window.trackScreens().createWayPointAt(pos); });
    waypoints->addSeparator();
    addEntry(*waypoints, QStringLiteral("Enter Lat Lon Manually"), "createManualWayPoint",
             [this] { window.trackScreens().createManualWayPoint(); });
    waypoints->addSeparator();
    addEntry(*waypoints, QStringLiteral("Current Location via GPS"), "createWayPointUsingGps",
             [this] { window.trackScreens().createWayPointUsingGps(); });
}

bool WindowMenus::showContextMenu(const QPoint& pos) {
    // The menu is local to this guarded block, so its entries work until runMenu returns. The
    // event counts as handled even when the block fails.
    callGuarded("MapViewLayout", "showContextMenu", [this, &pos] {
        QMenu menu(window.hostWidget());
        const QFont font = beginMenu(menu, MapViewLayout::tr(""));
        addEntry(menu, QStringLiteral("Object Query"), "objectQueryAction", [this, pos] { window.chartScreens().objectQueryAction(pos); });
        menu.addSeparator();
        addMenuForNewWayPoint(menu, pos, font);
        // `pos` is relative to the host widget, while a menu is placed in screen coordinates.
        window.runMenu(menu, window.hostWidget()->mapToGlobal(pos));
    });
    return true;
}

void WindowMenus::moreButtonAction() {
    QMenu menu(window.hostWidget());
    const QFont font = beginMenu(menu, MapViewLayout::tr("More"));
    addEntry(menu, QStringLiteral("Settings"), "Settings", [this] { openSettings(); });
    menu.addSeparator();
    if (isDeveloperMode()) {
        addEntry(menu, QStringLiteral("MAPLIST.txt"), "mapListTxtAction", [this] { window.chartScreens().mapListTxtAction(); });
        menu.addSeparator();
        addEntry(menu, QStringLiteral("AddTracks"), "runSomeTestCode", [this] { runSomeTestCode(); });
        menu.addSeparator();
    }
    if (isAutoRouteEnabled()) {
        // The controller exists exactly while the mode is on, so its pointer decides the label.
        addEntry(menu, window.trackScreens().autoRouteOverlay() ? QStringLiteral("End Auto Route") : QStringLiteral("Auto Route"),
                 "toggleAutoRouting", [this] { window.trackScreens().toggleAutoRouting(); });
        menu.addSeparator();
    }
    addEntry(menu, QStringLiteral("New Route"), "startNewRouteEditor", [this] { window.trackScreens().startNewRouteEditor(); });
    menu.addSeparator();
    // Opened from a button, this menu has no map point under the pointer, so the middle of the
    // window stands in: (500, 350) in a window of 1000 by 700.
    addMenuForNewWayPoint(menu, QPoint(window.hostWidget()->width() / 2, window.hostWidget()->height() / 2), font);
    menu.addSeparator();
    addEntry(menu, window.liveModes().aisView() ? QStringLiteral("Stop NMEA/AIS") : QStringLiteral("Start NMEA/AIS"), "aisAction",
             [this] { window.liveModes().aisAction(); });
    menu.addSeparator();
    addEntry(menu, QStringLiteral("Search Charts"), "searchCharts", [this] { window.chartScreens().searchCharts(); });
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
             "anchorAlarm", [this] { window.liveModes().anchorAlarmActionBody(kNaN, kNaN, false); });
    menu.addSeparator();
    addEntry(menu, QStringLiteral("Help/About Us"), "about", [this] { openAbout(); });
    QToolButton* button = window.toolButton(5);
    // Placed after the last entry is added: the placing measures the finished menu and may shrink
    // its font to fit. Without a tool bar button the menu opens at the middle of the window.
    window.runMenu(menu, button ? placeMenuAtButton(menu, *button, *window.hostWidget())
                                : window.hostWidget()->mapToGlobal(QPoint(window.hostWidget()->width() / 2, window.hostWidget()->height() / 2)));
}

void WindowMenus::weatherAction() {
    QMenu menu(window.hostWidget());
    menu.setTitle(MapViewLayout::tr("Weather"));
    // Set directly instead of through beginMenu(), which would add the recording and route
    // assistance entries here.
    menu.setFont(menuFont(menu));
    bool first = true;
    for (int type : allPredictionTypes()) {
        // The separator goes before every entry but the first, so that none stands at the top of
        // the menu.
        if (!first) menu.addSeparator();
        first = false;
        const QString name = predictionTypeDisplayName(type);
        // Declared inside the loop and captured by value, so that each entry keeps its own type; a
        // shared variable would leave them all with the last one.
        const ForecastType kind = ForecastType(type);
        addEntry(menu, window.forecastOverlays().isForecastOverlayOn(kind) ? QStringLiteral("Disable ") + name : name,
                 "stopAndStartOrTogglePrediction",
                 [this, kind] { window.forecastOverlays().stopAndStartOrTogglePrediction(kind); });
    }
    menu.addSeparator();
    addEntry(menu,
             window.forecastOverlays().currentLakeTempsOverlay() ? QStringLiteral("Disable Lake Temperature")
                                              : QStringLiteral("Lake Temperature"),
             "toggleLakeTempsOverlay", [this] { window.forecastOverlays().toggleLakeTempsOverlay(); });
    menu.addSeparator();
    addEntry(menu, QStringLiteral("Weather Settings"), "showWeatherSettings", [this] { window.forecastOverlays().showWeatherSettings(); });
    QToolButton* button = window.toolButton(4);
    window.runMenu(menu, button ? placeMenuAtButton(menu, *button, *window.hostWidget()) : window.hostWidget()->mapToGlobal(QPoint(0, 0)));
}

void WindowMenus::openSettings() {
    // On the heap because show() returns at once; a local dialog would be gone before the user saw
    // it. The same goes for the About dialog.
    auto* dialog = new OptionsDialog(window.hostWidget(), &window.services());
    dialog->show();
}

void WindowMenus::openAbout() {
    auto* dialog = new AboutDialog(window.hostWidget());
    dialog->show();
}

void WindowMenus::fishingAIAction() {
    AppOptions& options = AppOptions::instance();
    // Switched in memory before saving, and the map is restarted below whether or not the file
    // could be written, so the map and the option agree for this run.
    options.setFishingAiDisabled(!options.fishingAiDisabled());
    // The switch holds for this run either way; a file that was not written
    // is said, so the user knows the next start will not have it.
    QString writeError;
    if (!options.trySave(&writeError))
        window.report(QStringLiteral("Error"), QStringLiteral("The settings could not be saved. ") + writeError, true);
    window.restartMap();
}

void WindowMenus::runSomeTestCode() {
    QNavMap* map = window.mapWidget()->map;
    if (!map) return;
    map->toggleDebug();
    // The coordinate holds the latitude first and the longitude second, hence the swapped order in
    // the report below.
    const QNav::Coordinate centre = map->coordinate();
    // Six significant digits, not six decimals: -122.419416 is shown as -122.419, and 7.5 stays
    // 7.5.
    auto number = [](double value) { return QString::number(value, 'g', 6); };
    window.report(QStringLiteral("Map State"),
                  QStringLiteral("lon=") + number(centre.second) + QStringLiteral(",lat=") + number(centre.first) +
                      QStringLiteral(",zoom=") + number(map->zoom()) + QStringLiteral(",bearing=") +
                      number(map->bearing()) + QStringLiteral(",pitch=") + number(map->pitch()),
                  false);
    testWeatherUnitConversions();
}

} // namespace qov
