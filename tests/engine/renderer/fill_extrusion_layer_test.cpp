// The fill-extrusion layer on the recording fake GL: its passes, the 3D
// pass with its shared depth buffer and per-layer offscreen textures, and
// the uniform values of the extrusion programs.

#include "extrusion_support.hpp"

#include "engine/camera/transform_state.hpp"
#include "engine/renderer/fill_extrusion_program.hpp"
#include "engine/renderer/renderer.hpp"
#include "tests/engine/gl/fake_context_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace navgl;
using namespace rendertest;

namespace {

// Tests without the fixture evaluate a layer or compute uniform values and compare the results
// directly. The fixture's tests go through a whole Renderer instead: box() builds a layer
// description and stores its bucket in the tile under the same id, frame() renders a list of
// descriptions, and named() picks calls out of the fake GL's record. A box has to be built before
// the frame that draws it. The renderer lives through all frames of a test, and with it the render
// layers and their textures, so a later frame can show what an earlier one left behind.
class ExtrusionFrameTest : public qovtest::FakeContextTest {
protected:
    void SetUp() override {
        FakeContextTest::SetUp();
        context->viewport = {0, 0, {256, 256}};
        renderer = std::make_unique<Renderer>(*context, 1.0f);
        renderer->addSource(chart.source);
        // At zoom 2 the world is 4 x 4 tiles, so tile 1/1 ends at the world's centre, where the
        // camera looks, and is therefore on screen.
        tile = &chart.add(U(2, 1, 1));
    }
    void TearDown() override {
        // The base TearDown comes last: the renderer and the buckets hold GL objects and must be
        // gone while the context still exists.
        renderer.reset();
        tile->buckets.clear(); // their GL buffers go back to the context
        FakeContextTest::TearDown();
    }
    // Builds a layer 50 high and puts its bucket into the tile. A second call with the same id
    // replaces the bucket. An opacity of 0 still gets a bucket, so a missing draw comes from the
    // layer's passes and not from missing data.
    Immutable<style::FillExtrusionLayer::Impl> box(const std::string& id, float opacity = 1.0f) {
        auto impl = extrusion(id, [&](style::FillExtrusionPaintProperties& p) {
            p.FillExtrusionOpacity.value = opacity;
            p.FillExtrusionHeight.value = 50.0f;
        });
        tile->buckets[id] = extrusionBucket(impl, 2, {{square(1000, 1000, 3000, 3000)}});
        return impl;
    }
    // Starts a fresh record before rendering, so that named() afterwards finds the calls of this
    // frame alone. The last layer of the list is the topmost.
    void frame(const std::vector<Immutable<style::Layer::Impl>>& layers) {
        calls();
        renderer->render(RenderFrame{state, layers});
    }
    std::vector<std::string> named(const std::string& prefix) { return qovtest::fakeGl().callsNamed(prefix); }

    TransformState state = test::cameraAt({256, 256}, 0, 0, 2);
    TileSet chart{"chart"};
    // Points into chart; set in SetUp.
    BucketTile* tile = nullptr;
    std::unique_ptr<Renderer> renderer;
};

// The fake prints the clear mask in decimal, as a sum of GL bits: 16384 for colour, 256 for depth,
// 1024 for stencil. So 16640 = 16384 + 256, and 17664 = 16640 + 1024.
const char* const clearColorDepth = "glClear(16640)"; // colour and depth
const char* const clearColor = "glClear(16384)";
const char* const clearAll = "glClear(17664)"; // colour, depth and stencil

} // namespace

