// Shaping, symbol instances and placement of a dense chart tile: 1,000 point
// labels (depth soundings and names) on one thread.

#include "engine/symbols/symbol_placement.hpp"

#include "engine/parser/parser.hpp"
#include "engine/style/layer.hpp"
#include "engine/symbols/symbol_layout.hpp"
#include "engine/tiledata/vector_tile_data.hpp"

#include "symbol_fixtures.hpp"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

using namespace navgl;

namespace {

// Input of the first benchmark, built once outside the timed loop. texts and points run in
// parallel: index i in both is one label. The initializer sets glyphs before the constructor body
// walks it to fill positions, and its character list has to cover the texts below.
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
            // Unsigned arithmetic wraps modulo 2^32, so each run gets the same points. x takes the
            // low 13 bits of the seed and y the next 13: the first seed becomes 3554416254, which
            // gives (5758, 7904). Both stay below 8192 and so fit int16_t.
            seed = seed * 1103515245u + 12345u;
            points.push_back({int16_t(seed % 8192), int16_t((seed >> 13) % 8192)});
            // One label in ten is a name: 100 names and 900 soundings.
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
        // New in each round, so nothing the splitter, filter or list keeps can change the work of
        // the next round. Within a round the 1,000 labels share them.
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
        // Marks the result as used, or the compiler could drop work whose outcome is not read.
        benchmark::DoNotOptimize(decisions.data());
    }
}
BENCHMARK(BM_LayoutAndPlaceDenseTile)->Unit(benchmark::kMillisecond);

// The whole symbol layout of the dense fixture tile: 1,000 point labels
// (names with their depth) chosen by a filter out of 5,000 features, laid
// out, prepared and placed, with stand-in glyphs of fixed advance.
void BM_SymbolLayoutDenseChartTile(benchmark::State& state) {
    std::ifstream in(QOV_SOURCE_DIR "/tests/data/tiledata/dense.mvt", std::ios::binary);
    auto bytes = std::make_shared<const std::string>(std::istreambuf_iterator<char>(in),
                                                     std::istreambuf_iterator<char>());
    const VectorTileData tile(bytes);
    style::Parser parser;
    parser.publishColorConstants = false;
    // The text-font must match the "Sans" key of the glyph maps below. The text-field puts a space
    // between name and depth, so their character list has to include one.
    parser.parse(R"({"version": 8, "sources": {"chart": {"type": "vector", "url": "mapsvc://x"}},
      "layers": [{"id": "soundings", "type": "symbol", "source": "chart", "source-layer": "soundings",
        "filter": ["all", ["==", "$type", "Point"], ["<", "rank", 1667]],
        "layout": {"text-field": "{name} {depth}", "text-font": ["Sans"], "text-size": 12}}]})");
    // Relies on the style's single layer being of type symbol.
    const auto impl = staticImmutableCast<style::SymbolLayer::Impl>(parser.layers.at(0)->baseImpl);
    GlyphMap glyphs;
    GlyphPositions positions;
    for (char16_t c : std::u16string(u"F0123456789. ")) {
        glyphs[{"Sans"}][c] = testfix::makeGlyph(c, 12);
        GlyphPosition p;
        p.rect = {{0, 0, 16, 20}};
        // Taken from the glyph just made, so both maps agree on each character's advance.
        p.metrics = (*glyphs[{"Sans"}][c])->metrics;
        positions[{"Sans"}][c] = p;
    }
    PlacementConfig config;
    config.cameraToCenterDistance = config.cameraToTileDistance = 886;
    std::size_t labels = 0;
    for (auto _ : state) {
        ImageDependencies imageDeps;
        GlyphDependencies glyphDeps;
        // Construction, prepare and place run in this order on a new layout and are all timed.
        // Parsing the style and building the glyph maps stay outside.
        SymbolLayout layout({OverscaledTileID(14, 0, 0), false, 1.0f}, {SymbolLayerMember{impl, {}, {}}},
                            tile.getLayer("soundings"), imageDeps, glyphDeps);
        layout.prepare(glyphs, positions, {}, {});
        CollisionTile collision(config);
        auto bucket = layout.place(collision);
        // Overwritten, not summed, so the counter shows the labels of one round however many
        // rounds run.
        labels = layout.symbolInstances.size();
        benchmark::DoNotOptimize(bucket.get());
    }
    state.counters["labels"] = double(labels);
}
BENCHMARK(BM_SymbolLayoutDenseChartTile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
