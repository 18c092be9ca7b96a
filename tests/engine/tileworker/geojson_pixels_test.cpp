// A GeoJSON source drawn end to end on Mesa's software renderer: the
// document cut by our tiler, laid out by the tile's worker on the pool,
// drawn by the renderer through the GeoJSON render source. The picture is
// saved as PNG in the test output folder.

#include "tests/engine/tiles/fake_tile.hpp"
#include "tests/engine/tileworker/source_pixel_scene.hpp"
#include "tests/engine/tileworker/tile_worker_support.hpp"
#include "tests/support/headless_view.hpp"

#include "engine/geojson/geojson.hpp"
#include "engine/renderer/renderer.hpp"
#include "engine/sources/tile_source.hpp"
#include "engine/tileworker/render_tile_sources.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <tuple>

using namespace navgl;
using namespace navgl::test;
using qovtest::Rgba;

TEST(GeoJSONPixels, PolygonFromTheTilerIsDrawnThroughTheWorker) {
    qovtest::HeadlessView view(512, 512);
    ManualScheduler render;
    ThreadPool pool(2);
    Renderer renderer(view.context(), 1.0f);
    const TransformState state = cameraAt({512, 512}, 0, 0, 0);
    TileParameters parameters{1.0f, 0, state};
    parameters.workerScheduler = &pool;

    std::string error;
    auto document = geojson::parse(
        R"({"type":"Feature","properties":{},"geometry":{"type":"Polygon",)"
        R"("coordinates":[[[-90,-45],[90,-45],[90,45],[-90,45],[-90,-45]]]}})",
        error);
    ASSERT_TRUE(document) << error;
    style::GeoJSONSource::Impl empty("marks", style::GeoJSONOptions{});
    const Immutable<style::GeoJSONSource::Impl> impl = makeMutable<style::GeoJSONSource::Impl>(empty, *document);
    RenderGeoJSONSource source(impl);
    renderer.addSource(source);

    auto layer = makeMutable<style::FillLayer::Impl>("area", "marks");
    layer->paint.FillColor.value = Color::red();
    layer->paint.FillAntialias.value = false;
    const LayerImpls layers{Immutable<style::Layer::Impl>(std::move(layer))};

    source.update(impl, layers, true, false, parameters);
    ASSERT_TRUE(render.runUntil([&] { return source.isLoaded(); }));
    source.update(impl, layers, true, false, parameters); // the loaded tile becomes a render tile
    ASSERT_EQ(source.getRenderTiles().size(), 1u);

    renderer.render(RenderFrame{state, layers});
    const PremultipliedImage image = view.read();
    view.save(image, "geojson-polygon-through-worker.png");
    EXPECT_EQ(qovtest::pixel(image, 256, 256), (Rgba{255, 0, 0, 255})) << "inside";
    EXPECT_EQ(qovtest::pixel(image, 140, 256), (Rgba{255, 0, 0, 255})) << "inside, near the west edge";
    EXPECT_EQ(qovtest::pixel(image, 100, 256), (Rgba{0, 0, 0, 0})) << "west of it";
    EXPECT_EQ(qovtest::pixel(image, 256, 60), (Rgba{0, 0, 0, 0})) << "north of it";
}

namespace {

// Two squares, one in the north-west tile of the four of zoom 3 around
// (0, 0) and one in the south-east tile, the second from the longitude given.
GeoJSON twoSquares(int eastLon) {
    std::string error;
    const std::string e0 = std::to_string(eastLon), e1 = std::to_string(eastLon + 15);
    auto document = geojson::parse(
        R"({"type":"FeatureCollection","features":[)"
        R"({"type":"Feature","properties":{},"geometry":{"type":"Polygon",)"
        R"("coordinates":[[[-35,15],[-15,15],[-15,35],[-35,35],[-35,15]]]}},)"
        R"({"type":"Feature","properties":{},"geometry":{"type":"Polygon","coordinates":[[[)" +
            e0 + R"(,-35],[)" + e1 + R"(,-35],[)" + e1 + R"(,-15],[)" + e0 + R"(,-15],[)" + e0 + R"(,-35]]]}}]})",
        error);
    EXPECT_TRUE(document) << error;
    return document ? std::move(*document) : GeoJSON(FeatureCollection{});
}

// The picture of `update`d data (or of it alone, with no first data), once
// every tile is loaded.
PremultipliedImage drawnAfter(qovtest::HeadlessView& view, const std::optional<GeoJSON>& first,
                              const GeoJSON& update, int* keptTiles) {
    ManualScheduler render;
    ThreadPool pool(2);
    Renderer renderer(view.context(), 1.0f);
    const TransformState state = cameraAt({1024, 1024}, 0, 0, 3);
    TileParameters parameters{1.0f, 0, state};
    parameters.workerScheduler = &pool;
    auto layer = makeMutable<style::FillLayer::Impl>("area", "marks");
    layer->paint.FillColor.value = Color::red();
    layer->paint.FillAntialias.value = false;
    const LayerImpls layers{Immutable<style::Layer::Impl>(std::move(layer))};

    style::GeoJSONSource::Impl empty("marks", style::GeoJSONOptions{});
    Immutable<style::GeoJSONSource::Impl> impl =
        makeMutable<style::GeoJSONSource::Impl>(empty, first ? *first : update);
    RenderGeoJSONSource source(impl);
    renderer.addSource(source);
    auto load = [&] {
        source.update(impl, layers, true, false, parameters);
        EXPECT_TRUE(render.runUntil([&] { return source.isLoaded(); }));
        source.update(impl, layers, true, false, parameters);
    };
    load();
    std::map<std::tuple<int, uint32_t, uint32_t>, const Bucket*> before;
    auto key = [](const CanonicalTileID& id) { return std::make_tuple(int(id.z), id.x, id.y); };
    for (RenderTile& tile : source.getRenderTiles()) {
        before[key(tile.id.canonical)] = tile.tile.getBucket("area");
    }
    if (first) {
        renderer.render(RenderFrame{state, layers});
        impl = makeMutable<style::GeoJSONSource::Impl>(*impl, update);
        load();
    }
    *keptTiles = 0;
    for (RenderTile& tile : source.getRenderTiles()) {
        const Bucket* bucket = tile.tile.getBucket("area");
        if (first && bucket && before[key(tile.id.canonical)] == bucket) ++*keptTiles;
    }
    EXPECT_EQ(source.getRenderTiles().size(), 4u);
    renderer.render(RenderFrame{state, layers});
    return view.read();
}

} // namespace