TEST(FillExtrusionLayer, PassesFollowTheOpacity) {
    struct Case {
        float opacity;
        RenderPass passes;
    };
    // Full and half opacity take the same passes, as there is no opaque pass for extrusions. NaN
    // counts as invisible, like 0.
    const Case cases[] = {
        {1.0f, RenderPass::Translucent | RenderPass::Pass3D},
        {0.5f, RenderPass::Translucent | RenderPass::Pass3D},
        {0.0f, RenderPass::None},
        {std::numeric_limits<float>::quiet_NaN(), RenderPass::None},
    };
    for (const Case& c : cases) {
        RenderFillExtrusionLayer layer(
            extrusion("x", [&](style::FillExtrusionPaintProperties& p) { p.FillExtrusionOpacity.value = c.opacity; }));
        layer.evaluate(PropertyEvaluationParameters{});
        EXPECT_EQ(uint8_t(layer.passes), uint8_t(c.passes)) << c.opacity;
    }
}

// Runs one layer through a change of its description: settled before it, halfway through, and at
// the very end.
TEST(FillExtrusionLayer, PaintValuesTransition) {
    using namespace std::chrono_literals;
    const TimePoint t0 = TimePoint() + 10s;
    RenderFillExtrusionLayer layer(extrusion("x", [](style::FillExtrusionPaintProperties& p) {
        p.FillExtrusionColor.value = Color{1, 0, 0, 1};
        p.FillExtrusionHeight.value = 10.0f;
    }));
    PropertyEvaluationParameters now;
    now.now = t0 - 1s;
    // Evaluating once before the change gives the layer settled values, from which the transition
    // then starts.
    layer.evaluate(now);
    EXPECT_FALSE(layer.hasTransition());

    const style::TransitionOptions options{300ms};
    layer.setImpl(extrusion("x", [&](style::FillExtrusionPaintProperties& p) {
        p.FillExtrusionOpacity = {0.0f, options};
        p.FillExtrusionColor = {Color{0, 0, 1, 1}, options};
        p.FillExtrusionTranslateAnchor = {style::TranslateAnchorType::Viewport, options};
        p.FillExtrusionHeight = {style::DataDrivenPropertyValue<float>(
                                     style::SourceFunction<float>("h", style::IdentityStops<float>())),
                                 options};
    }));
    // setImpl alone starts no clock; the 300 ms count from the time given here.
    layer.transition(TransitionParameters{t0, {}});

    // Half the time is not half the way. s is the root of s^3 + 3 s^2 = 2, the point where a cubic
    // Bezier curve with control points (0, 0) and (0.25, 1) reaches x = 0.5. With s = 0.732 the
    // curve's height is e = 0.823, so the opacity has fallen from 1 to about 0.177.
    const double s = std::sqrt(3.0) - 1.0; // the eased half: (3 - 2s) s^2
    const float e = float((3.0 - 2.0 * s) * s * s);
    now.now = t0 + 150ms;
    layer.evaluate(now);
    EXPECT_NEAR(layer.evaluated.opacity, 1.0f - e, 0.002f);
    const Color c = std::get<Color>(layer.evaluated.color);
    EXPECT_NEAR(c.r, 1.0f - e, 0.002f);
    EXPECT_NEAR(c.b, e, 0.002f);
    // An enum has no values in between, so it changes in one step at the end of the transition.
    EXPECT_EQ(layer.evaluated.translateAnchor, style::TranslateAnchorType::Map) << "the old anchor holds";
    EXPECT_FALSE(isConstant(layer.evaluated.height)) << "a feature function takes effect at once";
    EXPECT_TRUE(layer.hasTransition());
    // The passes follow the opacity of the moment, still above 0, and not the target.
    EXPECT_EQ(uint8_t(layer.passes), uint8_t(RenderPass::Translucent | RenderPass::Pass3D));

    // The end belongs to the finished state: at exactly 300 ms the target values hold without
    // rounding, and the layer drops out of its passes.
    now.now = t0 + 300ms;
    layer.evaluate(now);
    EXPECT_EQ(layer.evaluated.opacity, 0.0f);
    EXPECT_EQ(layer.evaluated.translateAnchor, style::TranslateAnchorType::Viewport);
    EXPECT_FALSE(layer.hasTransition());
    EXPECT_EQ(uint8_t(layer.passes), uint8_t(RenderPass::None));
}

