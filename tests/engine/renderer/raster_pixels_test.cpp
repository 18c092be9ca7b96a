// Raster tiles through the renderer on Mesa's software renderer: colour
// adjustments, opacity fading with the zoom and mask quads, with pixel checks
// and PNGs in the test output folder.

#include "renderer_support.hpp"

#include "engine/renderer/raster_bucket.hpp"
#include "engine/renderer/render_raster_layer.hpp"
#include "engine/renderer/renderer.hpp"
#include "tests/support/headless_view.hpp"

#include <gtest/gtest.h>

using namespace navgl;
using namespace rendertest;
using qovtest::Rgba;

namespace {

// Checks raster tiles in two ways: by reading the mask quads and paint factors as plain numbers,
// and by drawing a tile headless and comparing pixels. The pixel tests share one path: solid()
// makes the tile image, Scene::tile() wraps it in a bucket on tile 0/0/0, raster() builds the
// layer, and Scene::draw() renders, reads back and saves a PNG. The bucket must be in place, with
// its mask, before the draw. The layer's id and source name have to match those the scene uses.
// Colours are premultiplied throughout, inputs as well as expected values.
PremultipliedImage solid(uint32_t side, Rgba colour) {
    PremultipliedImage image({side, side});
    for (uint32_t i = 0; i < side * side; ++i) {
        for (int c = 0; c < 4; ++c) image.data[i * 4 + uint32_t(c)] = uint8_t(colour[std::size_t(c)]);
    }
    return image;
}

// The edit runs while the description is still mutable; after the move into an Immutable the paint
// values are fixed. The source name "imagery" is the one Scene gives its tile set.
template <class Edit>
Immutable<style::Layer::Impl> raster(const std::string& id, Edit edit) {
    auto impl = makeMutable<style::RasterLayer::Impl>(id, "imagery");
    edit(impl->paint);
    return Immutable<style::Layer::Impl>(std::move(impl));
}

// A 256 x 256 view at zoom `zoom` over tile 0/0/0 (the view shows its centre).
struct Scene {
    // The constructor body replaces the zoom 0 camera that the member initializer set up, so
    // `state` always holds the zoom asked for.
    explicit Scene(double zoom) : view(256, 256), renderer(view.context(), 1.0f) {
        state = test::cameraAt({256, 256}, 0, 0, zoom);
        renderer.addSource(imagery.source);
    }
    // The first call adds tile 0/0/0 and later calls put a new bucket in the same tile, so a
    // reference from an earlier call should not be used after a new one. The returned reference
    // lets a test set a mask before drawing.
    RasterBucket& tile(PremultipliedImage image) {
        auto bucket = std::make_unique<RasterBucket>(std::move(image));
        // Taken before the move below, which leaves `bucket` empty.
        RasterBucket& result = *bucket;
        auto& t = imagery.tiles.empty() ? imagery.add(U(0, 0, 0)) : *imagery.tiles.back();
        t.buckets[layerID] = std::move(bucket);
        return result;
    }
    PremultipliedImage draw(const Immutable<style::Layer::Impl>& layer, const std::string& png) {
        renderer.render(RenderFrame{state, {layer}});
        PremultipliedImage image = view.read();
        view.save(image, png);
        return image;
    }
    // Must stay declared before `renderer`: members are built in declaration order and the
    // renderer takes this view's context. Destruction runs in reverse, so the context outlives the
    // renderer.
    qovtest::HeadlessView view;
    TileSet imagery{"imagery"};
    Renderer renderer;
    TransformState state = test::cameraAt({256, 256}, 0, 0, 0);
    // The key of the bucket within the tile; the pixel tests pass the same "sat" to raster() as
    // the layer id.
    std::string layerID = "sat";
};

} // namespace

