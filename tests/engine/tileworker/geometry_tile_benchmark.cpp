// A dense chart tile (5,000 features: points, lines and polygons) from bytes
// to buckets on one worker: decoding, filtering, fill tessellation and
// feature indexing, through the real tile and worker messages. Goal: at
// most 20 ms a tile.

#include "tests/engine/tileworker/tile_worker_support.hpp"

#include "engine/renderer/fill_bucket.hpp"
#include "engine/tileworker/vector_tile.hpp"

#include <benchmark/benchmark.h>

using namespace navgl;
using namespace navgl::test;

namespace {

void BM_DenseChartTileToBuckets(benchmark::State& state) {
    ManualScheduler render;
    ThreadPool pool(1);
    TransformState camera;
    TileParameters parameters{1.0f, 0, camera};
    parameters.workerScheduler = &pool;
    TileFileSource fileSource;
    parameters.fileSource = &fileSource;

    const auto bytes = readTestFile("tiledata/dense.mvt");
    VectorTile tile(OverscaledTileID(14, 0, 14, 8190, 5447), "charts", parameters,
                    Tileset({"https://tiles.example/{z}/{x}/{y}.pbf"}));
    auto filtered = makeMutable<style::FillLayer::Impl>("areas-filtered", "charts");
    filtered->sourceLayer = "soundings";
    filtered->filter = style::Filter(style::HasFilter{"depth"});
    tile.setLayers({fillLayer("areas", "charts", "soundings"), Immutable<style::Layer::Impl>(std::move(filtered)),
                    lineLayer("lines", "charts", "soundings")});
    tile.setPlacementConfig(PlacementConfig{});

    for (auto _ : state) {
        tile.setData(bytes);
        if (!render.runUntil([&] { return tile.isComplete(); })) {
            state.SkipWithError("the tile did not complete");
            break;
        }
    }
    if (auto* fill = dynamic_cast<FillBucket*>(tile.getBucket("areas"))) {
        state.counters["fill_vertices"] = double(fill->vertices.size());
    } else {
        state.SkipWithError("no fill bucket");
    }
}
BENCHMARK(BM_DenseChartTileToBuckets)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