TEST(FillExtrusionLayer, AQueryHitsTheFootprintMovedByTheTranslate) {
    struct BoxFeature : ValuesFeature {
        GeometryCollection getGeometries() const override { return {square(100, 100, 200, 200)}; }
    } feature;
    // Of the two points, only probe lies in the unmoved footprint. Moved 100 east, the footprint
    // spans x from 200 to 300, so it takes in beside and loses probe.
    const GeometryCoordinates probe = {{150, 150}};
    const GeometryCoordinates beside = {{250, 150}};
    struct Case {
        const char* name;
        style::Float2 translate;
        style::TranslateAnchorType anchor;
        float bearing;
        const GeometryCoordinates& query;
        bool hit;
    };
    // One pixel is one tile unit here; the footprint spans 100 to 200.
    const Case cases[] = {
        {"inside, whatever the height", {{0, 0}}, style::TranslateAnchorType::Map, 0, probe, true},
        {"outside", {{0, 0}}, style::TranslateAnchorType::Map, 0, beside, false},
        {"moved east onto the query", {{100, 0}}, style::TranslateAnchorType::Map, 0, beside, true},
        {"moved east off the query", {{100, 0}}, style::TranslateAnchorType::Map, 0, probe, false},
        {"map anchor ignores the bearing", {{100, 0}}, style::TranslateAnchorType::Map, float(M_PI / 2), beside, true},
        {"viewport anchor turns with the bearing", {{100, 0}}, style::TranslateAnchorType::Viewport, float(M_PI / 2),
         beside, false},
        {"viewport anchor unturned", {{100, 0}}, style::TranslateAnchorType::Viewport, 0, beside, true},
    };
    for (const Case& c : cases) {
        RenderFillExtrusionLayer layer(extrusion("x", [&](style::FillExtrusionPaintProperties& p) {
            p.FillExtrusionTranslate.value = c.translate;
            p.FillExtrusionTranslateAnchor.value = c.anchor;
            p.FillExtrusionHeight.value = 500.0f;
        }));
        layer.evaluate(PropertyEvaluationParameters{});
        // The bearing is in radians here. A quarter turn makes the viewport-anchored translate run
        // along y, so the footprint keeps its x from 100 to 200 and misses beside at 250.
        EXPECT_EQ(layer.queryIntersectsFeature(c.query, feature, 14, c.bearing, 1.0f), c.hit) << c.name;
    }
}

TEST(FillExtrusionLayer, TheFactoryMakesOneForAFillExtrusionLayer) {
    auto layer = RenderLayer::create(extrusion("x", [](style::FillExtrusionPaintProperties&) {}));
    ASSERT_NE(layer, nullptr);
    EXPECT_NE(dynamic_cast<RenderFillExtrusionLayer*>(layer.get()), nullptr);
}

TEST_F(ExtrusionFrameTest, TheFirstLayerClearsTheSharedDepthAndEachDrawsItsOwnTexture) {
    const auto lower = box("lower");
    const auto upper = box("upper");
    frame({lower, upper});
    // The 3D pass runs top layer first, before the window's clear.
    EXPECT_EQ(named("glClear("), (std::vector<std::string>{clearColorDepth, clearColor, clearAll}));
    EXPECT_EQ(named("glRenderbufferStorage(").size(), 1u) << "one depth buffer for both layers";
    EXPECT_EQ(named("glFramebufferTexture2D(").size(), 2u) << "a texture of its own for each layer";
    auto* a = dynamic_cast<RenderFillExtrusionLayer*>(renderer->getRenderLayer("lower"));
    auto* b = dynamic_cast<RenderFillExtrusionLayer*>(renderer->getRenderLayer("upper"));
    ASSERT_TRUE(a && b && a->renderTexture && b->renderTexture);
    EXPECT_NE(a->renderTexture->getTexture().texture.get(), b->renderTexture->getTexture().texture.get());
}

