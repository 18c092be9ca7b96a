// The symbol render layer on the recording fake GL: the passes it draws in,
// the draws of one tile (icons, then text halo and fill, then the collision
// boxes) and the per-frame rewrite of line labels' dynamic vertices.

#include "renderer_support.hpp"

#include "engine/renderer/render_symbol_layer.hpp"
#include "engine/renderer/renderer.hpp"
#include "tests/engine/gl/fake_context_fixture.hpp"
#include "tests/engine/symbols/symbol_layout_fixtures.hpp"

#include <gtest/gtest.h>

using namespace navgl;
using namespace rendertest;

namespace {


// Runs symbol layers through a Renderer on a fake GL that logs calls as strings, and checks which
// strings a frame leaves behind. A style layer comes from labels(), addTile() lays out its
// features and stores the resulting bucket in the chart tile set, and frame() renders and hands
// back the log for draws() or count() to read. Buckets are filed under the layer's id, so the
// layer passed to addTile() must also be the one rendered. Tests that loop over cases keep one
// renderer and tile set, and empty the tile lists between cases.
class SymbolLayerTest : public qovtest::FakeContextTest {
protected:
    void SetUp() override {
        FakeContextTest::SetUp();
        renderer = std::make_unique<Renderer>(*context, 1.0f);
        renderer->addSource(chart.source);
    }
    // The renderer and the tiles' buckets go before the base class tears down, so anything they
    // hold on the context is released first.
    void TearDown() override {
        renderer.reset();
        chart.tiles.clear();
        FakeContextTest::TearDown();
    }

    // A laid-out bucket of the layer over the features, with stand-in atlases.
    void addTile(const Immutable<style::SymbolLayer::Impl>& layer, std::vector<testfix::StubFeatureData> features,
                 bool debug = false) {
        // This render layer serves the layout alone and dies with the call; the renderer keeps its
        // own, reachable through getRenderLayer(). It is evaluated at zoom 0, the zoom of the tile
        // and of the default camera, before the layout takes it.
        RenderSymbolLayer render(layer);
        PropertyEvaluationParameters p;
        p.z = 0;
        render.evaluate(p);
        testfix::TestGlyphs glyphs;
        ImageDependencies imageDeps;
        GlyphDependencies glyphDeps;
        // Creating the layout also fills imageDeps and glyphDeps, so it has to come before the
        // loop that makes an image for each requested id.
        auto layout = RenderSymbolLayer::createLayout({OverscaledTileID(0, 0, 0), false, 1.0f}, {&render},
                                                      std::make_unique<testfix::StubLayer>(std::move(features)),
                                                      glyphDeps, imageDeps);
        // Icons all share one atlas position and have blank pixels, which is enough because these
        // tests read GL calls and not pictures.
        ImageMap images;
        ImagePositions positions;
        for (const auto& id : imageDeps) {
            images.emplace(id, makeMutable<style::Image::Impl>(id, PremultipliedImage({8, 8}), 1.0f));
            positions[id] = ImagePosition{1.0f, {{1, 1, 8, 8}}};
        }
        layout->prepare(glyphs.map, glyphs.positions, images, positions);
        PlacementConfig config = testfix::placementConfig();
        // Must be set before the CollisionTile is built from the config; with it on, the tile's
        // draws gain the line draw of the collision boxes.
        config.debug = debug;
        CollisionTile collision(config);
        auto bucket = layout->place(collision);
        bucket->glyphAtlasImage = std::make_shared<const AlphaImage>(Size(64, 64));
        bucket->iconAtlasImage = std::make_shared<const PremultipliedImage>(Size(16, 16));
        // A second call with the same layer id on this tile would replace the first bucket, not
        // add to it.
        chart.add(U(0, 0, 0)).buckets[layer->id] = std::move(bucket);
    }

    std::vector<std::string> frame(const std::vector<Immutable<style::Layer::Impl>>& layers) {
        // Throws away what was logged earlier, by set-up or a previous frame, so the result holds
        // the calls of this render alone.
        qovtest::fakeGl().take();
        renderer->render(RenderFrame{state, layers});
        return qovtest::fakeGl().take();
    }

