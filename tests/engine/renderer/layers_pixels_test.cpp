// Background, custom layers and offscreen textures through the renderer on
// Mesa's software renderer, with pixel checks; PNGs in the test output folder.

#include "pixel_scene.hpp"

#include "engine/globals/gl_functions.hpp"
#include "engine/renderer/offscreen_texture.hpp"
#include "engine/renderer/render_custom_layer.hpp"
#include "engine/style/layers/background_layer_impl.hpp"
#include "engine/style/layers/custom_layer_impl.hpp"
#include "engine/symbols/image_manager.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace navgl;
using namespace rendertest;
using qovtest::Rgba;

namespace {

// Draws small scenes, reads the pixels back and compares them with blend results worked out by
// hand. The helpers build one layer each, and the red square fills only the right half of the
// tile, so a picture has a covered and an uncovered side to probe. The custom layer callbacks
// report through two globals, which is why their tests clear the log first and check it after the
// scene has been destroyed. The offscreen tests bind their own target on the view's context and
// show that drawing lands there and not in the view.
template <class Edit>
Immutable<style::Layer::Impl> background(const std::string& id, Edit edit) {
    auto impl = makeMutable<style::BackgroundLayer::Impl>(id);
    edit(impl->paint);
    return Immutable<style::Layer::Impl>(std::move(impl));
}

// The pixel scene, drawing through the view's backend.
struct Scene : PixelScene {
    Scene() { renderer.setBackend(&view.backend()); }
};

// The first call adds tile 0/0/0 and later calls reuse the last tile, so several fills can share
// it. The bucket is stored under the layer's id, so a second call with the same id replaces the
// first bucket. At zoom 0 the tile is 512 pixels wide, which puts the square at x 256 to 512 over
// the full height.
Immutable<style::FillLayer::Impl> redSquare(Scene& scene, const std::string& id, float opacity = 1.0f) {
    const auto impl = fill(id, [opacity](style::FillPaintProperties& p) {
        p.FillColor.value = Color::red();
        p.FillOpacity.value = opacity;
        p.FillAntialias.value = false;
    });
    auto& tile = scene.chart.tiles.empty() ? scene.chart.add(U(0, 0, 0)) : *scene.chart.tiles.back();
    tile.buckets[id] = fillBucket(impl, 0, {{square(px(256), px(0), px(512), px(512))}});
    return impl;
}

} // namespace

TEST(BackgroundPixels, BottomSolidBackgroundBecomesTheClearColour) {
    Scene scene;
    const auto bg = background("bg", [](style::BackgroundPaintProperties& p) {
        p.BackgroundColor.value = Color{1, 0.5f, 0, 1};
        p.BackgroundOpacity.value = 0.5f;
    });
    const PremultipliedImage image = scene.draw({bg}, "background-clear.png");
    const Color clear = scene.renderer.lastClearColor();
    // The clear colour is premultiplied: 1 x 0.5 = 0.5 for red, 0.5 x 0.5 = 0.25 for green, and
    // alpha is the opacity. In bytes that is about 128, 64, 0, 128, the pixel expected below.
    EXPECT_FLOAT_EQ(clear.r, 0.5f);
    EXPECT_FLOAT_EQ(clear.g, 0.25f);
    EXPECT_FLOAT_EQ(clear.b, 0.0f);
    EXPECT_FLOAT_EQ(clear.a, 0.5f);
    EXPECT_TRUE(scene.renderer.drawList().empty()) << "no item for a bottom solid background";
    EXPECT_TRUE(qovtest::near(qovtest::pixel(image, 10, 10), Rgba{128, 64, 0, 128}, 1)) << qovtest::pixel(image, 10, 10);
}

