// Paint values of background, raster and symbol layers on their way to new
// values: a change made with the style's 300 ms transition shows blended
// values half-way through and the new ones afterwards. Time is driven by
// the frames' own time points. Pictures in the test output folder.

#include "renderer_support.hpp"

#include "engine/camera/unit_bezier.hpp"
#include "engine/renderer/raster_bucket.hpp"
#include "engine/renderer/renderer.hpp"
#include "engine/style/layers/background_layer_impl.hpp"
#include "engine/style/layers/raster_layer_impl.hpp"
#include "engine/symbols/sprite_parser.hpp"
#include "engine/symbols/symbol_layout.hpp"
#include "tests/engine/symbols/symbol_layout_fixtures.hpp"
#include "tests/support/headless_view.hpp"

#include <gtest/gtest.h>

#include <chrono>

using namespace navgl;
using namespace rendertest;
using qovtest::Rgba;

namespace {

// A 16 x 16 icon, opaque green.
ImageMap greenIcon() {
    // Four bytes a pixel in RGBA order. With alpha at 255 the premultiplied colour equals the
    // plain one, so the icon reads back as pure green.
    PremultipliedImage sheet({16, 16});
    for (uint32_t i = 0; i < 16 * 16; ++i) {
        uint8_t* p = sheet.data.get() + i * 4;
        p[0] = 0;
        p[1] = 255;
        p[2] = 0;
        p[3] = 255;
    }
    ImageMap images;
    // The single entry covers the whole sheet at pixel ratio 1. Its id "mark" has to match the
    // IconImage set in the symbol layers, since the map is keyed by that id.
    for (auto& image : parseSpriteIndex(sheet, R"({"mark":{"x":0,"y":0,"width":16,"height":16,"pixelRatio":1}})")) {
        images.emplace(image->getID(), image->baseImpl);
    }
    return images;
}

struct Paint {
    Color background;
    float rasterOpacity;
    float iconOpacity;
};

// Screen pixels to tile units: the 512 pixel view shows a tile of 8192 units, so a pixel is 16
// units and px(384) is 6144.
int16_t px(int pixel) { return int16_t(pixel * 16); }

// Background at the bottom, a white raster over the view's top left
// quarter, an icon at (384, 384): a 512 x 512 view of tile 0/0/0.
struct Scene {
    Scene() : view(512, 512), renderer(view.context(), 1.0f) {
        renderer.addSource(imagery.source);
        renderer.addSource(marks.source);
        PremultipliedImage white({4, 4});
        for (uint32_t i = 0; i < 4 * 4 * 4; ++i) white.data[i] = 255;
        auto raster = std::make_unique<RasterBucket>(std::move(white));
        // The mask keeps the raster to child 1/0/0, the pixels below 256 in x and y. So (128, 128)
        // is covered, while (384, 128) shows bare background.
        raster->setMask({CanonicalTileID(1, 0, 0)});
        // Buckets are filed under the id of the layer that draws them, so "sat" here and "marks"
        // below must agree with the ids in layers().
        imagery.add(U(0, 0, 0)).buckets["sat"] = std::move(raster);

        auto impl = makeMutable<style::SymbolLayer::Impl>("marks", "marks");
        impl->sourceLayer = "marks";
        impl->layout.IconImage = std::string("mark");
        const Immutable<style::SymbolLayer::Impl> layer(std::move(impl));
        ImageDependencies imageDeps;
        GlyphDependencies glyphDeps;
        SymbolLayout layout({OverscaledTileID(0, 0, 0), false, 1.0f}, {SymbolLayerMember{layer, {}, {}}},
                            std::make_unique<testfix::StubLayer>(
                                std::vector<testfix::StubFeatureData>{testfix::point(px(384), px(384), "")}),
                            imageDeps, glyphDeps);
        marks.add(U(0, 0, 0)).buckets["marks"] =
            testfix::placeWithAtlases(layout, {}, greenIcon(), state.getCameraToCenterDistance());
    }

    // Builds new layer objects on each call, bottom layer first. Frames that should see one and
    // the same style therefore have to share the returned vector, as the frames after the change
    // do.
    std::vector<Immutable<style::Layer::Impl>> layers(const Paint& paint) const {
        auto bg = makeMutable<style::BackgroundLayer::Impl>("bg");
        bg->paint.BackgroundColor.value = paint.background;
        auto sat = makeMutable<style::RasterLayer::Impl>("sat", "imagery");
        sat->paint.RasterOpacity.value = paint.rasterOpacity;
        // Without a fade of its own, the raster's opacity depends on RasterOpacity and its
        // transition alone.
        sat->paint.RasterFadeDuration.value = 0.0f;
        auto icons = makeMutable<style::SymbolLayer::Impl>("marks", "marks");
        icons->sourceLayer = "marks";
        icons->layout.IconImage = std::string("mark");
        icons->paint.IconOpacity.value = paint.iconOpacity;
        return {Immutable<style::Layer::Impl>(std::move(bg)), Immutable<style::Layer::Impl>(std::move(sat)),
                Immutable<style::Layer::Impl>(std::move(icons))};
    }

