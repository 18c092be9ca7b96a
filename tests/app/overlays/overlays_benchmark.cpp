// Building the marker group of a 10,000-waypoint collection on the real main
// window (the goal: under 50 ms, with one redraw request; the summary prints
// the count before and now). Run under Xvfb:
//     scripts/run-gl-test.sh build/tests/app/overlays/overlays_benchmark

#include "app/core/app_options.hpp"
#include "app/overlays/map_line_builders.hpp"
#include "app/mainwin/map_view_layout.hpp"
#include "app/core/storage_root.hpp"
#include "qtapi/marker_group.hpp"
#include "qtapi/qnav_map.hpp"
#include "qtapi/qnav_map_settings.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "bench_window.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

using benchwindow::runFor;

using Window = benchwindow::Window;

qov::PoiCollection waypoints() {
    qov::PoiCollection collection;
    for (int k = 0; k < 10000; ++k)
        collection.add(std::make_shared<qov::PoiGeneric>(54.0 + 0.001 * (k / 100), 10.0 + 0.001 * (k % 100),
                                                         QStringLiteral("WP%1").arg(k),
                                                         k % 3 == 0 ? QStringLiteral("anchor") : QString()));
    return collection;
}

Window* shared = nullptr;

constexpr int kCountedBuilds = 5;
// Redraws one build asked for before a GeoJSON update stopped asking for a
// frame of its own.
constexpr const char* kRecordedBeforeRedraws = "2 (sometimes 3)";
// The most one build of this run asked for; -1 until measured.
int mostRedraws = -1;

void WaypointOverlayOfTenThousand(benchmark::State& state) {
    Window& window = *shared;
    const qov::PoiCollection collection = waypoints();
    std::shared_ptr<navglh::MarkerGroup> group = qov::drawWaypointMarkers(*window.layout, collection, nullptr, false);
    runFor(400); // paced: the throttled redraw of the first build, which tells nobody when it runs
    for (auto _ : state) {
        group = qov::drawWaypointMarkers(*window.layout, collection, group, true);
        benchmark::DoNotOptimize(group.get());
        state.PauseTiming();
        runFor(350); // the throttled redraw, outside the measured build
        state.ResumeTiming();
    }
    // Frames asked for by one build and its redraw (one source update),
    // over a few builds: the most any of them asked for.
    int renders = 0, most = 0;
    QNavMap* map = window.layout->mapWidget()->map;
    const auto connection = QObject::connect(map, &QNavMap::needsRendering, [&] { ++renders; });
    for (int build = 0; build < kCountedBuilds; ++build) {
        renders = 0;
        qov::drawWaypointMarkers(*window.layout, collection, group, true);
        runFor(700); // paced: the redraws of one build are counted over a period that outlasts the throttle
        most = std::max(most, renders);
    }
    QObject::disconnect(connection);
    state.counters["markers"] = double(group->getUserMarkersV().size());
    state.counters["redraws"] = double(most);
    mostRedraws = most;
}
BENCHMARK(WaypointOverlayOfTenThousand)->Unit(benchmark::kMillisecond)->Iterations(10);

// The builder's share: builds in a row, the redraw deferred by the throttle.
void WaypointMarkersWithoutTheirRedraw(benchmark::State& state) {
    Window& window = *shared;
    const qov::PoiCollection collection = waypoints();
    std::shared_ptr<navglh::MarkerGroup> group = qov::drawWaypointMarkers(*window.layout, collection, nullptr, false);
    for (auto _ : state) {
        group = qov::drawWaypointMarkers(*window.layout, collection, group, true);
        benchmark::DoNotOptimize(group.get());
    }
    runFor(400); // paced: the throttled redraw, which tells nobody when it runs, goes before the next benchmark
}
BENCHMARK(WaypointMarkersWithoutTheirRedraw)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto window = std::make_unique<Window>();
    shared = window.get();
    benchmark::RunSpecifiedBenchmarks();
    if (mostRedraws >= 0)
        std::printf("Redraws asked for by one 10,000-waypoint build: before %s, now %d (most of %d builds, goal 1)\n",
                    kRecordedBeforeRedraws, mostRedraws, kCountedBuilds);
    window.reset();
    benchmark::Shutdown();
    return 0;
}
