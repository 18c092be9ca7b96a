// Frames through the whole map on Mesa's software renderer: a 1024 x 1024
// still image of a style with fill annotations, the same of the chart
// fixture's tile store (fills, lines and labels), and the CPU time of a
// steady-state continuous frame (nothing changes between frames).

#include "engine/container/style_impl.hpp"
#include "engine/map/headless_map_frontend.hpp"
#include "engine/map/map.hpp"
#include "engine/util/scheduler.hpp"
#include "tests/support/fake_file_source.hpp"
#include "tests/engine/map/chart_scene.hpp"
#include "tests/support/headless_view.hpp"

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

using namespace navgl;

struct NullScheduler : Scheduler {
    void schedule(std::weak_ptr<Mailbox>) override {}
};

const char* const style = R"({"version": 8, "sources": {}, "layers": [{"id": "bg", "type": "background",
    "paint": {"background-color": "#d0e0f0"}}]})";

void addShapes(Map& map) {
    for (int i = 0; i < 20; ++i) {
        FillAnnotation fill;
        const double x = -60 + i * 6;
        fill.geometry = geometry::polygon<double>{{{x, -30}, {x + 4, -30}, {x + 4, 30}, {x, 30}}};
        fill.color = Color(float(i) / 20, 0.2f, 0.6f, 1);
        map.addAnnotation(fill);
    }
}

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void BM_StillImage1024(benchmark::State& state) {
    qovtest::widgetApp();
    NullScheduler scheduler;
    test::FakeFileSource fileSource;
    HeadlessMapFrontend frontend({1024, 1024}, 1.0f);
    Map map(frontend, MapObserver::nullObserver(), {1024, 1024}, 1.0f, fileSource, scheduler, MapMode::Still);
    map.getStyle().loadJSON(style);
    addShapes(map);
    map.setLatLngZoom(LatLng(0, 0), 2);
    for (auto _ : state) {
        map.setLatLngZoom(LatLng(0, (state.iterations() % 2) ? 1.0 : 0.0), 2);
        benchmark::DoNotOptimize(frontend.renderStill(map));
    }
    state.SetLabel("llvmpipe");
}
BENCHMARK(BM_StillImage1024)->Unit(benchmark::kMillisecond)->Iterations(10);

// The chart fixture over 1024 x 1024 at zoom 1.5, its tiles read from the
// store, decoded and laid out on the workers, labels shaped with the assets'
// glyphs. The first image loads everything; the iterations alternate two
// centres, so each draws the whole view again from loaded tiles.
void BM_ChartStoreStill1024(benchmark::State& state) {
    qovtest::widgetApp();
    maptest::ChartScene scene({1024, 1024}, MapMode::Still);
    scene.map->setLatLngZoom(LatLng(0, 0), 1.5);
    const auto first = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(scene.frontend->renderStill(*scene.map));
    state.counters["first_image_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - first).count();
    for (auto _ : state) {
        scene.map->setLatLngZoom(LatLng(0, (state.iterations() % 2) ? 2.0 : 0.0), 1.5);
        benchmark::DoNotOptimize(scene.frontend->renderStill(*scene.map));
    }
    state.SetLabel("llvmpipe");
}
BENCHMARK(BM_ChartStoreStill1024)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SteadyFrame(benchmark::State& state) {
    qovtest::widgetApp();
    NullScheduler scheduler;
    test::FakeFileSource fileSource;
    HeadlessMapFrontend frontend({512, 512}, 1.0f);
    Map map(frontend, MapObserver::nullObserver(), {512, 512}, 1.0f, fileSource, scheduler,
            MapMode::Continuous);
    map.getStyle().loadJSON(style);
    addShapes(map);
    map.setLatLngZoom(LatLng(0, 0), 2);
    for (int i = 0; i < 20; ++i) {
        map.triggerRepaint();
        frontend.renderFrame();
    }
    double cpu = 0;
    for (auto _ : state) {
        const double start = cpuMs();
        map.triggerRepaint();
        frontend.renderFrame();
        cpu += cpuMs() - start;
    }
    state.counters["cpu_ms_per_frame"] = cpu / double(state.iterations());
}
BENCHMARK(BM_SteadyFrame)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

BENCHMARK_MAIN();