TEST(RasterBucket, MaskQuadsAndSegments) {
    RasterBucket bucket(solid(2, {255, 0, 0, 255}));
    bucket.setMask({CanonicalTileID(0, 0, 0)});
    EXPECT_TRUE(bucket.segments.empty()) << "the whole-tile mask needs no quads";

    // Each zoom 1 tile covers half of the 8192 units on an axis, so 1/0/0 spans 0..4096 and 1/1/1
    // spans 4096..8192. Two quads give 2 x 4 vertices and 2 x 6 indices.
    bucket.setMask({CanonicalTileID(1, 0, 0), CanonicalTileID(1, 1, 1)});
    ASSERT_EQ(bucket.segments.size(), 1u);
    EXPECT_EQ(bucket.segments[0].vertexLength, 8u);
    EXPECT_EQ(bucket.segments[0].indexLength, 12u);
    // Four corners a quad: top left, top right, bottom left, bottom right. The shared point (4096,
    // 4096) appears twice because quads do not share vertices.
    const std::vector<std::pair<int16_t, int16_t>> corners = {{0, 0},       {4096, 0},    {0, 4096},
                                                              {4096, 4096}, {4096, 4096}, {8192, 4096},
                                                              {4096, 8192}, {8192, 8192}};
    ASSERT_EQ(bucket.vertices.size(), corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i) {
        EXPECT_EQ(bucket.vertices[i].x, corners[i].first) << i;
        EXPECT_EQ(bucket.vertices[i].y, corners[i].second) << i;
        EXPECT_EQ(bucket.vertices[i].tx, uint16_t(corners[i].first)) << i;
        EXPECT_EQ(bucket.vertices[i].ty, uint16_t(corners[i].second)) << i;
    }
    // Both triangles of a quad use its middle two corners: 0 1 2 and 1 2 3, then the same pattern
    // moved on by 4.
    EXPECT_EQ(bucket.indices, (std::vector<uint16_t>{0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7}));

    // An empty mask has to differ from the whole-tile mask, which has no segments at all. It also
    // has to drop the two quads set before.
    bucket.setMask({});
    ASSERT_EQ(bucket.segments.size(), 1u) << "an empty mask keeps one empty segment";
    EXPECT_EQ(bucket.segments[0].vertexLength, 0u);

    bucket.setMask({CanonicalTileID(0, 0, 0)});
    EXPECT_TRUE(bucket.segments.empty());
    EXPECT_TRUE(bucket.vertices.empty());
    EXPECT_FALSE(bucket.uploaded);
}

TEST(RasterBucket, ManyMaskIdsSplitIntoSegmentsOf65535Vertices) {
    RasterBucket bucket(solid(1, {0, 0, 0, 255}));
    TileMask mask;
    // Zoom 7 has 128 x 128 tiles, so the mask holds 16384 ids and needs 65536 vertices, one more
    // than a segment may hold.
    for (uint32_t x = 0; x < 128; ++x) {
        for (uint32_t y = 0; y < 128; ++y) mask.insert(CanonicalTileID(7, x, y)); // 16384 quads
    }
    bucket.setMask(mask);
    ASSERT_EQ(bucket.segments.size(), 2u);
    // 16383 quads make 65532 vertices; another 4 would reach 65536, so the last quad opens a
    // second segment. Its indices count from 0 again, to be read relative to vertexOffset, and so
    // fit in 16 bits.
    EXPECT_EQ(bucket.segments[0].vertexLength, 65532u);
    EXPECT_EQ(bucket.segments[1].vertexOffset, 65532u);
    EXPECT_EQ(bucket.segments[1].vertexLength, 4u);
    EXPECT_EQ(bucket.indices.back(), 3) << "indices restart in each segment";
}

TEST(RasterPaint, UniformFactors) {
    EXPECT_FLOAT_EQ(programs::rasterSaturationFactor(-1), 1.0f);
    // Full saturation gives a large but finite factor.
    EXPECT_NEAR(programs::rasterSaturationFactor(1), -999.0f, 0.01f);
    EXPECT_FLOAT_EQ(programs::rasterContrastFactor(-1), 0.0f);
    EXPECT_FLOAT_EQ(programs::rasterContrastFactor(0.5f), 2.0f);
    // Without a hue rotation the weights are (1, 0, 0): a channel keeps its own value and takes
    // nothing from the other two.
    const gl::Float3 none = programs::rasterSpinWeights(0);
    EXPECT_FLOAT_EQ(none[0], 1.0f);
    EXPECT_NEAR(none[1], 0.0f, 1e-6);
    EXPECT_NEAR(none[2], 0.0f, 1e-6);
}

