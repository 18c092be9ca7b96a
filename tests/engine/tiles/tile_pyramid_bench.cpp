// Time of one TilePyramid::update in steady state: every ideal tile is
// renderable and both the redirect and the missing records are full.

#include "fake_tile.hpp"

#include "engine/tiles/tile_cover.hpp"
#include "engine/tiles/tile_pyramid.hpp"

#include <benchmark/benchmark.h>

using namespace navgl;

namespace {

void steadyUpdate(benchmark::State& bench) {
    // About 60 tiles of 512 pixels at zoom 12.
    const TransformState state = test::cameraAt({5120, 3584}, 54.3, 10.1, 12.3);
    const TileParameters parameters{1.0f, 0, state};
    TilePyramid pyramid;
    const LayerImpls layers;
    auto create = [](const OverscaledTileID& id) {
        auto tile = std::make_unique<test::FakeTile>(id);
        tile->makeRenderable();
        return tile;
    };
    // Records of tiles elsewhere: every lookup misses after hashing its key.
    for (uint32_t i = 0; i < MissingTiles::Capacity; ++i) {
        pyramid.missing.add(CanonicalTileID(12, i, 100), false);
        pyramid.redirects.add(CanonicalTileID(12, i, 200), CanonicalTileID(11, i / 2, 100));
    }
    pyramid.update(layers, true, false, parameters, style::SourceType::Vector, 512, {0, 22}, create);

    for (auto _ : bench) {
        pyramid.update(layers, true, false, parameters, style::SourceType::Vector, 512, {0, 22}, create);
        benchmark::DoNotOptimize(pyramid.renderTiles.data());
    }
    bench.counters["ideal_tiles"] = double(util::tileCover(state, 12).size());
    bench.counters["render_tiles"] = double(pyramid.renderTiles.size());
    bench.counters["missing"] = double(pyramid.missing.size());
    bench.counters["redirects"] = double(pyramid.redirects.size());
}

} // namespace

BENCHMARK(steadyUpdate)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
