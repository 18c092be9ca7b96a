// Fill layers drawn through the renderer on Mesa's software renderer, with
// pixel checks; the pictures are saved as PNG in the test output folder.

#include "pixel_scene.hpp"

#include "engine/symbols/image_manager.hpp"

#include <gtest/gtest.h>

using namespace navgl;
using namespace rendertest;
using qovtest::Rgba;

using Scene = PixelScene;

// The hole spans pixels 192 to 320 inside a square from 64 to 448, so (100, 100) probes the red
// ring and (256, 256) the middle of the hole.
TEST(FillPixels, FillWithAHoleAndATranslucentFillAbove) {
    Scene scene;
    const auto land = fill("land", [](style::FillPaintProperties& p) {
        p.FillColor.value = Color::red();
        p.FillAntialias.value = false;
    });
    const auto haze = fill("haze", [](style::FillPaintProperties& p) {
        p.FillColor.value = Color::blue();
        p.FillOpacity.value = 0.5f;
        p.FillAntialias.value = false;
    });
    GeometryCoordinates hole = square(px(192), px(192), px(320), px(320));
    // square() builds both rings the same way, so the inner one is reversed to wind against the
    // outer ring, as holes do in vector tiles.
    std::reverse(hole.begin(), hole.end());
    auto& tile = scene.chart.add(U(0, 0, 0));
    tile.buckets["land"] = fillBucket(land, 0, {{square(px(64), px(64), px(448), px(448)), hole}});
    // This band overlaps the red square only where y runs from 400 to 448 and x from 64 to 448. At
    // row 420, x = 100 therefore has both fills under it, while x = 40 has the blue one alone.
    tile.buckets["haze"] = fillBucket(haze, 0, {{square(px(32), px(400), px(480), px(480))}});

    const PremultipliedImage image = scene.draw({land, haze}, "fill-hole-and-opacity.png");
    EXPECT_EQ(qovtest::pixel(image, 100, 100), (Rgba{255, 0, 0, 255})) << "inside the fill";
    EXPECT_EQ(qovtest::pixel(image, 256, 256), (Rgba{0, 0, 0, 0})) << "inside the hole";
    EXPECT_EQ(qovtest::pixel(image, 20, 20), (Rgba{0, 0, 0, 0})) << "outside";
    // Half-opaque blue adds (0, 0, 127.5, 127.5) and keeps half of the red below, which gives
    // about (128, 0, 128, 255). The tolerance of 2 absorbs the rounding of the halves.
    EXPECT_TRUE(qovtest::near(qovtest::pixel(image, 100, 420), Rgba{128, 0, 128, 255}, 2))
        << qovtest::pixel(image, 100, 420) << " half blue over red";
    // The picture is premultiplied, so half blue over nothing reads 128 in both blue and alpha,
    // not 255 blue with alpha 128.
    EXPECT_TRUE(qovtest::near(qovtest::pixel(image, 40, 420), Rgba{0, 0, 128, 128}, 2))
        << qovtest::pixel(image, 40, 420) << " half blue over nothing";
}

// Antialiasing keeps its default here, unlike in the other plain fills, because the outline is
// what this test looks at.
TEST(FillPixels, AntialiasedOutlineInItsOwnColour) {
    Scene scene;
    const auto area = fill("area", [](style::FillPaintProperties& p) {
        p.FillColor.value = Color::red();
        p.FillOutlineColor.value = Color{0, 1, 0, 1};
    });
    scene.chart.add(U(0, 0, 0)).buckets["area"] = fillBucket(area, 0, {{square(px(64), px(64), px(448), px(448))}});
    const PremultipliedImage image = scene.draw({area}, "fill-outline.png");
    EXPECT_EQ(qovtest::pixel(image, 256, 256), (Rgba{255, 0, 0, 255}));
    // x = 64 is the left edge of the square, and y = 256 is half-way down it, far from the
    // corners.
    const Rgba edge = qovtest::pixel(image, 64, 256);
    // The red fill has no green of its own, so any green comes from the outline. The bound is
    // loose because the line may cover the pixel only partly.
    EXPECT_GT(edge[1], 100) << edge << " the outline is green on the edge";
    EXPECT_EQ(qovtest::pixel(image, 20, 256), (Rgba{0, 0, 0, 0}));
}

