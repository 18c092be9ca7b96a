#pragma once

// The main window's pop-up menus: the map's context menu (object query, new
// waypoint) and the tool bar's More and Weather menus, with what only they
// open (Settings, About, the fishing AI switch, the developer's map state).
// Each entry runs guarded after the menu has closed; the menus run through
// the window's menu runner.
//
// Owned by the window, which it must not outlive. GUI thread only.

#include "app/shell/map_view_hooks.hpp"
#include "engine/base/export.hpp"

class QFont;
class QMenu;
class QPoint;
class QString;
class QToolButton;
class QWidget;

namespace qov {

class ChartScreens;
class ForecastOverlays;
class LiveModes;
class MapWindow;
class StationLayers;
class TrackScreens;
class WindowServices;

// What the menus ask of the window: its widget (menus are placed on it, the
// dialogs are its children), the map, the tool buttons the menus drop from,
// the way menus are run, the message box, a map restart, and the parts whose
// work the entries start.
class WindowMenusHost {
public:
    virtual ~WindowMenusHost();
    virtual QWidget* hostWidget() = 0;
    virtual MapWindow* mapWidget() const = 0;
    // The tool bar's buttons by index (0..5); null before they exist.
    virtual QToolButton* toolButton(int index) const = 0;
    virtual void runMenu(QMenu& menu, const QPoint& globalPos) = 0;
    virtual void report(const QString& title, const QString& text, bool isError) = 0;
    // The chart style set again, its listeners told.
    virtual void restartMap() = 0;
    virtual LiveModes& liveModes() const = 0;
    virtual TrackScreens& trackScreens() const = 0;
    virtual ChartScreens& chartScreens() const = 0;
    virtual ForecastOverlays& forecastOverlays() const = 0;
    virtual StationLayers& stationLayers() const = 0;
    virtual WindowServices& services() const = 0;
};

class QOV_EXPORT WindowMenus : public ContextMenuDelegate {
public:
    explicit WindowMenus(WindowMenusHost& window) : window(window) {}

    // The map's context menu at a point of the map widget; always true.
    bool showContextMenu(const QPoint& pos) override;
    void moreButtonAction();
    void weatherAction();
    void fishingAIAction();
    void runSomeTestCode();

private:
    // The head of the context and More menus: title and font, then "Current
    // Stats" while recording and "Stop Route Assistance" while guidance runs,
    // each with its separator. Returns the font, for the submenus.
    QFont beginMenu(QMenu& menu, const QString& title);
    void addMenuForNewWayPoint(QMenu& menu, const QPoint& position, const QFont& font);
    void addMenuForTideCurrents(QMenu& menu, const QFont& font);
    void openSettings();
    void openAbout();

    WindowMenusHost& window;
};

} // namespace qov