TEST(BackgroundPixels, ABackgroundAboveOtherLayersIsDrawnOverThem) {
    Scene scene;
    const auto land = redSquare(scene, "land");
    const auto haze = background("haze", [](style::BackgroundPaintProperties& p) {
        p.BackgroundColor.value = Color{0, 0, 1, 1};
        p.BackgroundOpacity.value = 0.5f;
    });
    const PremultipliedImage image = scene.draw({land, haze}, "background-above-fill.png");
    ASSERT_EQ(scene.renderer.drawList().size(), 2u);
    // The haze is (0, 0, 0.5, 0.5) premultiplied. Over opaque red it leaves 1 x (1 - 0.5) = 0.5
    // red, adds 0.5 blue, and alpha is 0.5 + 0.5 = 1. At x 100 there is no fill, so the haze
    // stands alone with alpha 128.
    EXPECT_TRUE(qovtest::near(qovtest::pixel(image, 400, 256), Rgba{128, 0, 128, 255}, 2))
        << qovtest::pixel(image, 400, 256) << " half blue over the red fill";
    EXPECT_TRUE(qovtest::near(qovtest::pixel(image, 100, 256), Rgba{0, 0, 128, 128}, 2))
        << qovtest::pixel(image, 100, 256) << " half blue over nothing";
}

TEST(BackgroundPixels, NoOpacityOrAMissingPatternDrawsNothing) {
    struct Case {
        const char* name;
        std::function<void(style::BackgroundPaintProperties&)> edit;
    };
    const Case cases[] = {
        {"background-opacity-0", [](style::BackgroundPaintProperties& p) { p.BackgroundOpacity.value = 0.0f; }},
        {"background-missing-pattern",
         [](style::BackgroundPaintProperties& p) { p.BackgroundPattern.value = std::string("no-such-image"); }},
    };
    for (const Case& c : cases) {
        Scene scene;
        const auto land = redSquare(scene, "land");
        const PremultipliedImage image =
            scene.draw({background("bg", [&](auto& p) {
                            // Green is set before the case's own edit, so a background drawn by
                            // mistake, or a missing pattern falling back to the colour, would show
                            // at x 100.
                            p.BackgroundColor.value = Color{0, 1, 0, 1};
                            c.edit(p);
                        }),
                        land},
                       std::string(c.name) + ".png");
        EXPECT_EQ(qovtest::pixel(image, 100, 256), (Rgba{0, 0, 0, 0})) << c.name;
        EXPECT_EQ(qovtest::pixel(image, 400, 256), (Rgba{255, 0, 0, 255})) << c.name;
    }
}

TEST(BackgroundPixels, APatternFromTheImagesCoversTheView) {
    // A 4 x 4 image: the top two rows yellow, the bottom two cyan.
    PremultipliedImage pixels({4, 4});
    // Pixels run row by row, four to a row, so indices 0 to 7 are the top two rows. Alpha is 255
    // throughout, so the premultiplied values equal the plain ones.
    for (uint32_t i = 0; i < 16; ++i) {
        uint8_t* p = pixels.data.get() + 4 * i;
        p[0] = i < 8 ? 255 : 0;
        p[1] = 255;
        p[2] = i < 8 ? 0 : 255;
        p[3] = 255;
    }
    // Declared before the scene and so destroyed after it; the frame holds only a pointer to it.
    ImageManager images;
    images.addImage(Immutable<style::Image::Impl>(makeMutable<style::Image::Impl>("bands", std::move(pixels), 1.0f)));
    Scene scene;
    const auto bg = background("bg", [](auto& p) { p.BackgroundPattern.value = std::string("bands"); });
    RenderFrame frame{scene.state, {bg}};
    frame.imageManager = &images;
    scene.renderer.render(frame);
    const PremultipliedImage image = scene.view.read();
    scene.view.save(image, "background-pattern.png");
    int yellow = 0, cyan = 0;
    // 64 rows are 16 repeats of the image, ideally 32 yellow and 32 cyan. The bounds of 20 leave
    // room for blended rows at the band edges, which count as neither.
    for (uint32_t y = 100; y < 164; ++y) {
        const Rgba c = qovtest::pixel(image, 300, y);
        yellow += c[0] > 200 && c[1] > 200 && c[2] < 60;
        cyan += c[0] < 60 && c[1] > 200 && c[2] > 200;
        EXPECT_EQ(c, qovtest::pixel(image, 300, y + 4)) << "the bands repeat every 4 pixels, y " << y;
    }
    EXPECT_GT(yellow, 20);
    EXPECT_GT(cyan, 20);
    // The image changes only from row to row, so two pixels far apart on one row must be equal.
    EXPECT_EQ(qovtest::pixel(image, 10, 130), qovtest::pixel(image, 500, 130)) << "rows are alike across the view";
}

