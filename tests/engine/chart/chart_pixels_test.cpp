// A synthetic chart tile made by GDAL (tools/chart_fixtures) drawn on Mesa's
// software renderer: depth areas in four bands through the composite fill
// layer, and a light's three sectors through the instruction bucket and the
// marker program. The picture is saved as PNG in the test output folder.

#include "tests/engine/renderer/renderer_support.hpp"
#include "tests/engine/tileworker/tile_worker_support.hpp"

#include "engine/chart/chart_bucket_builders.hpp"
#include "engine/chart/colour_field.hpp"
#include "engine/chart/composite_line.hpp"
#include "engine/chart/composite_fill.hpp"
#include "engine/chart/instruction_symbol_bucket.hpp"
#include "engine/gl/programs.hpp"
#include "engine/globals/chart_settings.hpp"
#include "engine/globals/color_constants.hpp"
#include "engine/globals/testing.hpp"
#include "engine/renderer/renderer.hpp"
#include "engine/tiledata/vector_tile_data.hpp"
#include "engine/tileworker/vector_tile.hpp"
#include "tests/support/headless_view.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace navgl;
using namespace rendertest;
using qovtest::Rgba;

namespace {

// A renderable tile holding shared chart buckets by layer id.
class ChartBucketTile : public test::FakeTile {
public:
    // The overscaled zoom is taken equal to the canonical zoom, so the tile is never overscaled.
    // It turns renderable on construction, although its buckets are added later by the test.
    explicit ChartBucketTile(const UnwrappedTileID& id)
        : FakeTile(OverscaledTileID(id.canonical.z, id.wrap, id.canonical)) {
        makeRenderable();
    }
    // Skips empty buckets and those already on the GPU, so repeated calls don't upload a bucket
    // twice. It dereferences each entry without a null check, so a null bucket must not be left in
    // the map when a frame is drawn.
    void upload(gl::Context& context) override {
        for (auto& b : buckets) {
            if (b.second->hasData() && !b.second->uploaded) b.second->upload(context);
        }
    }
    Bucket* getBucket(const style::Layer::Impl& layer) const override { return getBucket(layer.id); }
    // Returns null for an unknown id instead of inserting an entry as operator[] would. The
    // pointer is borrowed; the map keeps ownership.
    Bucket* getBucket(const std::string& id) const override {
        auto it = buckets.find(id);
        return it == buckets.end() ? nullptr : it->second.get();
    }
    std::map<std::string, std::shared_ptr<Bucket>> buckets;
};

// Reads the whole file in binary mode, so no byte of the protobuf is translated. The check is an
// EXPECT because ASSERT can't be used in a function that returns a value: a missing file yields an
// empty string and the caller goes on with it.
std::shared_ptr<const std::string> chartTile() {
    std::ifstream in(std::string(QOV_TEST_DATA_DIR) + "/tiledata/chart_z0.mvt", std::ios::binary);
    EXPECT_TRUE(in);
    return std::make_shared<std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Fills a mutable layer and then moves it into an Immutable, after which it can be shared but not
// changed. The source name "chart" is the one given to the scripted render source.
Immutable<style::FillLayer::Impl> depthLayer(const std::string& id, const std::string& sourceLayer) {
    auto impl = makeMutable<style::FillLayer::Impl>(id, "chart");
    impl->sourceLayer = sourceLayer;
    impl->layout.LayoutFillColor = std::string("#FF00FF"); // shows where depth colouring did not happen
    return Immutable<style::FillLayer::Impl>(std::move(impl));
}

} // namespace

// Draws in two stages onto one framebuffer: the renderer draws the two depth layers, then the arc
// bucket is drawn by hand with its own programs and parameters. The lights layer is therefore not
// part of the rendered frame.
TEST(ChartPixels, DepthBandsAndLightSectors) {
    // The colour constants and the depth shading switch are process-wide. A failed ASSERT returns
    // before the reset at the end of the test, so this opening reset is what protects the test
    // from leftovers of an earlier one.
    globals_detail::resetAllForTesting();
    // The expected pixels below repeat these bytes, for example #7FB27F as 0x7F, 0xB2, 0x7F. With
    // contours at 3, 8 and 20 m and depths of -1.5, 2.4, 5.2 and 25.5 m, no area falls between 8
    // and 20 m, so @c_DEPMD has no probe.
    resetStyleColorConstants({{"@c_DEPIT", "#7FB27F"}, {"@c_DEPVS", "#73B6EF"}, {"@c_DEPMS", "#98C5F2"},
                              {"@c_DEPMD", "#BAD5E1"}, {"@c_DEPDW", "#D4EAEE"}});
    // Must be set, like the colours above, before the buckets are built: the band colour is
    // already fixed in a bucket's parts when the builder returns, not looked up at draw time.
    setCustomDepthShadingEnabled(true);

    // Declared first so that it is destroyed last: the renderer, the tile and its buckets hold
    // resources of this view's GL context.
    qovtest::HeadlessView view(512, 512);
    Renderer renderer(view.context(), 1.0f);
    ScriptedRenderSource source("chart");
    auto tile = std::make_unique<ChartBucketTile>(UnwrappedTileID(0, 0, 0));
    RenderTile renderTile(UnwrappedTileID(0, 0, 0), *tile);
    // The source keeps a plain pointer, and renderTile refers to the tile, so both must stay alive
    // until the last frame is drawn.
    source.tiles.push_back(&renderTile);
    renderer.addSource(source);

    const VectorTileData data(chartTile());
    std::atomic<bool> obsolete{false};
    bool taken = false;
    const auto depare = depthLayer("__comp__depare", "depare");
    const auto drgare = depthLayer("__comp__drgare", "drgare");
    for (const auto& layer : {depare, drgare}) {
        auto tileLayer = data.getLayer(layer->sourceLayer);
        ASSERT_TRUE(tileLayer);
        // Stored under the layer id because that is the key getBucket uses when the bucket is
        // looked up for a layer.
        tile->buckets[layer->id] =
            buildCompositeFillLayerBucket(*layer, obsolete, *tileLayer, OverscaledTileID(0, 0, 0), taken);
        // Stopping here matters: a null entry would otherwise be dereferenced by upload during the
        // render.
        ASSERT_TRUE(tile->buckets[layer->id]) << layer->id;
    }
    auto lightsImpl = makeMutable<style::LineLayer::Impl>("__carc__lights", "chart");
    // The braces name an attribute, so each light supplies its own instruction text from its carc
    // value.
    lightsImpl->layout.IconInstruction = std::string("{carc}");
    auto lights = buildInstructionSymbolLayerBucket(*lightsImpl, obsolete, *data.getLayer("lights"), taken);
    // A borrowed pointer; lights keeps the bucket alive until the end of the test.
    auto* arcs = dynamic_cast<InstructionSymbolBucket*>(lights.get());
    ASSERT_TRUE(arcs);
    ASSERT_EQ(arcs->instructions().size(), 3u);

    // At zoom 0 the world is 512 pixels wide and fills the view, so a pixel covers 16 of the 8192
    // tile units. A light at longitude 45 lands at x = (45 + 180) / 360 x 512 = 320.
    const TransformState state = test::cameraAt({512, 512}, 0, 0, 0);
    renderer.render(RenderFrame{state, {depare, drgare}});

    // The line layers' marker pass: the arcs over the areas.
    Programs programs(view.context(), ProgramParameters(1.0f, false));
    PaintParameters parameters{view.context(), state};
    parameters.programs = &programs;
    parameters.setUpFromState();
    // The depth range is set for the number of layers, so the count has to be in place before the
    // next call.
    parameters.layerCount = 1;
    parameters.setDepthRangeForLayerCount();
    parameters.pass = RenderPass::Translucent;
    // Clears depth alone. The empty colour and stencil arguments leave the areas just drawn in the
    // framebuffer, while the depth they wrote can no longer hide the arcs.
    view.context().clear(std::nullopt, 1.0f, std::nullopt);
    ArcTextureCache cache;
    arcs->draw(parameters, renderTile, cache);
    // The bucket creates its markers and fetches its textures during draw, so these two checks
    // hold only after it. Three different sector instructions give three cached images.
    EXPECT_TRUE(arcs->markersCreated());
    EXPECT_EQ(cache.size(), 3u);

    const PremultipliedImage image = view.read();
    view.save(image, "chart-depth-bands-and-light.png");

    // Bands west to east: drying (-1.5 m), 2.4 m, 5.2 m (dredged, depth as
    // text), 25.5 m; contours 3, 8 and 20 m.
    struct Probe {
        // y counts from the top of the image, so a smaller y lies further north.
        uint32_t x, y;
        Rgba colour;
        const char* what;
    };
    // Naming Probe in the first entry fixes the type of the list, which lets the rest be bare
    // braces. The area probes keep clear of the light: (262, 170) is about 104 pixels from (320,
    // 256), well outside the arc's 61.
    for (const Probe& p : {Probe{70, 256, {0x7F, 0xB2, 0x7F, 255}, "intertidal"},
                           {192, 256, {0x73, 0xB6, 0xEF, 255}, "very shallow"},
                           {262, 170, {0x98, 0xC5, 0xF2, 255}, "medium shallow"},
                           {448, 256, {0xD4, 0xEA, 0xEE, 255}, "deep"},
                           {256, 60, {0, 0, 0, 0}, "north of the areas"}}) {
        EXPECT_TRUE(qovtest::near(qovtest::pixel(image, p.x, p.y), p.colour, 1))
            << p.what << ": " << qovtest::pixel(image, p.x, p.y);
    }
    // The light at (320, 256): the arc band of 61 pixels' radius in each
    // sector's middle, in the sector's colour.
    for (const Probe& p : {Probe{373, 226, {255, 0, 0, 255}, "red sector, bearing 60"},
                           {320, 317, {0, 255, 0, 255}, "green sector, bearing 180"},
                           {267, 226, {255, 255, 255, 255}, "white sector, bearing 300"}}) {
        // The points follow from x = 320 + 61 sin(bearing) and y = 256 - 61 cos(bearing): bearing
        // 60 gives 320 + 52.8 and 256 - 30.5, hence (373, 226). A tolerance of 40 allows for
        // sampled arc edges yet still separates the colours: the bare area has red 0x98 = 152,
        // which is 103 below the 255 of red and white.
        EXPECT_TRUE(qovtest::near(qovtest::pixel(image, p.x, p.y), p.colour, 40))
            << p.what << ": " << qovtest::pixel(image, p.x, p.y);
    }
    // This point is 34 pixels south of the light, inside the 61 pixel arc, so it fails if the
    // marker image covers its interior with anything but alpha 0.
    EXPECT_TRUE(qovtest::near(qovtest::pixel(image, 320, 290), Rgba{0x98, 0xC5, 0xF2, 255}, 1))
        << "the area shows through the transparent middle of the image";
    globals_detail::resetAllForTesting();
}

// Checks the cache's key, its limit and the lifetime of its textures. Nothing is drawn or read
// back, so the view can be tiny; it is needed for its GL context.
TEST(ArcTextureCache, SharesTexturesAndKeepsTwenty) {
    qovtest::HeadlessView view(8, 8);
    ArcTextureCache cache;
    // The instructions below use literal hex colours, so an empty table is enough to parse them.
    const StyleColorConstants none;
    // Varies two fields of one instruction: the bearing, which leads to a different image, and the
    // width, which does not. The result is dereferenced by the callers without a check, so the
    // text must stay parseable.
    auto instruction = [&](int bearing, int width) {
        return parseCircularArcInstruction("#000000," + std::to_string(width) + ",#FF0000,4,0," +
                                               std::to_string(bearing) + ",2,3",
                                           none);
    };
    auto first = cache.get(*instruction(10, 1), view.context());
    EXPECT_EQ(first->size.width, 28u) << "legs of 19.26 px: ceil(sqrt 2 x 19.26) = 28 beats 2R = 26";
    // Compares the pointers, not the contents: the second request must return the very same
    // texture object, which shows that the width is no part of the cache key.
    EXPECT_EQ(cache.get(*instruction(10, 5), view.context()), first) << "widths share the image";

    // Two markers of one instruction: one texture, two segments.
    InstructionSymbolBucket bucket("__carc__l");
    auto shared = instruction(10, 1);
    bucket.addInstruction(shared);
    bucket.addInstruction(shared);
    bucket.upload(view.context());
    EXPECT_FALSE(bucket.uploaded) << "the ordinary upload waits for the first draw";
    // The textures come from the cache, which upload has no access to; that is why the bucket
    // stays not uploaded until prepare is given one.
    bucket.prepare(view.context(), cache);
    EXPECT_TRUE(bucket.uploaded);
    // Asserted before the textures are indexed, since that list is read with one entry per marker.
    ASSERT_EQ(bucket.segments.size(), 2u);
    EXPECT_EQ(bucket.textures[0], bucket.textures[1]);

    // Adds 20 bearings to the one already cached, 21 in total. Bearing 10 is the oldest both by
    // creation and by last use, so the test does not depend on which of the two orders decides the
    // eviction.
    for (int b = 20; b < 40; ++b) cache.get(*instruction(b, 1), view.context());
    EXPECT_EQ(cache.size(), 20u) << "21 distinct images, at most 20 kept";
    EXPECT_NE(first->texture.get(), 0u) << "an evicted texture lives on in its holders";

    // An image over the size cap gives an empty texture, cached like any other.
    auto huge = parseCircularArcInstruction("#000000,1,#FF0000,4,0,90,100000,0", none);
    // Parsing accepts the oversized value; the limit is applied when the image is made. Callers of
    // get must therefore be ready for a texture of width 0, not for a null pointer.
    ASSERT_TRUE(huge);
    EXPECT_EQ(cache.get(*huge, view.context())->size.width, 0u);
}

TEST(ChartPixels, ColourFieldStretchedOverTheTile) {
    qovtest::HeadlessView view(256, 256);
    // An 8 x 8 field: the left half red, the right half blue, opaque.
    std::vector<ColourSample> samples;
    // 64 samples make an 8 x 8 image, so a pixel covers 8192 / 8 = 1024 units and the +512 puts
    // each sample in the middle of its own pixel. No pixel is left empty, so gap filling plays no
    // part in the result.
    for (int col = 0; col < 8; ++col) {
        for (int row = 0; row < 8; ++row) {
            samples.push_back({col * 1024 + 512, row * 1024 + 512,
                               col < 4 ? QovRgbaStruct{255, 0, 0, 255} : QovRgbaStruct{0, 0, 255, 255}});
        }
    }
    // Building the image can print a report to stderr; it is captured and dropped to keep the test
    // output readable.
    testing::internal::CaptureStderr();
    InterpHeatmapBucket bucket(buildSampleImage(samples, "0_0_0.png"));
    testing::internal::GetCapturedStderr();

    // Holds no bucket: the colour field is drawn directly, and the tile is there because a
    // RenderTile needs one to refer to.
    ChartBucketTile tile(UnwrappedTileID(0, 0, 0));
    RenderTile renderTile(UnwrappedTileID(0, 0, 0), tile);
    const TransformState state = test::cameraAt({256, 256}, 0, 0, -1); // the tile fills the view
    Programs programs(view.context(), ProgramParameters(1.0f, false));
    PaintParameters parameters{view.context(), state};
    parameters.programs = &programs;
    parameters.setUpFromState();
    parameters.layerCount = 1;
    parameters.setDepthRangeForLayerCount();
    // No Renderer runs in this test, so the tile's matrix has to be computed by hand before the
    // draw.
    renderTile.matrix = parameters.matrixForTile(renderTile.id);
    view.context().clear(Color::transparent(), 1.0f, 0);
    parameters.pass = RenderPass::Opaque;
    bucket.draw(parameters, "__ihmap__fieldwind", renderTile);
    // The upload happens inside draw, so an unset flag shows that the opaque pass returned before
    // touching the GPU.
    EXPECT_FALSE(bucket.uploaded) << "nothing in the opaque pass";
    parameters.pass = RenderPass::Translucent;
    bucket.draw(parameters, "__ihmap__fieldwind", renderTile);
    const PremultipliedImage image = view.read();
    view.save(image, "chart-colour-field.png");
    // 0.6 of the premultiplied colours.
    EXPECT_TRUE(qovtest::near(qovtest::pixel(image, 40, 128), Rgba{153, 0, 0, 153}, 2)) << qovtest::pixel(image, 40, 128);
    // A field pixel covers 256 / 8 = 32 screen pixels, with centres at 16, 48, 80 and so on. x =
    // 216 lies between the centres 208 and 240, both blue, so no red is mixed in; opaque blue
    // times 0.6 gives 153 in blue and in alpha.
    EXPECT_TRUE(qovtest::near(qovtest::pixel(image, 216, 128), Rgba{0, 0, 153, 153}, 2)) << qovtest::pixel(image, 216, 128);
    // Linear sampling blends the two halves in the middle.
    const Rgba middle = qovtest::pixel(image, 128, 128);
    // x = 128 is halfway between the last red centre at 112 and the first blue one at 144, so each
    // channel should be near 153 / 2 = 76. Without blending one of them would be 0.
    EXPECT_TRUE(middle[0] > 40 && middle[2] > 40) << middle;
}

// The same tile as bytes through a vector tile, the real worker and the chart
// worker hooks: the chart routes give the buckets, the renderer draws them in
// one frame with the line layer's marker pass.
TEST(ChartPixels, ChartTileThroughTheWorkerDrawsBandsContourAndSectors) {
    globals_detail::resetAllForTesting();
    resetStyleColorConstants({{"@c_DEPIT", "#7FB27F"}, {"@c_DEPVS", "#73B6EF"}, {"@c_DEPMS", "#98C5F2"},
                              {"@c_DEPMD", "#BAD5E1"}, {"@c_DEPDW", "#D4EAEE"}, {"@c_DEPCN", "#FF6600"}});
    setCustomDepthShadingEnabled(true);

    qovtest::HeadlessView view(512, 512);
    // The pool parses on its own thread, while runUntil below pumps this scheduler on the test's
    // thread until the tile reports that it is complete.
    test::ManualScheduler render;
    ThreadPool pool{1};
    const TransformState state = test::cameraAt({512, 512}, 0, 0, 0);
    TileParameters tileParameters{1.0f, 0, state};
    test::TileFileSource fileSource;
    // Plain pointers: the pool and the file source are declared before the tile so that they
    // outlive it. The hooks must also be set before the tile is constructed from these parameters.
    tileParameters.workerScheduler = &pool;
    tileParameters.fileSource = &fileSource;
    tileParameters.workerHooks = makeChartWorkerHooks();
    auto tile = std::make_unique<VectorTile>(OverscaledTileID(0, 0, 0), "chart", tileParameters,
                                             Tileset({"https://charts.example/{z}/{x}/{y}.pbf"}));

    const auto depare = depthLayer("__comp__depare", "depare");
    const auto drgare = depthLayer("__comp__drgare", "drgare");
    auto contour = makeMutable<style::LineLayer::Impl>("__comp__depcnt", "chart");
    contour->sourceLayer = "layer_depcnt";
    contour->layout.Color = std::string("@c_DEPCN");
    contour->layout.Width = std::string("500"); // 5 px
    auto lights = makeMutable<style::LineLayer::Impl>("__carc__lights", "chart");
    lights->sourceLayer = "lights";
    lights->layout.IconInstruction = std::string("{carc}");
    // One list serves both the worker and the frame, so the ids the buckets are stored under match
    // those the renderer asks for. Its order also puts the areas first, then the contour, then the
    // lights.
    const std::vector<Immutable<style::Layer::Impl>> layers{depare, drgare, Immutable<style::Layer::Impl>(std::move(contour)),
                                                            Immutable<style::Layer::Impl>(std::move(lights))};
    tile->setLayers(layers);
    tile->setPlacementConfig(PlacementConfig{});
    // Checked before answering, because the answer addresses the request by index. The file source
    // holds the request until the test supplies the bytes, so no network is involved.
    ASSERT_EQ(fileSource.requests.size(), 1u);
    fileSource.answer(0, test::dataResponse(chartTile()));
    ASSERT_TRUE(render.runUntil([&] { return tile->isComplete(); }));
    ASSERT_TRUE(tile->isRenderable());

    auto* contourBucket = dynamic_cast<CompositeLineBucketImpl*>(tile->getBucket("__comp__depcnt"));
    ASSERT_TRUE(contourBucket);
    // One constant colour and width give one style, hence one part.
    ASSERT_EQ(contourBucket->partCount(), 1u);
    auto* arcs = dynamic_cast<InstructionSymbolBucket*>(tile->getBucket("__carc__lights"));
    ASSERT_TRUE(arcs);
    EXPECT_EQ(arcs->instructions().size(), 3u);
    // The same id prefix gave a line bucket for the contour; for a fill layer it must give a fill
    // bucket.
    for (const char* id : {"__comp__depare", "__comp__drgare"}) {
        EXPECT_TRUE(dynamic_cast<CompositeFillBucketImpl*>(tile->getBucket(id))) << id;
    }

    Renderer renderer(view.context(), 1.0f);
    // Shared with the renderer, so that the test can count the textures after the frame. It has to
    // be handed over before render.
    auto arcTextures = std::make_shared<ArcTextureCache>();
    renderer.setArcTextureCache(arcTextures);
    ScriptedRenderSource source("chart");
    RenderTile renderTile(UnwrappedTileID(0, 0, 0), *tile);
    source.tiles.push_back(&renderTile);
    renderer.addSource(source);
    renderer.render(RenderFrame{state, layers});

    const PremultipliedImage image = view.read();
    view.save(image, "chart-tile-through-the-worker.png");
    EXPECT_EQ(arcTextures->size(), 3u) << "the sectors' textures live in the renderer's cache";

    struct Probe {
        uint32_t x, y;
        Rgba colour;
        int tolerance;
        const char* what;
    };
    // Contour 10 m along latitude -70 (y 397), south of the areas.
    for (const Probe& p : {Probe{70, 256, {0x7F, 0xB2, 0x7F, 255}, 1, "intertidal"},
                           {192, 256, {0x73, 0xB6, 0xEF, 255}, 1, "very shallow"},
                           {262, 170, {0x98, 0xC5, 0xF2, 255}, 1, "medium shallow"},
                           {448, 256, {0xD4, 0xEA, 0xEE, 255}, 1, "deep"},
                           {256, 397, {0xFF, 0x66, 0x00, 255}, 2, "contour"},
                           {100, 397, {0xFF, 0x66, 0x00, 255}, 2, "contour, west"},
                           {256, 410, {0, 0, 0, 0}, 0, "south of the contour"},
                           {373, 226, {255, 0, 0, 255}, 40, "red sector, bearing 60"},
                           {320, 317, {0, 255, 0, 255}, 40, "green sector, bearing 180"},
                           {267, 226, {255, 255, 255, 255}, 40, "white sector, bearing 300"}}) {
        EXPECT_TRUE(qovtest::near(qovtest::pixel(image, p.x, p.y), p.colour, p.tolerance))
            << p.what << ": " << qovtest::pixel(image, p.x, p.y);
    }
    // The renderer lets go of the source first, because the source still points at renderTile,
    // which refers to the tile destroyed next. The tile in turn goes while the pool, the file
    // source and the GL context still exist.
    renderer.removeSource("chart");
    tile.reset();
    globals_detail::resetAllForTesting();
}