TEST_F(ExtrusionFrameTest, TexturesAreKeptUntilTheFramebufferSizeChanges) {
    const auto layer = box("box");
    frame({layer});
    EXPECT_EQ(named("glFramebufferTexture2D(").size(), 1u);
    frame({layer});
    // The record was restarted by the second frame(), so an empty list means that nothing was
    // attached again.
    EXPECT_TRUE(named("glFramebufferTexture2D(").empty()) << "the same size reuses the texture";
    EXPECT_TRUE(named("glRenderbufferStorage(").empty());
    EXPECT_EQ(named("glClear("), (std::vector<std::string>{clearColorDepth, clearAll})) << "depth cleared each frame";

    // The viewport gives the size of the offscreen targets. Both the texture and the depth buffer
    // have to be made anew, as they are attached to one framebuffer.
    context->viewport = {0, 0, {300, 200}};
    frame({layer});
    EXPECT_EQ(named("glFramebufferTexture2D(").size(), 1u);
    EXPECT_EQ(named("glRenderbufferStorage("), (std::vector<std::string>{"glRenderbufferStorage(0x8D41, 0x81A5, 300, 200)"}));
    auto* drawn = dynamic_cast<RenderFillExtrusionLayer*>(renderer->getRenderLayer("box"));
    ASSERT_TRUE(drawn && drawn->renderTexture);
    EXPECT_EQ(drawn->renderTexture->getSize(), (Size{300, 200}));
    // The window's framebuffer and viewport are in force again for the other passes.
    EXPECT_EQ(context->bindFramebuffer.getCurrentValue(), 0u);
    EXPECT_EQ(context->viewport.getCurrentValue().size, (Size{300, 200}));
}

// With opacity 0 not even the shared depth buffer is allocated; the window's clear is the only one
// left.
TEST_F(ExtrusionFrameTest, AnInvisibleLayerTakesNoThreeDimensionalPass) {
    frame({box("hidden", 0.0f)});
    EXPECT_TRUE(named("glRenderbufferStorage(").empty());
    EXPECT_EQ(named("glClear("), (std::vector<std::string>{clearAll}));
}

TEST_F(ExtrusionFrameTest, ALightTransitionAsksForMoreFrames) {
    using namespace std::chrono_literals;
    struct Repaints : RendererObserver {
        void onDidFinishRenderingFrame(bool, bool needsRepaint) override { asked.push_back(needsRepaint); }
        std::vector<bool> asked;
    } observer;
    // The observer is a local of this test while the renderer lives until TearDown, so the pointer
    // is taken back at the end.
    renderer->setObserver(&observer);
    const auto layer = box("box");
    auto light = makeMutable<style::Light::Impl>();
    light->Intensity = {1.0f, style::TransitionOptions{300ms}};
    const Immutable<style::Light::Impl> lit(std::move(light));
    const TimePoint t0 = TimePoint() + 10s;
    for (Duration at : {Duration(0ms), Duration(150ms), Duration(300ms), Duration(400ms)}) {
        RenderFrame f{state, {layer}};
        f.timePoint = t0 + at;
        f.light = lit; // the same description: one transition only
        renderer->render(f);
    }
    // The frames at 0 and 150 ms lie inside the transition and ask for another. The one at 300 ms
    // already shows the final light, so the repaints stop there.
    EXPECT_EQ(observer.asked, (std::vector<bool>{true, true, false, false}));
    renderer->setObserver(nullptr);
}