    PremultipliedImage draw(const std::vector<Immutable<style::Layer::Impl>>& drawn, TimePoint at,
                            const std::string& png) {
        RenderFrame frame{state, drawn};
        // The caller's time point stands in for a clock, so the test can jump to any moment of the
        // 300 ms transition without waiting.
        frame.timePoint = at;
        frame.transitionOptions = style::TransitionOptions(std::chrono::milliseconds(300));
        renderer.render(frame);
        PremultipliedImage image = view.read();
        view.save(image, png);
        return image;
    }

    // The renderer is built from view.context(), so view must stay declared before it: members are
    // constructed in this order and destroyed in reverse.
    qovtest::HeadlessView view;
    TileSet imagery{"imagery"};
    TileSet marks{"marks"};
    Renderer renderer;
    TransformState state = test::cameraAt({512, 512}, 0, 0, 0);
};

// Linear blend per channel, rounded: t = 0 gives a and t = 1 gives b. With b opaque, this is also
// what drawing b over a at opacity t gives.
Rgba mix(const Rgba& a, const Rgba& b, double t) {
    Rgba out{};
    for (std::size_t i = 0; i < 4; ++i) out[i] = int(std::lround(a[i] + (b[i] - a[i]) * t));
    return out;
}

} // namespace

TEST(TransitionPixels, BackgroundRasterAndSymbolValuesBlendHalfWay) {
    Scene scene;
    const Paint before{Color(1, 0, 0, 1), 1.0f, 1.0f};
    const Paint after{Color(0, 0, 1, 1), 0.0f, 0.0f};
    const TimePoint start = TimePoint(std::chrono::seconds(100));
    // Let the first frames settle (labels fade in), then change the style.
    scene.draw(scene.layers(before), start, "transition-settling.png");
    const PremultipliedImage first = scene.draw(scene.layers(before), start + std::chrono::seconds(1),
                                                "transition-before.png");
    const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255}, green{0, 255, 0, 255};
    EXPECT_EQ(qovtest::pixel(first, 384, 128), red);
    EXPECT_EQ(qovtest::pixel(first, 128, 128), white);
    EXPECT_EQ(qovtest::pixel(first, 384, 384), green);

    const TimePoint changed = start + std::chrono::seconds(2);
    const auto changedLayers = scene.layers(after);
    // This frame lets the renderer meet the new values at the time "changed". Left out, the
    // half-way frame would be the first to see them and the blend would only begin there.
    scene.draw(changedLayers, changed, "transition-start.png");
    const PremultipliedImage half =
        scene.draw(changedLayers, changed + std::chrono::milliseconds(150), "transition-half-way.png");
    // 150 of 300 ms is progress 0.5, but the values follow the default easing curve, so e is the
    // curve's value there and need not be 0.5.
    const double e = util::DEFAULT_TRANSITION_EASE.solve(0.5, 0.001);
    const Rgba background = mix(red, blue, e);
    struct Case {
        const char* what;
        uint32_t x, y;
        Rgba expected;
    };
    // Opacities run from 1 to 0 and so stand at 1 - e. What lies beneath has changed too, so white
    // and green are mixed over the half-way background, not over red or blue.
    const Case halfWay[] = {
        {"background", 384, 128, background},
        {"raster over the background", 128, 128, mix(background, white, 1 - e)},
        {"icon over the background", 384, 384, mix(background, green, 1 - e)},
    };
    for (const Case& c : halfWay) {
        // The margin of 6 per channel absorbs rounding in the eased values and in 8-bit blending;
        // the settled frames before and after are compared exactly.
        EXPECT_TRUE(qovtest::near(qovtest::pixel(half, c.x, c.y), c.expected, 6))
            << c.what << ": " << qovtest::pixel(half, c.x, c.y) << " expected " << c.expected;
    }

    // 400 ms is past the end of the 300 ms transition, so the new values must hold without any
    // remainder of the old.
    const PremultipliedImage done =
        scene.draw(changedLayers, changed + std::chrono::milliseconds(400), "transition-after.png");
    for (const Case& c : {Case{"background", 384, 128, blue}, Case{"raster gone", 128, 128, blue},
                          Case{"icon gone", 384, 384, blue}}) {
        EXPECT_EQ(qovtest::pixel(done, c.x, c.y), c.expected) << c.what;
    }
}