    // The draw calls in order: "T" for triangles, "L" for lines.
    static std::string draws(const std::vector<std::string>& calls) {
        // Matching rfind at position 0 tests for a prefix, so index counts and offsets are
        // ignored. Icons, text fill and boxes in that order give "TTL".
        std::string out;
        for (const auto& c : calls) {
            if (c.rfind("glDrawElements(0x0004", 0) == 0) out += "T";
            if (c.rfind("glDrawElements(0x0001", 0) == 0) out += "L";
        }
        return out;
    }
    static std::size_t count(const std::vector<std::string>& calls, const std::string& prefix) {
        return std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    }

    TransformState state = test::cameraAt({512, 512}, 0, 0, 0);
    TileSet chart{"chart"};
    std::unique_ptr<Renderer> renderer;
};

// The edit runs after the defaults and before the layer becomes immutable, so a test can blank the
// text or icon field to leave a single kind of symbol.
Immutable<style::SymbolLayer::Impl> labels(const std::string& id,
                                           const std::function<void(style::SymbolLayer::Impl&)>& edit) {
    auto impl = makeMutable<style::SymbolLayer::Impl>(id, "chart");
    impl->sourceLayer = "marks";
    impl->layout.TextField = std::string("{name}");
    impl->layout.TextFont = testfix::testFont();
    impl->layout.IconImage = std::string("{icon}");
    edit(*impl);
    return Immutable<style::SymbolLayer::Impl>(std::move(impl));
}

testfix::StubFeatureData mark(int16_t x, int16_t y, const std::string& name, const std::string& icon) {
    auto d = testfix::point(x, y, name);
    // Without the property, "{icon}" has nothing to fill in, which gives a mark with text alone.
    if (!icon.empty()) d.properties["icon"] = icon;
    return d;
}

} // namespace

