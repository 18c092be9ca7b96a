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

namespace qov {

class MapViewLayout;

class QOV_EXPORT WindowMenus : public ContextMenuDelegate {
public:
    explicit WindowMenus(MapViewLayout& window) : window(window) {}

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

    MapViewLayout& window;
};

} // namespace qov
