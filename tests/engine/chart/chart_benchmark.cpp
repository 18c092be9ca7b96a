// Build time of the chart buckets for a dense tile.
//
//   CompositeFillDepthAreas: 3,000 depth and dredged areas (16-vertex rings,
//   some with a hole) in one "__comp__" layer with depth shading active: the
//   whole worker-side build including the depth colouring and tessellation.
//   Goal: at most 20 ms.
//
//   CompositeLineStyles: 3,000 16-vertex lines in eight styles (colour, dash,
//   width from attributes) in one "__comp__" line layer: grouping, paint and
//   the tessellation of every part's line bucket.

#include "chart_fixtures.hpp"

#include "engine/chart/composite_fill.hpp"
#include "engine/chart/composite_line.hpp"
#include "engine/globals/chart_settings.hpp"
#include "engine/globals/color_constants.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

using namespace navgl;
using namespace charttest;

namespace {

// Builds the same tile on every run, as the generator has a fixed seed. Changing the order or
// number of draws changes all later features, and with them the timings being compared.
ScriptedLayer denseDepthAreas(int count) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> position(200, 7900);
    std::uniform_real_distribution<double> depth(-2.0, 40.0);
    ScriptedLayer layer("depare");
    for (int i = 0; i < count; ++i) {
        // Radii run from 40 to 159, so outer rings stay between 200 - 159 = 41 and 7900 + 159 =
        // 8059 and fit into int16_t.
        const int cx = position(random), cy = position(random), r = 40 + i % 120;
        GeometryCoordinates outer;
        // Step 16 uses k % 16 = 0 and so repeats the first point exactly, which closes the ring.
        for (int k = 0; k <= 16; ++k) {
            const double a = -2 * M_PI * (k % 16) / 16.0; // clockwise on screen
            outer.emplace_back(int16_t(cx + r * std::cos(a)), int16_t(cy + r * std::sin(a)));
        }
        GeometryCollection rings{outer};
        // One area in five has a hole. Its angle grows where the outer ring's falls, since
        // opposite winding is what marks a ring as a hole. Its radius is r / 3 in whole numbers,
        // 13 for r = 40.
        if (i % 5 == 0) {
            GeometryCoordinates hole;
            for (int k = 0; k <= 8; ++k) {
                const double a = 2 * M_PI * (k % 8) / 8.0;
                hole.emplace_back(int16_t(cx + r / 3 * std::cos(a)), int16_t(cy + r / 3 * std::sin(a)));
            }
            rings.push_back(hole);
        }
        std::map<std::string, Value> props = {{"type", std::string(i % 7 ? "DEPARE" : "DRGARE")},
                                              {"real0", depth(random)}};
        // One area in three gets a newly drawn depth as text, cut to a whole number, so the build
        // also has to handle depths that aren't numeric values.
        if (i % 3 == 0) props["real0"] = std::to_string(int(depth(random))); // depth as text
        layer.add(area(std::move(props), std::move(rings)));
    }
    return layer;
}

void CompositeFillDepthAreas(benchmark::State& state) {
    resetStyleColorConstants({{"@c_DEPIT", "#7FB27F"}, {"@c_DEPVS", "#73B6EF"}, {"@c_DEPMS", "#98C5F2"},
                              {"@c_DEPMD", "#BAD5E1"}, {"@c_DEPDW", "#D4EAEE"}});
    // Colour constants and the shading switch are global settings. They, the layer and the style
    // are prepared before the loop, so the timing covers the build alone.
    setCustomDepthShadingEnabled(true);
    const ScriptedLayer layer = denseDepthAreas(int(state.range(0)));
    auto impl = makeMutable<style::FillLayer::Impl>("__comp__depare", "charts");
    impl->layout.LayoutFillColor = std::string("#FF00FF");
    impl->layout.LayoutPriority = std::string("1");
    std::atomic<bool> obsolete{false};
    for (auto _ : state) {
        bool taken = false;
        auto bucket = buildCompositeFillLayerBucket(*impl, obsolete, layer, OverscaledTileID(12, 0, 0), taken);
        benchmark::DoNotOptimize(bucket);
        // A wrong part count marks the run as an error, so a build that stopped early can't pass
        // for a fast one.
        if (!bucket || bucket->getPartCount() != 5) state.SkipWithError("expected five depth bands");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(CompositeFillDepthAreas)->Arg(3000)->Unit(benchmark::kMillisecond);

ScriptedLayer denseStyledLines(int count) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> position(200, 7900);
    ScriptedLayer layer("lines");
    const char* colours[] = {"#FF0000", "#00FF00", "#0000FF", "#000000"};
    for (int i = 0; i < count; ++i) {
        GeometryCoordinates line;
        int x = position(random), y = position(random);
        for (int k = 0; k < 16; ++k) {
            line.emplace_back(int16_t(x), int16_t(y));
            // Each step moves by -60 to 60 units and is clamped to 100..8000, so a line can't
            // wander out of the int16_t range.
            x = std::min(8000, std::max(100, x + int(random() % 121) - 60));
            y = std::min(8000, std::max(100, y + int(random() % 121) - 60));
        }
        std::map<std::string, Value> props = {{"color", std::string(colours[i % 4])},
                                              {"width", int64_t(100 + 100 * (i % 2))}};
        if (i % 8 >= 4) {
            // Solid lines lack both dash attributes altogether, so the {dlen} and {dgap} tokens
            // meet features without a value.
            props["dlen"] = int64_t(300);
            props["dgap"] = int64_t(200);
        }
        layer.add(charttest::Feature{FeatureType::LineString, std::move(props), {line}});
    }
    return layer;
}

void CompositeLineStyles(benchmark::State& state) {
    const ScriptedLayer layer = denseStyledLines(int(state.range(0)));
    auto impl = makeMutable<style::LineLayer::Impl>("__comp__lines", "charts");
    // The tokens in braces take their values from each feature's attributes; this is what splits
    // one layer into several styles.
    impl->layout.Color = std::string("{color}");
    impl->layout.Dlen = std::string("{dlen}");
    impl->layout.Dgap = std::string("{dgap}");
    impl->layout.Width = std::string("{width}");
    std::atomic<bool> obsolete{false};
    // Left empty because the lines carry literal hex colours and no constant names.
    const StyleColorConstants constants;
    for (auto _ : state) {
        auto bucket = buildCompositeLineBucket(*impl, obsolete, layer, OverscaledTileID(12, 0, 0), constants);
        benchmark::DoNotOptimize(bucket);
        if (!bucket || bucket->getPartCount() != 8) state.SkipWithError("expected eight styles");
    }
    // Counts lines, not builds, so the reported rate stays comparable when the argument changes.
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(CompositeLineStyles)->Arg(3000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
