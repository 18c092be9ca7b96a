// A GeoJSON source drawn end to end on Mesa's software renderer: the
// document cut by our tiler, laid out by the tile's worker on the pool,
// drawn by the renderer through the GeoJSON render source. The picture is
// saved as PNG in the test output folder.

#include "tests/engine/tiles/fake_tile.hpp"
#include "tests/engine/tileworker/tile_worker_support.hpp"
#include "tests/support/headless_view.hpp"

#include "engine/geojson/geojson.hpp"
#include "engine/renderer/renderer.hpp"
#include "engine/sources/tile_source.hpp"
#include "engine/tileworker/render_tile_sources.hpp"

#include <gtest/gtest.h>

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

TEST(ChartTilePixels, ChartTileBytesAreDrawnThroughTheVectorSource) {
    qovtest::HeadlessView view(512, 512);
    ManualScheduler render;
    ThreadPool pool(2);
    FakeFileSource fileSource;
    Renderer renderer(view.context(), 1.0f);
    const TransformState state = cameraAt({512, 512}, 0, 0, 0);
    TileParameters parameters{1.0f, 0, state};
    parameters.workerScheduler = &pool;
    parameters.fileSource = &fileSource;

    auto sourceImpl = makeMutable<style::VectorSource::Impl>("charts");
    sourceImpl->tileset = Tileset({"https://tiles.example/{z}/{x}/{y}.pbf"}, ZoomRange{0, 0});
    const Immutable<style::Source::Impl> impl(std::move(sourceImpl));
    RenderVectorSource source(impl);
    renderer.addSource(source);

    auto layer = makeMutable<style::FillLayer::Impl>("areas", "charts");
    layer->sourceLayer = "areas";
    layer->paint.FillColor.value = Color::blue();
    layer->paint.FillAntialias.value = false;
    const LayerImpls layers{Immutable<style::Layer::Impl>(std::move(layer))};

    source.update(impl, layers, true, false, parameters);
    ASSERT_EQ(fileSource.requests.size(), 1u);
    fileSource.answer(0, dataResponse(readTestFile("tiledata/charts_8192.mvt")));
    ASSERT_TRUE(render.runUntil([&] { return source.isLoaded(); }));
    source.update(impl, layers, true, false, parameters);
    ASSERT_EQ(source.getRenderTiles().size(), 1u);

    renderer.render(RenderFrame{state, layers});
    const PremultipliedImage image = view.read();
    view.save(image, "chart-tile-through-vector-source.png");
    // The tile's "areas": a square with a hole and two small squares.
    EXPECT_EQ(qovtest::pixel(image, 215, 215), (Rgba{0, 0, 255, 255})) << "in the square";
    EXPECT_EQ(qovtest::pixel(image, 256, 256), (Rgba{0, 0, 0, 0})) << "in its hole";
    EXPECT_EQ(qovtest::pixel(image, 412, 226), (Rgba{0, 0, 255, 255})) << "in a small square";
    EXPECT_EQ(qovtest::pixel(image, 434, 226), (Rgba{0, 0, 0, 0})) << "between the small squares";
    EXPECT_EQ(qovtest::pixel(image, 20, 20), (Rgba{0, 0, 0, 0})) << "outside";
}
