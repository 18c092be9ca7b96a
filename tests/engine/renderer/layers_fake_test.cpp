// Background, custom layers and offscreen textures on the recording fake GL:
// one background quad per covered tile, the state the engine re-applies after
// foreign drawing, and the GL objects an offscreen texture makes.

#include "renderer_support.hpp"

#include "engine/renderer/offscreen_texture.hpp"
#include "engine/renderer/renderer.hpp"
#include "engine/style/layers/background_layer_impl.hpp"
#include "engine/style/layers/custom_layer_impl.hpp"
#include "engine/tiles/tile_cover.hpp"
#include "tests/engine/gl/fake_context_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace navgl;
using namespace rendertest;

namespace {

// Runs the renderer on a GL that records calls instead of drawing, so the tests judge it by its
// call log and by the state values the context tracks. The fixture makes a new renderer for each
// test over one tile source, to which tests add tiles with fill buckets. Tests of steady behaviour
// render the same frame twice and take the log in between, so that first-frame setup does not
// count. The custom layer's callback notes its position in that log, which separates the calls
// before it from the engine's calls after it.
class LayersFakeTest : public qovtest::FakeContextTest {
protected:
    void SetUp() override {
        FakeContextTest::SetUp();
        renderer = std::make_unique<Renderer>(*context, 1.0f);
        renderer->addSource(chart.source);
    }
    void TearDown() override {
        // The renderer was built on the context, so it goes before the base class tears down. The
        // tiles are cleared here too because chart is a member: left alone, its buckets would live
        // until the fixture is destroyed, after the base TearDown.
        renderer.reset();
        // Uploaded buckets give their buffers back to the living context.
        chart.source.tiles.clear();
        chart.renderTiles.clear();
        chart.tiles.clear();
        FakeContextTest::TearDown();
    }
    // Counts the draws since the log was last taken with calls().
    std::size_t draws() const { return qovtest::fakeGl().callsNamed("glDrawElements").size(); }

    TileSet chart{"chart"};
    // A pointer, so that it can be made after the base SetUp and destroyed before the base
    // TearDown.
    std::unique_ptr<Renderer> renderer;
};

Immutable<style::Layer::Impl> background(const std::string& id) {
    auto impl = makeMutable<style::BackgroundLayer::Impl>(id);
    impl->paint.BackgroundColor.value = Color{0, 0, 1, 1};
    return Immutable<style::Layer::Impl>(std::move(impl));
}

void noCall(void*) {}
// Where in the call log the callback ran.
std::size_t callbackMark = 0;
// The size of the log here is the index of the first call made after the callback.
void renderNothing(void*, const style::CustomLayerRenderParameters&) {
    callbackMark = qovtest::fakeGl().calls.size();
}

} // namespace

TEST_F(LayersFakeTest, ABackgroundAboveOtherLayersDrawsOneQuadPerCoveredTile) {
    // Antialiasing is off so that the fill adds no outline draw to the count below.
    const auto land = fill("land", [](style::FillPaintProperties& p) { p.FillAntialias.value = false; });
    chart.add(U(0, 0, 0)).buckets["land"] = fillBucket(land, 0, {{square(0, 0, 4096, 4096)}});
    struct Case {
        double zoom;
        double pitch;
    };
    for (const Case& c : {Case{3.0, 0.0}, Case{5.5, 60.0}}) {
        const TransformState state = test::cameraAt({1024, 768}, 30, 10, c.zoom, 0, c.pitch);
        const std::size_t cover = util::tileCover(state, state.getIntegerZoom()).size();
        // The first frame may upload and set up; calls() then drops its log, and only the second
        // frame is counted.
        renderer->render(RenderFrame{state, {land, background("haze")}});
        calls();
        renderer->render(RenderFrame{state, {land, background("haze")}});
        const std::size_t landDraws = 2; // the fill tile's clipping mask and its fill
        EXPECT_EQ(draws() - landDraws, cover) << "zoom " << c.zoom << " pitch " << c.pitch;
        // With a cover of one tile, a single quad for the whole view would pass as well.
        EXPECT_GT(cover, 1u);
    }
}

TEST_F(LayersFakeTest, ABottomSolidBackgroundIsAClearNotADraw) {
    const auto bg = background("sea");
    renderer->render(RenderFrame{test::cameraAt({512, 512}, 0, 0, 4), {bg}});
    EXPECT_EQ(draws(), 0u);
    EXPECT_EQ(renderer->lastClearColor(), (Color{0, 0, 1, 1}));
}

TEST_F(LayersFakeTest, EveryStateIsSetAgainAfterTheCustomLayer) {
    const auto above = fill("above", [](style::FillPaintProperties& p) {
        // A translucent fill needs blending, which gives the glBlendFunc check below something to
        // find.
        p.FillOpacity.value = 0.5f;
        p.FillAntialias.value = false;
    });
    chart.add(U(0, 0, 0)).buckets["above"] = fillBucket(above, 0, {{square(0, 0, 4096, 4096)}});
    const auto gl = Immutable<style::Layer::Impl>(
        makeMutable<style::CustomLayer::Impl>("gl", noCall, renderNothing, nullptr, noCall, nullptr));
    const TransformState state = test::cameraAt({512, 512}, 0, 0, 0);
    renderer->render(RenderFrame{state, {gl, above}});
    calls();
    // The callback draws nothing and changes nothing; the fill drawn after
    // it still sets its program, blending and depth state again.
    renderer->render(RenderFrame{state, {gl, above}});
    const std::vector<std::string> log = calls();
    // Keeps the iterator arithmetic below inside the log.
    ASSERT_LE(callbackMark, log.size());
    auto after = [&](const std::string& name) {
        // rfind with position 0 matches only at the start, so an entry counts by its leading
        // function name whatever follows it.
        return std::count_if(log.begin() + std::ptrdiff_t(callbackMark), log.end(),
                             [&](const std::string& c) { return c.rfind(name, 0) == 0; });
    };
    EXPECT_GE(after("glUseProgram"), 1);
    EXPECT_GE(after("glBlendFunc"), 1);
    EXPECT_GE(after("glDepthRange"), 1);
    EXPECT_GE(after("glDepthMask"), 1);
    EXPECT_EQ(after("glDrawElements"), 1);
}

TEST_F(LayersFakeTest, AnOffscreenTextureMakesItsObjectsOnceOnTheFirstBind) {
    OffscreenTexture offscreen(*context, {300, 200});
    EXPECT_TRUE(calls().empty()) << "construction makes no GL call";
    offscreen.bind();
    auto first = calls();
    auto count = [](const std::vector<std::string>& log, const std::string& name) {
        return std::count_if(log.begin(), log.end(), [&](const std::string& c) { return c.rfind(name, 0) == 0; });
    };
    EXPECT_EQ(count(first, "glGenTextures"), 1);
    EXPECT_EQ(count(first, "glGenFramebuffers"), 1);
    EXPECT_EQ(context->viewport.getCurrentValue().size, (Size{300, 200}));
    EXPECT_FALSE(context->scissorTest.getCurrentValue());

    // Moves the context's tracked binding away from the offscreen framebuffer, so the next bind
    // has a change to make. The calls() after it drops whatever this assignment logged.
    context->bindFramebuffer = 0; // something else was drawn meanwhile
    calls();
    offscreen.bind();
    const auto second = calls();
    EXPECT_EQ(count(second, "glGenTextures"), 0);
    EXPECT_EQ(count(second, "glGenFramebuffers"), 0);
    EXPECT_EQ(count(second, "glBindFramebuffer"), 1) << "only the framebuffer is bound again";
}