namespace {

// An 8 x 8 pattern of four red columns then four blue ones.
Immutable<style::Image::Impl> stripes(const std::string& id) {
    PremultipliedImage pixels({8, 8});
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            // Four bytes per pixel, rows without padding: x = 4 in row 1 starts at byte 4 * (8 +
            // 4) = 48.
            uint8_t* p = pixels.data.get() + 4 * (y * 8 + x);
            p[0] = x < 4 ? 255 : 0;
            p[2] = x < 4 ? 0 : 255;
            p[3] = 255;
        }
    }
    return Immutable<style::Image::Impl>(makeMutable<style::Image::Impl>(id, std::move(pixels), 1.0f));
}

// The gap between the limits leaves out blended pixels: an even mix of red and blue, about (128,
// 0, 128), counts as neither colour.
bool reddish(const Rgba& c) { return c[0] > 200 && c[2] < 60 && c[3] > 200; }
bool bluish(const Rgba& c) { return c[2] > 200 && c[0] < 60 && c[3] > 200; }

} // namespace

TEST(FillPixels, PatternRepeatsItsImageAcrossTheFill) {
    Scene scene;
    ImageManager images;
    images.addImage(stripes("stripes"));
    auto patterned = [](const std::string& id, const std::string& pattern) {
        // The name is captured by value, so the callback does not depend on the lifetime of the
        // lambda's parameter.
        return fill(id, [pattern](style::FillPaintProperties& p) {
            p.FillPattern.value = pattern;
            p.FillAntialias.value = false;
        });
    };
    const auto area = patterned("area", "stripes");
    // No image of this name is added to the manager. The fill gets a square of its own from x =
    // 300, clear of the striped one, so that its absence can be seen.
    const auto missing = patterned("missing", "no-such-image");
    auto& tile = scene.chart.add(U(0, 0, 0));
    tile.buckets["area"] = fillBucket(area, 0, {{square(px(64), px(64), px(256), px(448))}});
    tile.buckets["missing"] = fillBucket(missing, 0, {{square(px(300), px(64), px(448), px(448))}});

    RenderFrame frame{scene.state, {area, missing}};
    // The frame only points at the manager, which must therefore outlive the render call.
    frame.imageManager = &images;
    scene.renderer.render(frame);
    const PremultipliedImage image = scene.view.read();
    scene.view.save(image, "fill-pattern.png");

    // Along a row the stripes repeat every 8 pixels, half red, half blue.
    int red = 0, blue = 0;
    // These 128 columns hold 16 repeats, and x + 8 reaches at most 231, still inside the fill that
    // ends at 256.
    for (uint32_t x = 96; x < 224; ++x) {
        const Rgba c = qovtest::pixel(image, x, 200);
        red += reddish(c);
        blue += bluish(c);
        EXPECT_EQ(c, qovtest::pixel(image, x + 8, 200)) << "x " << x;
    }
    // Sharp stripes would give 64 of each colour. Losing one column of each colour per repeat to
    // blending would still leave 48, above the bound.
    EXPECT_GT(red, 40);
    EXPECT_GT(blue, 40);
    EXPECT_EQ(qovtest::pixel(image, 200, 100), qovtest::pixel(image, 200, 300)) << "columns run down the fill";
    EXPECT_EQ(qovtest::pixel(image, 20, 200), (Rgba{0, 0, 0, 0})) << "outside";
    EXPECT_EQ(qovtest::pixel(image, 380, 200), (Rgba{0, 0, 0, 0})) << "a pattern the images lack draws nothing";

    // Without the images the pattern fill is not drawn at all.
    RenderFrame bare{scene.state, {area}};
    // This frame has no image manager set. The pixel probed lies inside the area the previous
    // frame filled with stripes, so it also shows that the old picture does not linger.
    scene.renderer.render(bare);
    EXPECT_EQ(qovtest::pixel(scene.view.read(), 150, 200), (Rgba{0, 0, 0, 0}));
}

