// An image source drawn by a raster layer on Mesa's software renderer: the
// picture lies between its four corners, the right way round, and nothing
// is drawn while the source is disabled. The pictures are saved as PNGs in
// the test output folder.

#include "tests/engine/tiles/fake_tile.hpp"
#include "tests/support/headless_view.hpp"

#include "engine/renderer/renderer.hpp"
#include "engine/style/layers/raster_layer_impl.hpp"
#include "engine/tileworker/render_image_source.hpp"

#include <gtest/gtest.h>

using namespace navgl;
using navgl::test::cameraAt;
using qovtest::Rgba;

namespace {

// 16 x 16 pixels in four quadrants: red top left, green top right, blue
// bottom left, white bottom right.
PremultipliedImage quadrants() {
    PremultipliedImage image({16, 16});
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            const Rgba colour = y < 8 ? (x < 8 ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 0, 255})
                                      : (x < 8 ? Rgba{0, 0, 255, 255} : Rgba{255, 255, 255, 255});
            for (std::size_t c = 0; c < 4; ++c) image.data[(y * 16 + x) * 4 + c] = uint8_t(colour[c]);
        }
    }
    return image;
}

// Corners top left, top right, bottom right, bottom left: 90° W to 90° E,
// 45° N to 45° S. At zoom 0 on 512 x 512 pixels that is x 128 to 384 and
// y 184 to 328 (y from the top).
Immutable<style::ImageSource::Impl> picture() {
    style::ImageSource::Impl base("picture", {{LatLng(45, -90), LatLng(45, 90), LatLng(-45, 90), LatLng(-45, -90)}});
    return makeMutable<style::ImageSource::Impl>(base, quadrants());
}

// A camera at zoom 0 over the equator at `longitude`.
struct ImageScene {
    explicit ImageScene(Size size = {512, 512}, double longitude = 0)
        : view(size.width, size.height), renderer(view.context(), 1.0f), state(cameraAt(size, 0, longitude, 0)),
          source(impl) {
        renderer.addSource(source);
    }

    PremultipliedImage draw(bool needsRendering, const std::string& png) {
        auto layer = makeMutable<style::RasterLayer::Impl>("picture-layer", "picture");
        const LayerImpls layers{Immutable<style::Layer::Impl>(std::move(layer))};
        source.update(impl, needsRendering, parameters);
        renderer.render(RenderFrame{state, layers});
        PremultipliedImage image = view.read();
        view.save(image, png);
        return image;
    }

    qovtest::HeadlessView view;
    Renderer renderer;
    const TransformState state;
    const TileParameters parameters{1.0f, 0, state};
    const Immutable<style::ImageSource::Impl> impl = picture();
    RenderImageSource source;
};

} // namespace

TEST(ImageSourcePixels, PictureLiesBetweenItsCornersTheRightWayRound) {
    ImageScene scene;
    const PremultipliedImage image = scene.draw(true, "image-source-between-corners.png");
    struct Case {
        uint32_t x, y;
        Rgba colour;
        const char* where;
    } cases[] = {
        {192, 215, {255, 0, 0, 255}, "top left quadrant"},
        {320, 215, {0, 255, 0, 255}, "top right quadrant"},
        {192, 298, {0, 0, 255, 255}, "bottom left quadrant"},
        {320, 298, {255, 255, 255, 255}, "bottom right quadrant"},
        {134, 190, {255, 0, 0, 255}, "just inside the top left corner"},
        {378, 322, {255, 255, 255, 255}, "just inside the bottom right corner"},
        {120, 256, {0, 0, 0, 0}, "west of the west edge"},
        {392, 256, {0, 0, 0, 0}, "east of the east edge"},
        {256, 176, {0, 0, 0, 0}, "north of the north edge"},
        {256, 336, {0, 0, 0, 0}, "south of the south edge"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qovtest::pixel(image, c.x, c.y), c.colour) << c.where << " (" << c.x << ", " << c.y << ")";
    }
}

TEST(ImageSourcePixels, DisabledSourceDrawsNothingAndIsDrawnAgainWhenEnabled) {
    ImageScene scene;
    scene.draw(true, "image-source-enabled.png");
    const PremultipliedImage disabled = scene.draw(false, "image-source-disabled.png");
    EXPECT_TRUE(scene.source.isLoaded()) << "the bucket is kept while disabled";
    EXPECT_EQ(qovtest::pixel(disabled, 192, 215), (Rgba{0, 0, 0, 0}));
    const PremultipliedImage again = scene.draw(true, "image-source-enabled-again.png");
    EXPECT_EQ(qovtest::pixel(again, 192, 215), (Rgba{255, 0, 0, 255}));
}

TEST(ImageSourcePixels, PictureIsDrawnInEveryWorldCopyOnScreen) {
    // Centred on 180°: the picture's east half shows at x 0 to 128, its west
    // half in the next world copy at x 384 to 512.
    ImageScene scene({512, 512}, 180);
    const PremultipliedImage image = scene.draw(true, "image-source-world-copies.png");
    EXPECT_EQ(scene.source.getMatrices().size(), 2u);
    EXPECT_EQ(qovtest::pixel(image, 64, 215), (Rgba{0, 255, 0, 255})) << "east half, this copy";
    EXPECT_EQ(qovtest::pixel(image, 64, 298), (Rgba{255, 255, 255, 255})) << "east half, this copy";
    EXPECT_EQ(qovtest::pixel(image, 448, 215), (Rgba{255, 0, 0, 255})) << "west half, the copy to the east";
    EXPECT_EQ(qovtest::pixel(image, 448, 298), (Rgba{0, 0, 255, 255})) << "west half, the copy to the east";
    EXPECT_EQ(qovtest::pixel(image, 256, 256), (Rgba{0, 0, 0, 0})) << "between the copies";
}
