// Fill-bucket build for a chart tile of 5,000 polygons, line-bucket build for
// 5,000 chart lines, and the renderer's
// CPU time per frame for 300 fill layers over 24 tiles on the recording fake
// GL (steady state: nothing changes between frames).

#include "renderer_support.hpp"

#include "engine/gl/context.hpp"
#include "engine/gl/line_program.hpp"
#include "engine/gl/programs.hpp"
#include "engine/renderer/line_bucket.hpp"
#include "engine/renderer/renderer.hpp"
#include "tests/support/fake_gl/fake_gl.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace navgl;
using namespace rendertest;

namespace {

// 5,000 polygons of 12 to 60 points, one in ten with a hole, spread over
// the tile like depth areas.
std::vector<GeometryCollection> chartPolygons() {
    // The fixed seed makes repeated runs of one build time the same polygons.
    std::mt19937 random(7);
    // Centres keep 300 units from the tile's left and top and radii end at 250, so coordinates
    // stay between about 50 and 8150: inside the tile, and far from the limits of int16_t.
    std::uniform_int_distribution<int> centre(300, 7900), points(12, 60);
    std::uniform_real_distribution<double> radius(40, 250), wobble(0.7, 1.0);
    std::vector<GeometryCollection> polygons;
    for (int i = 0; i < 5000; ++i) {
        const double cx = centre(random), cy = centre(random), r = radius(random);
        const int n = points(random);
        GeometryCoordinates outer;
        for (int k = 0; k < n; ++k) {
            // The angle stops one step short of a full turn, so the ring is left open, without a
            // repeat of its first point. The wobble pulls a point in to no less than 0.7 of the
            // radius.
            const double a = 2 * M_PI * k / n, rr = r * wobble(random);
            outer.emplace_back(int16_t(cx + rr * std::cos(a)), int16_t(cy + rr * std::sin(a)));
        }
        GeometryCollection polygon{outer};
        if (i % 10 == 0) {
            GeometryCoordinates hole;
            for (int k = 0; k < 8; ++k) {
                // The negative angle winds the hole against the outer ring. At 0.3 of the radius
                // it stays clear of the outer edge, which with 12 or more points comes no nearer
                // the centre than about 0.68 of it.
                const double a = -2 * M_PI * k / 8;
                hole.emplace_back(int16_t(cx + 0.3 * r * std::cos(a)), int16_t(cy + 0.3 * r * std::sin(a)));
            }
            polygon.push_back(hole);
        }
        polygons.push_back(polygon);
    }
    return polygons;
}

void FillBucketBuild5000Polygons(benchmark::State& state) {
    const auto polygons = chartPolygons();
    const auto impl = fill("depare", [](style::FillPaintProperties& p) { p.FillColor.value = Color::blue(); });
    std::size_t triangles = 0;
    for (auto _ : state) {
        // The time includes the layer evaluation inside fillBucket and the bucket's destruction at
        // the end of the iteration.
        auto bucket = fillBucket(impl, 14, polygons);
        triangles = bucket->triangles.size() / 3;
        benchmark::DoNotOptimize(bucket);
    }
    state.counters["triangles"] = double(triangles);
}
BENCHMARK(FillBucketBuild5000Polygons)->Unit(benchmark::kMillisecond);

// 5,000 lines of 4 to 40 points, random walks of 20 to 200 tile units a
// step, like depth contours and coastline pieces.
std::vector<GeometryCoordinates> chartLines() {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> start(500, 7700), points(4, 40);
    std::uniform_real_distribution<double> step(20, 200), turn(-1.2, 1.2);
    std::vector<GeometryCoordinates> lines;
    for (int i = 0; i < 5000; ++i) {
        // Three times the turn range is 3.6 radians either way, more than half a circle, so a walk
        // can set out in any direction.
        double x = start(random), y = start(random), a = turn(random) * 3;
        GeometryCoordinates line;
        const int n = points(random);
        for (int k = 0; k < n; ++k) {
            line.emplace_back(int16_t(x), int16_t(y));
            a += turn(random);
            const double d = step(random);
            // Clamping keeps the walk in the tile: from x = 8150 a step of 200 due east ends at
            // 8191. In a corner it can give the same point twice.
            x = std::clamp(x + d * std::cos(a), 0.0, 8191.0);
            y = std::clamp(y + d * std::sin(a), 0.0, 8191.0);
        }
        lines.push_back(line);
    }
    return lines;
}

void LineBucketBuild5000Lines(benchmark::State& state) {
    std::vector<GeometryCollection> lines;
    for (auto& line : chartLines()) lines.push_back(GeometryCollection{std::move(line)});
    style::LineLayoutProperties layout;
    layout.LineJoin = state.range(0) ? style::LineJoinType::Round : style::LineJoinType::Miter;
    layout.LineCap = state.range(0) ? style::LineCapType::Round : style::LineCapType::Butt;
    struct NoValues : GeometryTileFeature {
        FeatureType getType() const override { return FeatureType::LineString; }
        std::optional<Value> getValue(const std::string&) const override { return std::nullopt; }
        PropertyMap getProperties() const override { return {}; }
        std::optional<FeatureIdentifier> getID() const override { return std::nullopt; }
        GeometryCollection getGeometries() const override { return {}; }
    } feature;
    std::size_t vertices = 0;
    for (auto _ : state) {
        // A new bucket per iteration, or the lines of earlier iterations would pile up and the
        // vertex count would grow.
        LineBucket bucket(layout, 1, 14);
        bucket.addLayer("depcnt", defaultPaintProperties(programs::lineProperties()), 14);
        for (const auto& line : lines) bucket.addFeature(feature, line);
        vertices = bucket.vertices.size();
        benchmark::DoNotOptimize(bucket.triangles.data());
    }
    state.counters["vertices"] = double(vertices);
}
// 0: miter joins and butt caps; 1: round joins and caps.
BENCHMARK(LineBucketBuild5000Lines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void RendererFrame300LayersOver24Tiles(benchmark::State& state) {
    qovtest::resetFakeGl();
    auto context = std::make_unique<gl::Context>();
    TileSet chart("chart");
    std::vector<Immutable<style::Layer::Impl>> layers;
    for (int l = 0; l < 300; ++l) {
        layers.push_back(fill("layer" + std::to_string(l), [l](style::FillPaintProperties& p) {
            p.FillColor.value = Color{float(l % 7) / 7, 0.5f, 0.5f, 1};
            // Layers 0, 3, 6 and so on get 0.6, which makes 100 translucent layers and 200 at full
            // opacity.
            p.FillOpacity.value = l % 3 ? 1.0f : 0.6f;
        }));
    }
    for (uint32_t t = 0; t < 24; ++t) {
        // Six columns by four rows around the map centre, where x and y are 2048: t = 0 gives
        // 2045/2046 and t = 23 gives 2050/2049.
        auto& tile = chart.add(U(12, 2045 + t % 6, 2046 + t / 6));
        for (const auto& layer : layers) {
            tile.buckets[layer->id] = fillBucket(staticImmutableCast<style::FillLayer::Impl>(layer), 12,
                                                 {{square(100, 100, 8000, 8000)}});
        }
    }
    const TransformState camera = test::cameraAt({1024, 768}, 0, 0, 12);
    {
        // The inner block destroys the renderer before the tiles and the context it drew with.
        Renderer renderer(*context, 1.0f);
        renderer.addSource(chart.source);
        // One frame outside the timed loop does the first-time work, such as making the static
        // data.
        renderer.render(RenderFrame{camera, layers});
        qovtest::fakeGl().take();
        // The renderer's time, not the fake's text of every call.
        qovtest::fakeGl().recordCalls = false;
        for (auto _ : state) renderer.render(RenderFrame{camera, layers});
        // The total over the loop divided by its iterations gives the calls of one frame.
        state.counters["gl_calls"] =
            benchmark::Counter(double(qovtest::fakeGl().unrecordedCalls) / double(state.iterations()));
        qovtest::fakeGl().recordCalls = true;
    }
    // The buckets were handed this context for their uploads, so they are destroyed while it still
    // exists.
    chart.tiles.clear();
    context.reset();
}
BENCHMARK(RendererFrame300LayersOver24Tiles)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