TEST(FillExtrusionUniforms, TheLightTermsFollowTheLight) {
    EvaluatedLight light;
    light.color = Color{0.2f, 0.4f, 0.6f, 0.5f};
    light.intensity = 0.75f;
    // A polar angle of 90 degrees lays the light in the horizontal plane, where a turn changes x
    // and y. A light straight overhead would look the same at every bearing.
    light.position = style::Position(std::array<float, 3>{{1.0f, 0.0f, 90.0f}});
    const mat4 matrix{};
    struct Case {
        style::LightAnchorType anchor;
        double bearing;
        bool turned;
    };
    const Case cases[] = {
        {style::LightAnchorType::Map, 0, false},
        {style::LightAnchorType::Map, 90, false},
        {style::LightAnchorType::Viewport, 0, false},
        {style::LightAnchorType::Viewport, 90, true},
    };
    for (const Case& c : cases) {
        light.anchor = c.anchor;
        const auto values = FillExtrusionUniforms::values(matrix, test::cameraAt({256, 256}, 0, 0, 2, c.bearing), light);
        ASSERT_EQ(values.size(), 4u);
        EXPECT_EQ(std::get<gl::Float3>(values[1]), (gl::Float3{0.2f, 0.4f, 0.6f})) << "alpha dropped";
        const gl::Float3 pos = std::get<gl::Float3>(values[2]);
        // The tolerance keeps float rounding from counting as a turn.
        const bool turned = std::fabs(pos[0] - light.position.x) > 1e-3f || std::fabs(pos[1] - light.position.y) > 1e-3f;
        EXPECT_EQ(turned, c.turned) << c.bearing;
        EXPECT_EQ(std::get<float>(values[3]), 0.75f);
    }
}

// The origin is split into two halves so that each stays small enough for a float: pixel = upper x
// 65536 + lower, with lower never negative in these cases. 81920 gives 1 and 16384; -2560 gives -1
// and 62976, because the division rounds down.
TEST(FillExtrusionUniforms, PatternPixelOriginAtTheTilesZoom) {
    struct Case {
        UnwrappedTileID tile;
        gl::Float2 upper, lower;
    };
    // Zoom 3 camera over zoom 3 tiles: 512 pixels a tile.
    const Case cases[] = {
        {U(3, 3, 5), {0, 0}, {1536, 2560}},
        // Wrap -1: pixel x = (-8 + 3) x 512 = -2560; upper half -1, lower 65536 - 2560.
        {U(3, 3, 5, -1), {-1, 0}, {62976, 2560}},
        {U(3, 0, 0, 20), {1, 0}, {16384, 0}}, // pixel x = 20 x 8 x 512 = 81920
    };
    const TransformState state = test::cameraAt({256, 256}, 0, 0, 3);
    ImagePosition a;
    a.textureRect = {0, 0, 8, 8};
    for (const Case& c : cases) {
        const auto v = FillExtrusionPatternUniforms::values(mat4{}, Size{64, 64}, a, a, Faded<std::string>{"a", "a", 1, 1, 0},
                                                            c.tile, state, -0.25f, EvaluatedLight{});
        ASSERT_EQ(v.size(), 19u);
        EXPECT_EQ(std::get<gl::Float2>(v[12]), c.upper) << c.tile.wrap;
        EXPECT_EQ(std::get<gl::Float2>(v[13]), c.lower) << c.tile.wrap;
        EXPECT_FLOAT_EQ(std::get<float>(v[14]), 1.0f / 16.0f);
        EXPECT_EQ(std::get<float>(v[15]), -0.25f);
    }
}

TEST(FillExtrusionUniforms, TheTextureCoversTheFramebuffer) {
    const auto v = extrusionTextureUniformValues(Size{300, 200}, 0.5f);
    ASSERT_EQ(v.size(), 4u);
    const mat4& m = std::get<gl::Mat4>(v[0]);
    struct Case {
        double x, y, clipX, clipY;
    };
    // Pixels count down from the top left corner while clip space counts up, so y is flipped: y =
    // 0 gives 1, y = 200 gives -1, and the middle, 150/100, lands on 0/0.
    for (const Case& c : {Case{0, 0, -1, 1}, Case{300, 200, 1, -1}, Case{150, 100, 0, 0}}) {
        vec4 out;
        matrix::transformMat4(out, {c.x, c.y, 0, 1}, m);
        EXPECT_NEAR(out[0], c.clipX, 1e-9);
        EXPECT_NEAR(out[1], c.clipY, 1e-9);
    }
    EXPECT_EQ(std::get<Size>(v[1]), (Size{300, 200}));
    EXPECT_EQ(std::get<float>(v[3]), 0.5f);
}