TEST(FillPixels, APatternPackedAfterTheFirstUploadIsSentAgain) {
    Scene scene;
    ImageManager images;
    images.addImage(stripes("stripes"));
    PremultipliedImage green({2, 2});
    // Sets the green and alpha bytes of each of the four pixels: i = 2 writes bytes 9 and 11.
    for (uint32_t i = 0; i < 4; ++i) {
        green.data[4 * i + 1] = 255;
        green.data[4 * i + 3] = 255;
    }
    // Both images are known to the manager before the first frame, so what changes between the
    // frames is only which patterns the layers use.
    images.addImage(Immutable<style::Image::Impl>(makeMutable<style::Image::Impl>("green", std::move(green), 1.0f)));
    auto patterned = [](const std::string& id, const std::string& pattern) {
        return fill(id, [pattern](style::FillPaintProperties& p) {
            p.FillPattern.value = pattern;
            p.FillAntialias.value = false;
        });
    };
    const auto first = patterned("first", "stripes");
    const auto later = patterned("later", "green");
    auto& tile = scene.chart.add(U(0, 0, 0));
    tile.buckets["first"] = fillBucket(first, 0, {{square(px(64), px(64), px(256), px(448))}});
    tile.buckets["later"] = fillBucket(later, 0, {{square(px(300), px(64), px(448), px(448))}});

    // The tile already holds both buckets, but this frame lists only the first layer, so the green
    // pattern is not asked for yet.
    RenderFrame frame{scene.state, {first}};
    frame.imageManager = &images;
    scene.renderer.render(frame);
    // The green image joins the atlas only now, after it went to the GPU.
    RenderFrame both{scene.state, {first, later}};
    both.imageManager = &images;
    scene.renderer.render(both);
    const PremultipliedImage image = scene.view.read();
    scene.view.save(image, "fill-pattern-added-later.png");
    EXPECT_EQ(qovtest::pixel(image, 380, 200), (Rgba{0, 255, 0, 255}));
    // The test does not fix where the stripes begin, so either colour will do. What matters is
    // that the first pattern is still drawn after the atlas has changed.
    EXPECT_TRUE(reddish(qovtest::pixel(image, 97, 200)) || bluish(qovtest::pixel(image, 97, 200)));
}

// The second frame draws from the layers' draw lists: it matches the first,
// drawn through the regular path, pixel for pixel; a changed translate and
// colour take effect in the next frame.
TEST(FillPixels, ListedFramesMatchTheFirstAndFollowPaintChanges) {
    Scene scene;
    const auto moved = fill("moved", [](style::FillPaintProperties& p) {
        p.FillColor.value = Color::red();
        p.FillAntialias.value = false;
        // Moves the square from x 64..192 to 96..224, which leaves x = 70 empty and fills x = 210.
        p.FillTranslate.value = style::Float2{{32, 0}};
    });
    const auto haze = fill("haze", [](style::FillPaintProperties& p) {
        p.FillColor.value = Color::blue();
        p.FillOpacity.value = 0.5f;
        // Antialiasing stays on for this layer, so the comparison of the two frames covers an
        // outline as well as the fills.
        p.FillOutlineColor.value = Color{0, 1, 0, 1};
    });
    auto& tile = scene.chart.add(U(0, 0, 0));
    tile.buckets["moved"] = fillBucket(moved, 0, {{square(px(64), px(64), px(192), px(192))}});
    tile.buckets["haze"] = fillBucket(haze, 0, {{square(px(300), px(300), px(450), px(450))}});

    const PremultipliedImage first = scene.draw({moved, haze}, "fill-listed-first.png");
    const PremultipliedImage second = scene.draw({moved, haze}, "fill-listed-second.png");
    // Must stop the test on a mismatch: the comparison below reads first.bytes() bytes from both
    // pictures.
    ASSERT_EQ(first.size, second.size);
    EXPECT_TRUE(std::equal(first.data.get(), first.data.get() + first.bytes(), second.data.get()));
    EXPECT_EQ(qovtest::pixel(second, 70, 100), (Rgba{0, 0, 0, 0})) << "left of the moved fill";
    EXPECT_EQ(qovtest::pixel(second, 210, 100), (Rgba{255, 0, 0, 255})) << "moved right by 32 pixels";
    EXPECT_TRUE(qovtest::near(qovtest::pixel(second, 380, 380), Rgba{0, 0, 128, 128}, 2))
        << qovtest::pixel(second, 380, 380);

    // The id stays "moved" because the tile's bucket is stored under it; only the paint differs.
    // The square now covers x 64..192 and y 128..256, so (210, 240) would be painted only if the
    // old shift to the right were still applied.
    const auto down = fill("moved", [](style::FillPaintProperties& p) {
        p.FillColor.value = Color{0, 1, 0, 1};
        p.FillAntialias.value = false;
        p.FillTranslate.value = style::Float2{{0, 64}};
    });
    const PremultipliedImage changed = scene.draw({down, haze}, "fill-listed-changed.png");
    EXPECT_EQ(qovtest::pixel(changed, 100, 100), (Rgba{0, 0, 0, 0})) << "moved down by 64 pixels";
    EXPECT_EQ(qovtest::pixel(changed, 100, 240), (Rgba{0, 255, 0, 255})) << "in its new colour";
    EXPECT_EQ(qovtest::pixel(changed, 210, 240), (Rgba{0, 0, 0, 0})) << "no longer moved right";
    tile.buckets.clear();
}