namespace {

// Global because the callbacks are plain functions and get a null context here. It keeps its
// entries between tests, so each user clears it first.
std::vector<std::string> customLog;
style::CustomLayerRenderParameters lastParameters{};

void customInit(void*) { customLog.push_back("init"); }
void customDeinit(void*) { customLog.push_back("deinit"); }
void customLost(void*) { customLog.push_back("lost"); }
// Paints the left half magenta with its own state, then leaves another
// framebuffer and viewport bound.
void customRender(void*, const style::CustomLayerRenderParameters& p) {
    customLog.push_back("render");
    lastParameters = p;
    // glClear ignores the viewport but obeys the scissor box, so the scissor is what keeps the
    // magenta to the left half.
    gl::glEnable(GL_SCISSOR_TEST);
    gl::glScissor(0, 0, GLsizei(p.width / 2), GLsizei(p.height));
    gl::glClearColor(1, 0, 1, 1);
    gl::glClear(GL_COLOR_BUFFER_BIT);
    gl::glDisable(GL_SCISSOR_TEST);
    // If the engine went on with these values, a layer above would draw into framebuffer 0,
    // squeezed into one pixel.
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl::glViewport(0, 0, 1, 1);
}

// Without withLost the layer has a null lost callback, which the engine must then skip.
Immutable<style::Layer::Impl> custom(const std::string& id, bool withLost = true) {
    return Immutable<style::Layer::Impl>(makeMutable<style::CustomLayer::Impl>(
        id, customInit, customRender, withLost ? customLost : nullptr, customDeinit, nullptr));
}

} // namespace

TEST(CustomLayerPixels, CallbacksInOrderAndTheEngineDrawsOnAfterwards) {
    customLog.clear();
    {
        // The inner block destroys the scene, and with it the renderer, before the deinit checks.
        Scene scene;
        // The custom layer at the bottom, a translucent fill over the right half above it.
        const auto above = redSquare(scene, "above", 0.5f);
        const auto layer = custom("gl");
        PremultipliedImage image;
        // The same layer goes into three frames, so init must come once and render three times.
        for (int frame = 0; frame < 3; ++frame) image = scene.draw({layer, above}, "custom-layer.png");
        EXPECT_EQ(customLog, (std::vector<std::string>{"init", "render", "render", "render"}));
        EXPECT_EQ(qovtest::pixel(image, 100, 256), (Rgba{255, 0, 255, 255})) << "the callback's own drawing";
        // The callback's clear stopped at x 256, so the fill lies over an empty pixel: red at half
        // opacity is 128, 0, 0, 128 premultiplied.
        EXPECT_TRUE(qovtest::near(qovtest::pixel(image, 400, 256), Rgba{128, 0, 0, 128}, 2))
            << qovtest::pixel(image, 400, 256) << " the fill above still reaches the view's framebuffer";
        EXPECT_DOUBLE_EQ(lastParameters.width, 512);
        EXPECT_DOUBLE_EQ(lastParameters.zoom, 0);
    }
    EXPECT_EQ(customLog.back(), "deinit");
    EXPECT_EQ(std::count(customLog.begin(), customLog.end(), "deinit"), 1);
}

TEST(CustomLayerPixels, DestructionWithoutFramesAndAfterALostContext) {
    struct Case {
        const char* what;
        bool render;
        bool lost;
        bool withLostCallback;
        std::vector<std::string> expected;
    };
    // Deinit is expected only after an init and with the context still there. After a loss the
    // lost callback takes its place, and if that is null nothing more is called.
    const Case cases[] = {
        {"never rendered", false, false, true, {}},
        {"context lost", true, true, true, {"init", "render", "lost"}},
        {"context lost, no lost callback", true, true, false, {"init", "render"}},
        {"context kept", true, false, true, {"init", "render", "deinit"}},
    };
    for (const Case& c : cases) {
        customLog.clear();
        {
            Scene scene;
            const auto layer = custom("gl", c.withLostCallback);
            if (c.render) {
                scene.draw({layer}, "custom-layer-lifecycle.png");
            } else {
                // The layer exists but is in no frame, so not even init may run.
                scene.renderer.render(RenderFrame{scene.state, {}}); // no layers yet
            }
            if (c.lost) scene.renderer.markContextLost();
        }
        // Checked outside the block, so that the calls made while the scene is destroyed are in
        // the log.
        EXPECT_EQ(customLog, c.expected) << c.what;
    }
}

