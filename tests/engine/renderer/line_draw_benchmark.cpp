// The software rasterizer's time for a long route's line alone: the
// route of the panning benchmark (100 rows of 100 points 2.9 pixels apart,
// 5 pixels between rows, each row joined to the next by a long leg back),
// an 8-pixel black line with round joins in one tile of a 900 x 600 view,
// drawn and read back frame after frame; and the same frame without the
// line. The process CPU time a frame (the drawing threads' with the GUI
// thread's) is printed for both, with the line's triangles and how many of
// them have no area on the window. Run under Xvfb:
//     scripts/run-gl-test.sh build/tests/engine/renderer/line_draw_benchmark

#include "renderer_support.hpp"

#include "engine/renderer/line_bucket.hpp"
#include "engine/renderer/render_line_layer.hpp"
#include "engine/renderer/renderer.hpp"
#include "tests/support/headless_view.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

#include <sys/resource.h>

using namespace navgl;
using namespace rendertest;

namespace {

struct RouteFeature : GeometryTileFeature {
    FeatureType getType() const override { return FeatureType::LineString; }
    std::optional<Value> getValue(const std::string&) const override { return std::nullopt; }
    PropertyMap getProperties() const override { return {}; }
    std::optional<FeatureIdentifier> getID() const override { return std::nullopt; }
    GeometryCollection getGeometries() const override { return {}; }
};

double processCpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1e3 +
           (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) / 1e3;
}

// Argument: 1 with the route's line, 0 without it.
void DrawRouteLine(benchmark::State& state) {
    qovtest::HeadlessView view(900, 600);
    TileSet chart("chart");
    auto impl = makeMutable<style::LineLayer::Impl>("route", "chart");
    impl->layout.LineJoin = style::LineJoinType::Round;
    impl->paint.LineColor.value = Color::black();
    impl->paint.LineWidth.value = 8.0f;
    const Immutable<style::LineLayer::Impl> layer(std::move(impl));
    // Zoom 1: tile 1/0/0 spans 512 pixels, 16 units a pixel. Each row is
    // its two ends: the points between lie on it, and the tile's
    // simplification leaves them out.
    GeometryCoordinates route;
    for (int row = 0; row < 100; ++row) {
        const auto y = int16_t(std::lround((20 + 5 * row) * 16.0));
        route.push_back({int16_t(60 * 16), y});
        route.push_back({int16_t(std::lround((60 + 99 * 2.9) * 16.0)), y});
    }
    RenderLineLayer render(layer);
    PropertyEvaluationParameters parameters;
    parameters.z = 1;
    render.evaluate(parameters);
    auto bucket = render.createBucket(1, 1);
    if (state.range(0)) bucket->addFeature(RouteFeature(), {route});
    // Its triangles, and those of no area on the window (the line's outer
    // edge 4.5 pixels out, 16 tile units a pixel).
    std::size_t zeroArea = 0;
    const auto& v = bucket->vertices;
    const auto& t = bucket->triangles;
    auto at = [&](uint16_t k) {
        const double ex = (v[k].data[0] - 128) / 63.0, ey = (v[k].data[1] - 128) / 63.0;
        return std::array<double, 2>{v[k].x + ex * 4.5 * 16, v[k].y + ey * 4.5 * 16};
    };
    for (std::size_t k = 0; k + 2 < t.size(); k += 3) {
        const auto a = at(t[k]), b = at(t[k + 1]), c = at(t[k + 2]);
        zeroArea += (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]) == 0;
    }
    state.counters["triangles"] = double(t.size() / 3);
    state.counters["zero_area_triangles"] = double(zeroArea);
    chart.add(U(1, 0, 0)).buckets[layer->id] = std::move(bucket);
    Renderer renderer(view.context(), 1.0f);
    renderer.addSource(chart.source);
    // The tile's centre at the view's.
    const TransformState camera = test::cameraAt({900, 600}, std::atan(std::sinh(M_PI / 2)) * 180 / M_PI, -90, 1);
    const std::vector<Immutable<style::Layer::Impl>> layers{layer};
    renderer.render(RenderFrame{camera, layers});
    view.read();
    const double start = processCpuMs();
    for (auto _ : state) {
        renderer.render(RenderFrame{camera, layers});
        benchmark::DoNotOptimize(view.read());
    }
    state.counters["process_cpu_ms"] = (processCpuMs() - start) / double(state.iterations());
}
BENCHMARK(DrawRouteLine)->Arg(0)->Arg(1)->Arg(0)->Arg(1)->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