TEST(RasterPixels, ColourAdjustments) {
    struct Case {
        const char* name;
        Rgba image;
        std::function<void(style::RasterPaintProperties&)> edit;
        Rgba expected;
    };
    // The expected values follow from the inputs: grey is the mean of the channels, 255 / 3 = 85;
    // no contrast leaves the middle, 127.5; brightness 0.2 to 0.8 maps black to 0.2 x 255 = 51 and
    // white to 204; half opacity scales blue and alpha alike to 127.5. The tolerance of 2 below
    // absorbs the rounding.
    const std::vector<Case> cases = {
        {"raster-plain", {255, 0, 0, 255}, [](style::RasterPaintProperties&) {}, {255, 0, 0, 255}},
        {"raster-hue-120", {255, 0, 0, 255},
         [](style::RasterPaintProperties& p) { p.RasterHueRotate.value = 120.0f; }, {0, 255, 0, 255}},
        {"raster-grey", {255, 0, 0, 255},
         [](style::RasterPaintProperties& p) { p.RasterSaturation.value = -1.0f; }, {85, 85, 85, 255}},
        {"raster-no-contrast", {255, 0, 0, 255},
         [](style::RasterPaintProperties& p) { p.RasterContrast.value = -1.0f; }, {128, 128, 128, 255}},
        {"raster-brightness-black", {0, 0, 0, 255},
         [](style::RasterPaintProperties& p) {
             p.RasterBrightnessMin.value = 0.2f;
             p.RasterBrightnessMax.value = 0.8f;
         },
         {51, 51, 51, 255}},
        {"raster-brightness-white", {255, 255, 255, 255},
         [](style::RasterPaintProperties& p) {
             p.RasterBrightnessMin.value = 0.2f;
             p.RasterBrightnessMax.value = 0.8f;
         },
         {204, 204, 204, 255}},
        {"raster-half-opacity", {0, 0, 255, 255},
         [](style::RasterPaintProperties& p) { p.RasterOpacity.value = 0.5f; }, {0, 0, 128, 128}},
    };
    for (const Case& c : cases) {
        Scene scene(0);
        // A uniform image keeps texture filtering from changing the colour at the centre.
        scene.tile(solid(4, c.image));
        const PremultipliedImage image = scene.draw(raster("sat", c.edit), std::string(c.name) + ".png");
        const Rgba centre = qovtest::pixel(image, 128, 128);
        EXPECT_TRUE(qovtest::near(centre, c.expected, 2)) << c.name << ": " << centre;
    }
}

TEST(RasterPixels, OpacityFadesWithTheZoom) {
    // Opacity 1 at zoom 0 falling to 0 at zoom 2: half way at zoom 1, none at 2.
    const auto layer = raster("sat", [](style::RasterPaintProperties& p) {
        p.RasterOpacity.value = style::CameraFunction<float>(style::ExponentialStops<float>({{0.0f, 1.0f}, {2.0f, 0.0f}}, 1.0f));
    });
    // Base 1 makes the fade linear, so opacity is 1 - zoom / 2. Premultiplied yellow loses red,
    // green and alpha together: 255 x 0.5 gives 128 at zoom 1. Pixel (128, 128) shows the tile's
    // centre at each zoom.
    const std::pair<double, Rgba> zooms[] = {{0.0, {255, 255, 0, 255}}, {1.0, {128, 128, 0, 128}}, {2.0, {0, 0, 0, 0}}};
    for (const auto& z : zooms) {
        Scene scene(z.first);
        scene.tile(solid(4, {255, 255, 0, 255}));
        const PremultipliedImage image =
            scene.draw(layer, "raster-fade-z" + std::to_string(int(z.first)) + ".png");
        EXPECT_TRUE(qovtest::near(qovtest::pixel(image, 128, 128), z.second, 2))
            << "zoom " << z.first << ": " << qovtest::pixel(image, 128, 128);
    }
}

TEST(RasterPixels, AMaskDrawsOnlyItsQuads) {
    Scene scene(0);
    // At zoom 0 the 256 x 256 view shows the middle half of the tile:
    // tile units 2048..6144 on each axis, 16 per pixel.
    RasterBucket& bucket = scene.tile(solid(4, {0, 255, 0, 255}));
    // The two masked quarters meet at tile unit 4096, which is pixel (4096 - 2048) / 16 = 128.
    // Pixel 64 is then at unit 3072 and pixel 192 at 5120, both well away from the edge.
    bucket.setMask({CanonicalTileID(1, 0, 0), CanonicalTileID(1, 1, 1)});
    const PremultipliedImage image = scene.draw(raster("sat", [](auto&) {}), "raster-mask.png");
    EXPECT_EQ(qovtest::pixel(image, 64, 64), (Rgba{0, 255, 0, 255})) << "top-left quarter";
    EXPECT_EQ(qovtest::pixel(image, 192, 192), (Rgba{0, 255, 0, 255})) << "bottom-right quarter";
    EXPECT_EQ(qovtest::pixel(image, 192, 64), (Rgba{0, 0, 0, 0})) << "top-right quarter is masked";
    EXPECT_EQ(qovtest::pixel(image, 64, 192), (Rgba{0, 0, 0, 0})) << "bottom-left quarter is masked";
}
