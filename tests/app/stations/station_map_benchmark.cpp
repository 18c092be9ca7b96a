// Showing a station list of 3,000 stations on the map ("View On Map"): the
// markers of `StationEntryOverlay::setStations` built and handed to the map
// (the goal: under 100 ms). The throttled redraw that follows is left out of
// the measured call. Run under Xvfb:
//     scripts/run-gl-test.sh build/tests/app/stations/station_map_benchmark

#include "app/shell/map_window.hpp"
#include "app/stations/station_map.hpp"
#include "qtapi/marker_group.hpp"
#include "tests/app/shell/map_test_support.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include "tests/support/wait.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using qovtest::runFor;

// A station list spread over the Bay of Biscay, all three catalogue types,
// each with its own name.
qov::StationEntryList stationList(int count) {
    auto list = std::make_shared<std::vector<qov::StationEntrySharedPtr>>();
    list->reserve(size_t(count));
    for (int k = 0; k < count; ++k)
        list->push_back(qov::makeStationEntry(QStringLiteral("ST%1").arg(k), QStringLiteral("Station %1").arg(k),
                                              -6.0 + 0.01 * (k % 100), 44.0 + 0.01 * (k / 100), k % 3));
    return list;
}

maptest::MapHarness* harness = nullptr;

void SetStations(benchmark::State& state) {
    const qov::StationEntryList stations = stationList(int(state.range(0)));
    QWidget mainWindow;
    qov::StationEntryOverlay overlay(&mainWindow, &harness->window());
    for (auto _ : state) {
        overlay.setStations(stations);
        benchmark::DoNotOptimize(overlay.markerGroup().get());
        state.PauseTiming();
        runFor(350); // the throttled redraw, outside the measured call
        state.ResumeTiming();
    }
    state.counters["markers"] = overlay.markerGroup() ? double(overlay.markerGroup()->getUserMarkersV().size()) : 0;
}
BENCHMARK(SetStations)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    maptest::app();
    maptest::MapHarness map(900, 600);
    if (!map.hasMap() ||
        !map.loadStyle(QStringLiteral(R"({"version": 8, "glyphs": "asset://styles/glyphs/{fontstack}/{range}.pbf",
            "sources": {}, "layers": [{"id": "background", "type": "background",
            "paint": {"background-color": "#ffffff"}}]})"))) {
        fprintf(stderr, "The map did not start.\n");
        return 1;
    }
    map.map().setCoordinateZoom(QNav::Coordinate(44.15, -5.5), 9);
    harness = &map;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    harness = nullptr;
    return 0;
}