// Data that moves one square: the other square's tile keeps its layout, and
// the picture is the one a fresh source of the moved data draws.
TEST(GeoJSONPixels, TilesKeptAcrossAnUpdateDrawWhatAFreshCutDraws) {
    qovtest::HeadlessView view(1024, 1024);
    int kept = 0;
    const PremultipliedImage updated = drawnAfter(view, twoSquares(15), twoSquares(25), &kept);
    view.save(updated, "geojson-update-keeps-tiles.png");
    EXPECT_EQ(kept, 1) << "the north-west tile; the south-east one is laid out again";
    int none = 0;
    const PremultipliedImage fresh = drawnAfter(view, std::nullopt, twoSquares(25), &none);
    view.save(fresh, "geojson-update-fresh.png");

    // 4096 pixels around the world: 11.4 a degree of longitude; latitude 25
    // is 294 pixels from the equator.
    EXPECT_EQ(qovtest::pixel(updated, 228, 218), (Rgba{255, 0, 0, 255})) << "kept square";
    EXPECT_EQ(qovtest::pixel(updated, 740, 806), (Rgba{0, 0, 0, 0})) << "where the square was";
    EXPECT_EQ(qovtest::pixel(updated, 910, 806), (Rgba{255, 0, 0, 255})) << "where it is";
    ASSERT_EQ(updated.bytes(), fresh.bytes());
    EXPECT_EQ(std::memcmp(updated.data.get(), fresh.data.get(), updated.bytes()), 0) << "the same picture";
}

TEST(ChartTilePixels, ChartTileBytesAreDrawnThroughTheVectorSource) {
    SourcePixelScene scene;

    auto sourceImpl = makeMutable<style::VectorSource::Impl>("charts");
    sourceImpl->tileset = Tileset({"https://tiles.example/{z}/{x}/{y}.pbf"}, ZoomRange{0, 0});
    const Immutable<style::Source::Impl> impl(std::move(sourceImpl));
    RenderVectorSource source(impl);
    scene.renderer.addSource(source);

    auto layer = makeMutable<style::FillLayer::Impl>("areas", "charts");
    layer->sourceLayer = "areas";
    layer->paint.FillColor.value = Color::blue();
    layer->paint.FillAntialias.value = false;
    const LayerImpls layers{Immutable<style::Layer::Impl>(std::move(layer))};

    ASSERT_NO_FATAL_FAILURE(
        scene.loadTheWorldTile(source, impl, layers, dataResponse(readTestFile("tiledata/charts_8192.mvt"))));

    const PremultipliedImage image = scene.draw(layers, "chart-tile-through-vector-source.png");
    // The tile's "areas": a square with a hole and two small squares.
    EXPECT_EQ(qovtest::pixel(image, 215, 215), (Rgba{0, 0, 255, 255})) << "in the square";
    EXPECT_EQ(qovtest::pixel(image, 256, 256), (Rgba{0, 0, 0, 0})) << "in its hole";
    EXPECT_EQ(qovtest::pixel(image, 412, 226), (Rgba{0, 0, 255, 255})) << "in a small square";
    EXPECT_EQ(qovtest::pixel(image, 434, 226), (Rgba{0, 0, 0, 0})) << "between the small squares";
    EXPECT_EQ(qovtest::pixel(image, 20, 20), (Rgba{0, 0, 0, 0})) << "outside";
}