// Symbols are never clipped to their tile: no stencil mask is drawn for them.
TEST_F(SymbolLayerTest, IconsThenTextHaloAndFillThenCollisionBoxes) {
    // The paint edits are plain function pointers, so the lambdas in the table cannot capture
    // anything.
    struct Case {
        const char* name;
        void (*paint)(style::SymbolPaintProperties&);
        bool debug;
        const char* draws;
    };
    const Case cases[] = {
        {"icon and text fill", [](style::SymbolPaintProperties&) {}, false, "TT"},
        {"with a text halo",
         [](style::SymbolPaintProperties& p) {
             p.TextHaloColor.value = Color::white();
             p.TextHaloWidth.value = 1.0f;
         },
         false, "TTT"},
        {"halo colour without width", [](style::SymbolPaintProperties& p) { p.TextHaloColor.value = Color::white(); },
         false, "TT"},
        {"collision boxes last", [](style::SymbolPaintProperties&) {}, true, "TTL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The renderer and the layer id are shared by the cases, so a tile left in any of these
        // lists could be drawn again and spoil the next count.
        chart.tiles.clear();
        chart.renderTiles.clear();
        chart.source.tiles.clear();
        const auto layer = labels("marks", [&](style::SymbolLayer::Impl& l) { c.paint(l.paint); });
        // Two labels but one icon: the expected strings show that draws follow the parts of the
        // bucket, not the number of features.
        addTile(layer, {mark(2000, 2000, "AB", "buoy"), mark(6000, 6000, "CD", "")}, c.debug);
        EXPECT_EQ(draws(frame({layer})), c.draws);
    }
}

TEST_F(SymbolLayerTest, InvisibleLayersDrawNothing) {
    const auto layer = labels("marks", [](style::SymbolLayer::Impl& l) {
        l.paint.TextColor.value = Color::transparent();
        l.paint.IconColor.value = Color::transparent();
    });
    RenderSymbolLayer render(layer);
    render.evaluate(PropertyEvaluationParameters{});
    EXPECT_EQ(render.passes, RenderPass::None);
    // The tile does get a bucket with text and an icon, so the empty result comes from the layer's
    // lack of passes and not from missing data.
    addTile(layer, {mark(2000, 2000, "AB", "buoy")});
    EXPECT_EQ(draws(frame({layer})), "");
}

// Only labels that follow their line are projected again every frame.
TEST_F(SymbolLayerTest, LineLabelsRewriteTheirDynamicVerticesEachFrame) {
    for (bool line : {false, true}) {
        SCOPED_TRACE(line ? "line placement" : "point placement");
        chart.tiles.clear();
        chart.renderTiles.clear();
        chart.source.tiles.clear();
        const auto layer = labels("names", [&](style::SymbolLayer::Impl& l) {
            // With icons off, the text is the one part left, so a line label gives exactly one
            // buffer rewrite and one draw.
            l.layout.IconImage = std::string();
            if (line) l.layout.SymbolPlacement = style::SymbolPlacementType::Line;
        });
        addTile(layer, {line ? testfix::lineFeature({{100, 4000}, {8000, 4000}}, "ABC") : mark(4000, 4000, "ABC", "")});
        // The first frame's log is dropped because it includes the initial uploads; the second
        // shows what is repeated per frame.
        frame({layer});
        const auto calls = frame({layer});
        EXPECT_EQ(count(calls, "glBufferSubData"), line ? 1u : 0u);
        EXPECT_EQ(draws(calls), "T");
    }
}

TEST(SymbolLayer, DrawValues) {
    SymbolBucketLayout layout;
    layout.placement = style::SymbolPlacementType::Line;
    layout.textRotationAlignment = style::AlignmentType::Map;
    layout.textPitchAlignment = style::AlignmentType::Viewport;
    SymbolGroupPaint paint;
    // Just the text alignments are set here, and the last argument of drawValues() decides whether
    // they count: with true the limit is 1.5, with false it stays 10. Turning the pitch alignment
    // to Map below brings 10 back for true as well.
    paint.translate = {{3, 4}};
    EXPECT_EQ(RenderSymbolLayer::drawValues(layout, paint, true).maxCameraDistance, 1.5f);
    EXPECT_EQ(RenderSymbolLayer::drawValues(layout, paint, false).maxCameraDistance, 10.0f);
    EXPECT_EQ(RenderSymbolLayer::drawValues(layout, paint, true).translate, paint.translate);
    layout.textPitchAlignment = style::AlignmentType::Map;
    EXPECT_EQ(RenderSymbolLayer::drawValues(layout, paint, true).maxCameraDistance, 10.0f);
}

// Plain icons drawn 1:1 facing a still camera are sampled nearest; scaling
// or turning them with the map samples them linearly.
TEST_F(SymbolLayerTest, IconFilteringFollowsScaleAndAlignment) {
    struct Case {
        const char* name;
        void (*edit)(style::SymbolLayoutProperties&);
        bool linear;
    };
    // The second and third cases each change one property of the first, so either change alone
    // must be enough to switch to linear.
    const Case cases[] = {
        {"size 1, viewport", [](style::SymbolLayoutProperties&) {}, false},
        {"size 2", [](style::SymbolLayoutProperties& l) { l.IconSize = 2.0f; }, true},
        {"turning with the map",
         [](style::SymbolLayoutProperties& l) { l.IconRotationAlignment = style::AlignmentType::Map; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chart.tiles.clear();
        chart.renderTiles.clear();
        chart.source.tiles.clear();
        const auto layer = labels("icons", [&](style::SymbolLayer::Impl& l) {
            // No text means no glyph texture, whose own filter calls would blur the count below.
            l.layout.TextField = std::string();
            c.edit(l.layout);
        });
        addTile(layer, {mark(2000, 2000, "", "buoy")});
        const auto calls = frame({layer});
        EXPECT_EQ(draws(calls), "T");
        // GL_TEXTURE_MIN_FILTER set to GL_LINEAR (9729).
        EXPECT_EQ(count(calls, "glTexParameteri(0x0DE1, 0x2801, 9729)") > 0, c.linear);
    }
}

// The halo part draws before the fill part: u_is_halo goes 1, then 0.
TEST_F(SymbolLayerTest, TextHaloBeforeFill) {
    // Gives the uniform a location of its own, so its writes can be told apart in the log. It has
    // to be in place before the first frame, when the program looks its uniforms up.
    qovtest::fakeGl().uniformLocations["u_is_halo"] = 77;
    const auto layer = labels("names", [](style::SymbolLayer::Impl& l) {
        l.layout.IconImage = std::string();
        l.paint.TextHaloColor.value = Color::white();
        l.paint.TextHaloWidth.value = 2.0f;
    });
    addTile(layer, {mark(2000, 2000, "AB", "")});
    // Collects the writes in order, so "10" proves both the order and that each part sets the flag
    // once; fill first would read "01".
    std::string halo;
    for (const auto& c : frame({layer})) {
        if (c == "glUniform1i(77, 1)") halo += "1";
        if (c == "glUniform1i(77, 0)") halo += "0";
    }
    EXPECT_EQ(halo, "10");
    // The fake GL's table outlives this test, so the entry is taken out again.
    qovtest::fakeGl().uniformLocations.erase("u_is_halo");
}

// Labels fade with the renderer's frame history, driven by the frames' own
// time points: a label of the zoom the camera moves to comes in from nothing
// over the 300 ms fade, and the renderer asks for frames until it is done.
TEST_F(SymbolLayerTest, LabelsFadeInOverTheFadeDurationWithTheFramesClock) {
    struct Repaints : RendererObserver {
        void onDidFinishRenderingFrame(bool, bool needsRepaint) override { last = needsRepaint; }
        bool last = false;
    } observer;
    renderer->setObserver(&observer);
    const auto layer = labels("marks", [](style::SymbolLayer::Impl&) {});
    addTile(layer, {mark(2000, 2000, "AB", "buoy")});

    using namespace std::chrono_literals;
    // Made-up time points instead of the real clock make the opacities exact and repeatable.
    const TimePoint t0 = TimePoint() + 1000s;
    const TransformState near = test::cameraAt({512, 512}, 0, 0, 1.5);
    auto frameAt = [&](const TransformState& camera, TimePoint when) {
        RenderFrame f{camera, {layer}};
        f.timePoint = when;
        renderer->render(f);
    };
    // A frame at zoom 0 comes first so that the history has a starting zoom below the label's; the
    // later move to 1.5 then crosses 1.2 and starts the fade.
    frameAt(state, t0);
    auto* symbols = dynamic_cast<RenderSymbolLayer*>(renderer->getRenderLayer("marks"));
    ASSERT_TRUE(symbols);
    EXPECT_EQ(symbols->getFadeSource(), &renderer->getFrameHistory()) << "the layer's own history is not used";

    // Since the layer's fade source is this very object, the opacities read from it are the ones
    // the layer uses.
    const FrameHistory& history = renderer->getFrameHistory();
    const int32_t labelZoom = 12; // zoom 1.2, between the two cameras
    // Opacity is the elapsed share of 300 ms times 255, cut to a whole number: 75 ms gives 63.75,
    // so 63, and 150 ms gives 127.5, so 127. At 300 ms it reaches 255 and no repaint is asked for.
    struct Step {
        std::chrono::milliseconds after;
        uint8_t opacity;
        bool repaint;
    };
    // The fade counts from this frame, the first at the new zoom; the second that passed since t0
    // adds nothing, hence opacity 0.
    frameAt(near, t0 + 1s);
    EXPECT_EQ(history.opacity(labelZoom), 0);
    EXPECT_FALSE(history.isVisible(1.2f));
    for (const Step& s : {Step{75ms, 63, true}, Step{150ms, 127, true}, Step{300ms, 255, false},
                          Step{5000ms, 255, false}}) {
        frameAt(near, t0 + 1s + s.after);
        EXPECT_EQ(history.opacity(labelZoom), s.opacity) << s.after.count() << " ms";
        EXPECT_EQ(observer.last, s.repaint) << s.after.count() << " ms";
    }
    EXPECT_TRUE(history.isVisible(1.2f));
    // The observer is a local, while the renderer lives on until TearDown(), so it must be
    // detached here.
    renderer->setObserver(nullptr);
}
