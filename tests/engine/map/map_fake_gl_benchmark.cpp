// The CPU time of one steady-state frame through the whole map (map,
// frontend, render sources, renderer) on the recording fake GL, so that the
// driver's own work is left out: the chart fixture's tile store with its
// fills, lines and labels, and the same with 20 fill annotations on top.
// Nothing changes between frames. Run under Xvfb
// (scripts/run-gl-test.sh build/tests/engine/map/map_fake_gl_benchmark): the
// hidden GL widget still needs a display, though no call reaches its driver.

#include "engine/map/headless_map_frontend.hpp"
#include "engine/map/map.hpp"
#include "tests/engine/map/chart_scene.hpp"
#include "tests/support/fake_gl/fake_gl.hpp"
#include "tests/support/headless_view.hpp"

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

using namespace navgl;

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void BM_FakeGlSteadyChartFrame(benchmark::State& state) {
    qovtest::widgetApp();
    qovtest::resetFakeGl();
    qovtest::enableAllFakeExtensions();
    qovtest::fakeGl().recordCalls = false;
    maptest::ChartScene scene({1024, 768}, MapMode::Continuous);
    scene.map->setLatLngZoom(LatLng(10, 0), 1.5);
    if (state.range(0)) {
        for (int i = 0; i < 20; ++i) {
            FillAnnotation fill;
            const double x = -60 + i * 6;
            fill.geometry = geometry::polygon<double>{{{x, -30}, {x + 4, -30}, {x + 4, 30}, {x, 30}}};
            fill.color = Color(float(i) / 20, 0.2f, 0.6f, 1);
            scene.map->addAnnotation(fill);
        }
    }
    if (!scene.drawUntilLoaded()) {
        state.SkipWithError("the chart scene did not load");
        return;
    }
    for (int i = 0; i < 20; ++i) {
        scene.map->triggerRepaint();
        scene.frontend->renderFrame();
    }
    // One frame recorded, to show what a frame draws.
    qovtest::fakeGl().recordCalls = true;
    qovtest::fakeGl().take();
    scene.map->triggerRepaint();
    scene.frontend->renderFrame();
    state.counters["draw_calls_per_frame"] = double(qovtest::fakeGl().callsNamed("glDrawElements").size());
    qovtest::fakeGl().take();
    qovtest::fakeGl().recordCalls = false;
    const uint64_t callsBefore = qovtest::fakeGl().unrecordedCalls;
    double cpu = 0;
    for (auto _ : state) {
        const double start = cpuMs();
        scene.map->triggerRepaint();
        scene.frontend->renderFrame();
        cpu += cpuMs() - start;
    }
    state.counters["cpu_ms_per_frame"] = cpu / double(state.iterations());
    state.counters["gl_calls_per_frame"] =
        double(qovtest::fakeGl().unrecordedCalls - callsBefore) / double(state.iterations());
}
// 0: the chart alone; 1: with 20 fill annotations.
BENCHMARK(BM_FakeGlSteadyChartFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace

BENCHMARK_MAIN();
