#pragma once

// What the main window's test programs share: one application per program,
// waiting on a condition while the event loop runs, letting it run, and a
// fresh storage root with the options every window test starts from.

#include "app/core/app_options.hpp"
#include "app/shell/mainwin/map_view_layout.hpp"
#include "app/shell/storage_root.hpp"
#include "tests/support/qt_test_helpers.hpp"

#include <QAction>
#include <QMenu>
#include <QString>
#include <QTemporaryDir>

namespace qovtest {

inline const QString kWindowAssets = QStringLiteral(QOV_SOURCE_DIR "/assets");

// Made on the first call, named after the program; kept to the end.
inline QApplication& windowTestApplication(const char* programName) { return widgetsApp(programName); }

// Points the window at a new storage root in `dir` and the shipped assets,
// no network, the base map, no flags, no zoom controls; returns the root.
inline QString useWindowTestRoot(const QTemporaryDir& dir) {
    qov::resetDeviceContextForTesting();
    const QString root = dir.path() + QStringLiteral("/root");
    qputenv("QOV_STORAGE_ROOT", root.toUtf8());
    qputenv("QOV_APP_ASSETS_DIR", kWindowAssets.toUtf8());
    qov::AppOptions& options = qov::AppOptions::instance();
    options.setBaseMap(QStringLiteral("basemap"));
    options.setNetworkMode(0);
    options.setBoolFlags(0);
    options.setShowZoomControls(false);
    return root;
}

// Waits until a first start's shipped tide database is in (tides then on)
// or was not to be installed; false when it did not end in time.
inline bool waitForShippedTides(const qov::MapViewLayout& window, int timeoutMs = 60000) {
    return waitFor([&window] { return !window.installingShippedTides(); }, timeoutMs);
}

// Runs the entry of a menu (or of one of its sub-menus) with this text.
inline bool triggerMenuEntry(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->menu() && triggerMenuEntry(*action->menu(), text)) return true;
        if (!action->menu() && action->text() == text) {
            action->trigger();
            return true;
        }
    }
    return false;
}

// Undoes useWindowTestRoot.
inline void leaveWindowTestRoot() {
    qunsetenv("QOV_STORAGE_ROOT");
    qunsetenv("QOV_APP_ASSETS_DIR");
    qov::resetDeviceContextForTesting();
}

} // namespace qovtest