TEST(CustomLayer, RenderParametersFromTheCamera) {
    struct Case {
        double bearing;
        double lon;
        double expectedBearing;
    };
    // Longitude 200 lies past the antimeridian and must come through as the camera has it; bearing
    // -45 must stay negative and not turn into 315.
    const Case cases[] = {{90, 10, 90}, {0, 200, 0}, {-45, -30, -45}};
    for (const Case& c : cases) {
        const TransformState state = test::cameraAt({300, 200}, 12.5, c.lon, 3.25, c.bearing, 30);
        const auto p = RenderCustomLayer::renderParameters(state);
        EXPECT_DOUBLE_EQ(p.width, 300);
        EXPECT_DOUBLE_EQ(p.height, 200);
        EXPECT_NEAR(p.latitude, 12.5, 1e-9);
        EXPECT_NEAR(p.longitude, state.getLatLng().longitude(), 1e-9) << "not wrapped";
        EXPECT_NEAR(p.zoom, 3.25, 1e-9);
        EXPECT_NEAR(p.bearing, c.expectedBearing, 1e-4);
        // The camera takes pitch in degrees, but the parameters give it in radians, about 0.524
        // for 30 degrees. Bearing stays in degrees.
        EXPECT_NEAR(p.pitch, 30 * M_PI / 180, 1e-6);
    }
}

TEST(OffscreenTexturePixels, RendersIntoItsOwnTargetAndReadsBack) {
    Scene scene;
    OffscreenTexture offscreen(scene.view.context(), {128, 64});
    offscreen.bind();
    // Kept to show after the later bind that the texture is still the same object.
    const uint32_t textureID = offscreen.getTexture().texture.get();
    EXPECT_EQ(scene.view.context().viewport.getCurrentValue().size, (Size{128, 64}));
    EXPECT_FALSE(scene.view.context().scissorTest.getCurrentValue());

    // A frame drawn with the offscreen texture bound: the fill's right half.
    const auto land = redSquare(scene, "land");
    // Zoom -2 scales the 512 pixel tile by a quarter, to 128. The red half then covers x 64 to
    // 128, so x 100 is red and x 20 stays empty.
    const TransformState small = test::cameraAt({128, 64}, 0, 0, -2); // the whole tile is 128 px wide
    scene.renderer.render(RenderFrame{small, {land}});
    const PremultipliedImage image = offscreen.readStillImage();
    scene.view.save(image, "offscreen-round-trip.png");
    ASSERT_EQ(image.size, (Size{128, 64}));
    EXPECT_EQ(qovtest::pixel(image, 100, 32), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(qovtest::pixel(image, 20, 32), (Rgba{0, 0, 0, 0}));

    offscreen.bind();
    EXPECT_EQ(offscreen.getTexture().texture.get(), textureID) << "later binds make nothing new";

    // The offscreen framebuffer is still bound, so the view has to be bound before it is read. The
    // probe is the spot that is red in the offscreen image.
    scene.view.bind();
    EXPECT_EQ(qovtest::pixel(scene.view.read(), 100, 32), (Rgba{0, 0, 0, 0})) << "the view was not drawn into";
}

TEST(OffscreenTexturePixels, ADepthRenderbufferOfAnotherSizeFails) {
    Scene scene;
    auto depth = scene.view.context().createRenderbuffer<gl::RenderbufferType::DepthComponent>({32, 32});
    // The constructor accepts the wrong size; the mismatch only shows when bind puts the
    // framebuffer together.
    OffscreenTexture offscreen(scene.view.context(), {64, 64}, depth);
    try {
        offscreen.bind();
        // FAIL records the failure and returns from the test without throwing, so the catch below
        // does not swallow it.
        FAIL() << "bound";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Renderbuffer size mismatch");
    }
    // The failed bind must leave the depth buffer usable: two targets of its own 32 x 32 size can
    // share it.
    OffscreenTexture a(scene.view.context(), {32, 32}, depth);
    OffscreenTexture b(scene.view.context(), {32, 32}, depth);
    a.bind();
    b.bind();
    EXPECT_NE(a.getTexture().texture.get(), b.getTexture().texture.get()) << "one depth buffer, two colour textures";
}
