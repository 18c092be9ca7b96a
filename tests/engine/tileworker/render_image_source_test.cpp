// The image source's quad: when it is drawn, at which tile zoom, with which
// corner and texture positions, and what it keeps while disabled.

#include "tests/engine/tiles/fake_tile.hpp"

#include "engine/tileworker/render_image_source.hpp"

#include <gtest/gtest.h>

using namespace navgl;
using navgl::test::cameraAt;

namespace {

const TransformState camera = cameraAt({1024, 768}, 0, 0, 10);

// Corners (top left, top right, bottom right, bottom left) of a box of
// w x h screen pixels around the centre of the viewport (screen points
// count from the bottom).
style::ImageCorners cornersOf(double w, double h) {
    const double cx = 512, cy = 384;
    auto at = [](double x, double y) { return camera.screenCoordinateToLatLng(ScreenCoordinate(x, y)); };
    return {{at(cx - w / 2, cy + h / 2), at(cx + w / 2, cy + h / 2), at(cx + w / 2, cy - h / 2),
             at(cx - w / 2, cy - h / 2)}};
}

Immutable<style::ImageSource::Impl> imageSource(const style::ImageCorners& corners, uint32_t width = 4) {
    style::ImageSource::Impl base("overlay", corners);
    PremultipliedImage image({width, 4});
    return makeMutable<style::ImageSource::Impl>(base, std::move(image));
}

TEST(RenderImageSource, EnabledOnlyForAnImageOfMoreThanFourPixels) {
    const TileParameters parameters{1.0f, 0, camera};
    struct Case {
        double w, h;
        bool enabled;
    };
    // The corners go through the camera twice (to coordinates and back), so
    // the areas are kept clear of the limit of 4 by a little.
    for (const Case& c : {Case{1.99, 2, false}, Case{2, 2.01, true}, Case{2, 3, true}, Case{256, 96, true}}) {
        RenderImageSource source(imageSource(cornersOf(c.w, c.h)));
        source.update(imageSource(cornersOf(c.w, c.h)), true, parameters);
        EXPECT_EQ(source.isEnabled(), c.enabled) << c.w << " x " << c.h;
    }
}

TEST(RenderImageSource, QuadLiesInTheTileThatFitsTheImage) {
    const TileParameters parameters{1.0f, 0, camera};
    const auto impl = imageSource(cornersOf(250, 96));
    RenderImageSource source(impl);
    source.update(impl, true, parameters);
    ASSERT_TRUE(source.isEnabled());
    ASSERT_FALSE(source.getTileIDs().empty());
    // 10 + log2(min(1024 / 250, 768 / 96)) = 12.03.
    EXPECT_EQ(source.getTileIDs().front().canonical.z, 12);
    ASSERT_EQ(source.getVertices().size(), 4u);
    for (const auto& v : source.getVertices()) {
        for (uint16_t t : v.texture) EXPECT_TRUE(t == 0 || t == 8192);
    }
    EXPECT_EQ(source.getIndices(), (std::vector<uint16_t>{0, 1, 2, 1, 2, 3}));
    // Corner 0 (top left) lies above and left of corner 2 (bottom right).
    const auto& v = source.getVertices();
    EXPECT_LT(v[0].position[0], v[3].position[0]);
    EXPECT_LT(v[0].position[1], v[3].position[1]);
    EXPECT_TRUE(source.isLoaded());
}

TEST(RenderImageSource, DisabledSourceKeepsItsImplementationAndBucket) {
    const TileParameters parameters{1.0f, 0, camera};
    const auto first = imageSource(cornersOf(256, 96));
    RenderImageSource source(first);
    source.update(first, true, parameters);
    ASSERT_TRUE(source.isLoaded());

    const auto second = imageSource(cornersOf(128, 96));
    source.update(second, false, parameters);
    EXPECT_FALSE(source.isEnabled());
    EXPECT_EQ(&source.impl(), first.get());

    const auto empty = imageSource(cornersOf(256, 96), 0);
    source.update(empty, true, parameters);
    EXPECT_FALSE(source.isEnabled());
    EXPECT_TRUE(source.isLoaded()); // the previous bucket stays
}

} // namespace
