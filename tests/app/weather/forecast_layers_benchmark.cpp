// One forecast time step on a real map: the weather source and the 16 wind
// layers removed and added again.

#include "app/weather/forecast_layers.hpp"
#include "qtapi/qnav_map.hpp"
#include "qtapi/qnav_map_settings.hpp"
#include "tests/support/gl_test_context.hpp"

#include <QOpenGLFramebufferObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_ShowTimeStep(benchmark::State& state) {
    qovtest::guiApp();
    // Declared before the map so that the context outlives it; without a usable context the run is
    // reported as an error instead of measured.
    qovtest::GlTestContext gl;
    if (!gl.error().empty()) {
        state.SkipWithError(gl.error().c_str());
        return;
    }
    QTemporaryDir dir;
    QNavMapSettings settings;
    settings.setCacheDatabasePath(dir.filePath("cache.sqlite"));
    QNavMap map(nullptr, settings, QSize(256, 256), 1.0);
    map.setStyleJson(R"({"version": 8, "sources": {}, "layers": [{"id": "bg", "type": "background",
        "paint": {"background-color": "#ffffff"}}]})");
    qov::weather::QNavMapStyleTarget style(&map);
    qov::weather::GribMapOverlay overlay(style, 0, QString(), [&](int) {
        qov::weather::ForecastLayerOptions o;
        o.tilesetJsonPath = dir.filePath("qov_predtiles.json");
        return o;
    });
    int step = 0;
    // Only the loop is timed; creating the context, map and overlay stays outside the figure.
    for (auto _ : state) {
        // The names run from 0 to 39 and start again, so two steps in a row always differ and each
        // one brings new columns.
        const QString n = QString::number(step++ % 40);
        overlay.showTimeStep(QStringLiteral("t") + n, QStringLiteral("r") + n);
    }
    // The last band's layer stands for the whole set: without it the loop would have timed steps
    // that added nothing.
    if (!map.layerExists(QStringLiteral("wind_style_layer_14"))) state.SkipWithError("layers were not added");
}
BENCHMARK(BM_ShowTimeStep)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
