// Drawing a received auto-route of 40,000 points on the real main window
// (the goal: within one frame, 16 ms): storing the leg, cutting it into
// lines by depth and handing the lines to the map. Run under Xvfb:
//     scripts/run-gl-test.sh build/tests/app/overlays/autoroute_benchmark

#include "app/core/app_options.hpp"
#include "app/overlays/auto_route_controller.hpp"
#include "app/mainwin/map_view_layout.hpp"
#include "qtapi/qnav_map.hpp"
#include "qtapi/qnav_map_settings.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "bench_window.hpp"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using benchwindow::runFor;

struct Window : benchwindow::Window {
    Window() : benchwindow::Window([] { qov::AppOptions::instance().setBoatDraft(2.0); }) {}
};

Window* shared = nullptr;

// One leg of `points` points; every `stripe` segments the depth changes
// between deep and shallow (0: all deep).
qov::AllRoutesCoordDrval1Ptr route(int points, int stripe) {
    auto coords = std::make_shared<qov::NumberList>();
    auto depths = std::make_shared<qov::NumberList>();
    coords->reserve(static_cast<std::size_t>(points) * 2);
    for (int i = 0; i < points; ++i) {
        coords->push_back(10.0 + 0.0001 * i);
        coords->push_back(54.0 + 0.00005 * (i % 200));
    }
    for (int i = 0; i + 1 < points; ++i) depths->push_back(stripe && (i / stripe) % 2 ? 1.0 : 5.0);
    auto all = std::make_shared<qov::AllRoutesCoordDrval1>();
    all->emplace_back(coords, depths);
    return all;
}

void drawRoute(benchmark::State& state, int stripe) {
    Window& window = *shared;
    qov::AutoRouteController controller(window.layout.get());
    const qov::AllRoutesCoordDrval1Ptr legs = route(40000, stripe);
    controller.foundRouteBetweenPoints(legs);
    runFor(400); // paced: the lines' throttled rebuild, which tells nobody when it runs
    for (auto _ : state) {
        controller.foundRouteBetweenPoints(legs);
        benchmark::DoNotOptimize(controller.routeLines().data());
        state.PauseTiming();
        runFor(350); // the lines' throttled rebuild, outside the measured draw
        state.ResumeTiming();
    }
    state.counters["points"] = double(controller.routeLegs().front().size());
    state.counters["lines"] = double(controller.routeLines().size());
}

void AutoRouteOf40000PointsOneColour(benchmark::State& state) { drawRoute(state, 0); }
BENCHMARK(AutoRouteOf40000PointsOneColour)->Unit(benchmark::kMillisecond)->Iterations(10);

// A shallow stretch every 50 segments: 800 lines.
void AutoRouteOf40000PointsStriped(benchmark::State& state) { drawRoute(state, 50); }
BENCHMARK(AutoRouteOf40000PointsStriped)->Unit(benchmark::kMillisecond)->Iterations(10);

// The controller's own share: cutting the route into runs of one colour
// (without the map's source update).
void AutoRouteColourRunsOf40000Points(benchmark::State& state) {
    const qov::AllRoutesCoordDrval1Ptr legs = route(40000, 50);
    std::vector<qov::LonLatList> points(1);
    for (std::size_t i = 0; i + 1 < legs->front().first->size(); i += 2)
        points[0].emplace_back((*legs->front().first)[i], (*legs->front().first)[i + 1]);
    const std::vector<std::vector<double>> depths{*legs->front().second};
    for (auto _ : state) {
        auto runs = qov::routeColourRuns(points, depths, 2.0, qov::AutoRouteController::kNormalColour,
                                         qov::AutoRouteController::kShallowColour);
        benchmark::DoNotOptimize(runs.data());
    }
}
BENCHMARK(AutoRouteColourRunsOf40000Points)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto window = std::make_unique<Window>();
    shared = window.get();
    benchmark::RunSpecifiedBenchmarks();
    window.reset();
    benchmark::Shutdown();
    return 0;
}
