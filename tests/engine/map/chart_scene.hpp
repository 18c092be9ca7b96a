#pragma once

// The chart scene of the map benchmarks: the synthetic chart's tile store
// (tests/data/render/chart_store.db, made by GDAL) drawn with the fills,
// lines and labels of tests/data/render/chart_scene.json through a real
// default file source, the shared tile workers and the map. The store is
// copied into a temporary folder with the file source's cache database, so
// neither the fixture nor anything outside the folder is written.

#include "engine/container/style_impl.hpp"
#include "engine/globals/chart_settings.hpp"
#include "engine/map/headless_map_frontend.hpp"
#include "engine/map/map.hpp"
#include "engine/storage/default_file_source.hpp"

#include "tests/support/wait.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

namespace maptest {

struct ChartScene {
    ChartScene(navgl::Size size, navgl::MapMode mode) {
        if (!work.isValid()) throw std::runtime_error("no temporary folder");
        if (!QFile::copy(QStringLiteral(QOV_TEST_DATA_DIR "/render/chart_store.db"), work.filePath("scenechart.db")))
            throw std::runtime_error("cannot copy the chart store");
        navgl::setTopDirForFiles(work.path().toStdString());
        fileSource = std::make_unique<navgl::DefaultFileSource>(work.filePath("cache.sqlite").toStdString(),
                                                                QOV_ASSETS_DIR, 52428800,
                                                                navgl::DefaultFileSource::Providers({}, {}, {}));
        frontend = std::make_unique<navgl::HeadlessMapFrontend>(size, 1.0f, fileSource.get());
        map = std::make_unique<navgl::Map>(*frontend, navgl::MapObserver::nullObserver(), size, 1.0f, *fileSource,
                                           *pool, mode);
        QFile style(QStringLiteral(QOV_TEST_DATA_DIR "/render/chart_scene.json"));
        if (!style.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the chart style");
        map->getStyle().loadJSON(style.readAll().toStdString());
    }
    ~ChartScene() {
        map.reset();
        frontend.reset();
        fileSource.reset();
    }

    // Continuous mode: draws and lets answers arrive until the map has all
    // it needs for the view (or the time is up).
    bool drawUntilLoaded(std::chrono::seconds limit = std::chrono::seconds(30)) {
        return qovtest::waitFor(
            [&] {
                map->triggerRepaint();
                frontend->renderFrame();
                return map->isFullyLoaded();
            },
            limit);
    }

    QTemporaryDir work;
    std::shared_ptr<navgl::ThreadPool> pool = navgl::sharedThreadPool();
    std::unique_ptr<navgl::DefaultFileSource> fileSource;
    std::unique_ptr<navgl::HeadlessMapFrontend> frontend;
    std::unique_ptr<navgl::Map> map;
};

} // namespace maptest
