// Shaping, symbol instances and placement of a dense chart tile: 1,000 point
// labels (depth soundings and names) on one thread.

#include "engine/symbols/symbol_placement.hpp"

#include "symbol_fixtures.hpp"

#include <benchmark/benchmark.h>

#include <string>

using namespace navgl;

namespace {

struct DenseTile {
    std::vector<std::u16string> texts;
    std::vector<GeometryCoordinate> points;
    Glyphs glyphs = testfix::fixedGlyphs(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789");
    GlyphPositionMap positions;

    DenseTile() {
        for (const auto& g : glyphs) {
            GlyphPosition pos;
            pos.rect = {{0, 0, 16, 20}};
            pos.metrics.advance = 10;
            positions[g.first] = pos;
        }
        uint32_t seed = 12345;
        for (int i = 0; i < 1000; ++i) {
            seed = seed * 1103515245u + 12345u;
            points.push_back({int16_t(seed % 8192), int16_t((seed >> 13) % 8192)});
            texts.push_back(i % 10 == 0 ? u"LITTLE HARBOUR ENTRANCE" : u"12 5");
        }
    }
};

void BM_LayoutAndPlaceDenseTile(benchmark::State& state) {
    const DenseTile tile;
    SymbolFeatureLayout layout;
    const SymbolFeatureParams params = symbolFeatureParams(layout, std::nullopt, 16, 1, 1);
    PlacementConfig config;
    config.cameraToCenterDistance = config.cameraToTileDistance = 100;
    for (auto _ : state) {
        TextLineSplitter splitter;
        LabelRepeatFilter filter;
        std::vector<SymbolInstance> instances;
        instances.reserve(tile.points.size());
        for (std::size_t i = 0; i < tile.points.size(); ++i) {
            const ShapedText shaped = shapeText(tile.texts[i], 240, 28.8f, style::SymbolAnchorType::Center,
                                                style::TextJustifyType::Center, 0, {{0, 0}}, 24,
                                                WritingMode::Horizontal, splitter, tile.glyphs);
            addFeatureInstances(instances, filter, FeatureType::Point, GeometryCollection{{tile.points[i]}},
                                tile.texts[i], shaped, ShapedText{}, std::nullopt, SymbolQuadLayout{}, params,
                                tile.positions, IndexedSubfeature{}, i, 1, false);
        }
        CollisionTile collision(config);
        auto decisions = placeSymbolInstances(instances, collision, SymbolPlacementFlags{}, 14);
        benchmark::DoNotOptimize(decisions.data());
    }
}
BENCHMARK(BM_LayoutAndPlaceDenseTile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
