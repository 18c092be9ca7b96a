#pragma once

// The real main window for the overlay benchmarks: a temporary storage
// root, the shipped assets, no network and no boxes, 900 x 600, returned
// once its map exists, the first start's work on the map is done and the
// chart has settled.

#include "app/core/app_options.hpp"
#include "app/mainwin/map_view_layout.hpp"
#include "qtapi/qnav_map.hpp"
#include "qtapi/qnav_map_settings.hpp"
#include "tests/support/qt_test_helpers.hpp"

#include <QApplication>
#include <QTemporaryDir>

#include <memory>

namespace benchwindow {

using qovtest::runFor;

struct Window {
    QTemporaryDir dir;
    std::unique_ptr<qov::MapViewLayout> layout;

    // `prepare` runs after the storage root and the options are set, before
    // the window is made (options of the case, overlay makers).
    template <class Prepare>
    explicit Window(Prepare&& prepare) {
        qputenv("QOV_STORAGE_ROOT", (dir.path() + QStringLiteral("/root")).toUtf8());
        qputenv("QOV_APP_ASSETS_DIR", QByteArray(QOV_SOURCE_DIR "/assets"));
        qov::AppOptions::instance().setNetworkMode(0);
        prepare();
        QNavMapSettings settings;
        layout = std::make_unique<qov::MapViewLayout>(settings, nullptr, qov::FullApplicationMode);
        layout->messageReporter = [](const QString&, const QString&, bool) {};
        layout->questionAsker = [](const QString&, const QString&) { return false; };
        layout->resize(900, 600);
        layout->show();
        qovtest::waitFor([this] { return layout->mapWidget()->map != nullptr; }, 20000);
        QNavMap* map = layout->mapWidget()->map;
        // A first start's shipped tide database goes in on a worker and then
        // reloads the style, which takes the chart off the map until it is
        // loaded again: the window is taken once that load is done too.
        int stylesAsked = 1, stylesLoaded = 0; // the first was asked for before the map was seen
        const auto styles = QObject::connect(map, &QNavMap::mapChanged, [&](QNavMap::MapChange change) {
            if (change == QNavMap::MapChangeWillChangeStyle) ++stylesAsked;
            if (change == QNavMap::MapChangeDidFinishLoadingStyle) ++stylesLoaded;
        });
        qovtest::waitFor([this] { return !layout->startUp().installingShippedTides(); }, 60000);
        qovtest::waitFor([&] { return stylesLoaded >= stylesAsked; }, 30000);
        QObject::disconnect(styles);
        // The chart settles before anything is measured: fully loaded, and a
        // fully rendered frame drawn.
        bool settled = false;
        const auto frames = QObject::connect(map, &QNavMap::mapChanged, [&](QNavMap::MapChange change) {
            if (change == QNavMap::MapChangeDidFinishRenderingFrameFullyRendered) settled = map->isFullyLoaded();
        });
        qovtest::waitFor([&] {
            layout->mapWidget()->update();
            return settled;
        }, 20000);
        QObject::disconnect(frames);
    }
    Window() : Window([] {}) {}
};

} // namespace benchwindow
