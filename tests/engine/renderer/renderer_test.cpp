// The renderer's frame on the recording fake GL: draw list, pass order,
// depth slots, clipping masks, per-layer failures; paint-parameter rules;
// style differences.

#include "renderer_support.hpp"

#include "engine/renderer/renderer.hpp"
#include "engine/renderer/style_difference.hpp"
#include "tests/engine/gl/fake_context_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace navgl;
using namespace rendertest;

namespace {

struct CountingObserver : RendererObserver {
    void onWillStartRenderingMap() override { ++willStartMap; }
    void onWillStartRenderingFrame() override { ++frames; }
    // Keeps the flag of the latest frame, not a count.
    void onDidFinishRenderingFrame(bool full_, bool) override { full = full_; }
    void onDidFinishRenderingMap() override { ++finishedMap; }
    void onResourceError(std::exception_ptr) override { ++errors; }
    int willStartMap = 0, frames = 0, finishedMap = 0, errors = 0;
    bool full = false;
};

// Runs a renderer whose layers are RecordingLayers. A test puts buckets into chart, may limit a
// layer's passes through wanted before its first frame, calls frame() and then reads drawn, made
// and observer.
class RendererTest : public qovtest::FakeContextTest {
protected:
    void SetUp() override {
        FakeContextTest::SetUp();
        renderer = std::make_unique<Renderer>(*context, 1.0f);
        renderer->setObserver(&observer);
        // Layers without an entry in wanted take part in both passes. The renderer owns the layer;
        // made keeps a plain pointer to it, so a test can change a layer that is already in use,
        // but must not use the pointer once the renderer has dropped the layer.
        renderer->setLayerFactory([this](Immutable<style::Layer::Impl> impl) -> std::unique_ptr<RenderLayer> {
            auto it = wanted.find(impl->id);
            auto layer = std::make_unique<RecordingLayer>(impl, drawn,
                                                          it == wanted.end() ? RenderPass::Opaque | RenderPass::Translucent
                                                                             : it->second);
            made[impl->id] = layer.get();
            return layer;
        });
        renderer->addSource(chart.source);
    }
    void TearDown() override {
        // The renderer was built on the fixture's context and has to go before the base class
        // tears that down.
        renderer.reset();
        FakeContextTest::TearDown();
    }
    // Takes the layers from bottom to top, the order of the style.
    void frame(const std::vector<Immutable<style::Layer::Impl>>& layers) {
        RenderFrame f{state, layers};
        renderer->render(f);
    }

    // At zoom 2 the centre of the view is the corner where tiles (1, 1), (2, 1), (1, 2) and (2, 2)
    // meet, so the tile 2/1/1 used in these tests is in view.
    TransformState state = test::cameraAt({256, 256}, 0, 0, 2);
    TileSet chart{"chart"};
    std::map<std::string, RenderPass> wanted;
    std::map<std::string, RecordingLayer*> made;
    std::vector<std::string> drawn;
    CountingObserver observer;
    std::unique_ptr<Renderer> renderer;
};

} // namespace

TEST_F(RendererTest, OpaqueTopDownTranslucentBottomUpWithSlotsPerPart) {
    // Bottom to top: land (1 part), contour (4 parts, composite), depth (no
    // bucket), buoys (1 part).
    auto& tile = chart.add(U(2, 1, 1));
    tile.buckets["land"] = std::make_unique<PartsBucket>(1);
    tile.buckets["contour"] = std::make_unique<PartsBucket>(4);
    tile.buckets["buoys"] = std::make_unique<PartsBucket>(1);
    frame({fillLayer("land"), fillLayer("contour"), fillLayer("depth"), lineLayer("buoys")});

    // Slots count from the top layer down, one for each part: buoys takes 0, contour's four parts
    // take 1 to 4, and land takes 5. The translucent pass runs the other way but uses the same
    // slots, so a layer keeps its depth in both passes.
    const std::vector<std::string> expected = {
        "buoys:opaque:0",      "contour:opaque:1",      "land:opaque:5",
        "land:translucent:5",  "contour:translucent:1", "buoys:translucent:0",
    };
    EXPECT_EQ(drawn, expected);
    ASSERT_EQ(renderer->drawList().size(), 3u) << "the layer without a bucket takes no slot";
    // Six slots: 1 - (6 + 2) x 3 / 65536.
    EXPECT_FLOAT_EQ(renderer->lastDepthRangeSize(), 1.0f - 24.0f / 65536.0f);
    EXPECT_EQ(observer.willStartMap, 1);
    EXPECT_EQ(observer.finishedMap, 1);
    // The layer without a bucket does not keep the frame from counting as full.
    EXPECT_TRUE(observer.full);
}

TEST_F(RendererTest, PassesALayerDoesNotTakePartInAreSkipped) {
    chart.add(U(2, 1, 1)).buckets["a"] = std::make_unique<PartsBucket>();
    chart.tiles.back()->buckets["b"] = std::make_unique<PartsBucket>();
    wanted["a"] = RenderPass::Translucent;
    wanted["b"] = RenderPass::Opaque;
    frame({fillLayer("a"), fillLayer("b")});
    // A slot belongs to the layer, not to the pass: b lies on top and holds 0, so a has slot 1
    // although it was left out of the opaque pass.
    EXPECT_EQ(drawn, (std::vector<std::string>{"b:opaque:0", "a:translucent:1"}));
}

TEST_F(RendererTest, LabelFadesAskForRepaintsOnlyWhileRunningInContinuousMode) {
    struct RepaintObserver : RendererObserver {
        void onDidFinishRenderingFrame(bool, bool needsRepaint) override { repaints.push_back(needsRepaint); }
        std::vector<bool> repaints;
    } repaint;
    renderer->setObserver(&repaint);
    const TimePoint t0 = TimePoint(std::chrono::seconds(5));
    // Draws one frame without layers at a given zoom and time. The still-image request is set in
    // both modes, because a frame in Still mode is not drawn without it.
    auto at = [&](double zoom, TimePoint time, MapMode mode) {
        const TransformState camera = test::cameraAt({256, 256}, 0, 0, zoom);
        RenderFrame f{camera, {}};
        f.timePoint = time;
        f.mapMode = mode;
        f.stillImageRequested = true;
        renderer->render(f);
    };
    at(3.0, t0, MapMode::Continuous);
    at(4.0, t0 + std::chrono::milliseconds(1000), MapMode::Continuous);
    at(4.0, t0 + std::chrono::milliseconds(1200), MapMode::Continuous);
    at(4.0, t0 + std::chrono::milliseconds(1300), MapMode::Continuous);
    // The change to zoom 4 at 1000 ms starts a fade. It is still running 200 ms later and over
    // after 300 ms, so the fourth frame is the first to ask for nothing.
    EXPECT_EQ(repaint.repaints, (std::vector<bool>{true, true, true, false}));
    // The argument is in tenths of a zoom level: 40 stands for zoom 4.0, which has become fully
    // opaque.
    EXPECT_EQ(renderer->getFrameHistory().opacity(40), 255);
    // In Continuous mode this jump to zoom 5 would start another fade; here the labels must be at
    // full opacity in the same frame.
    at(5.0, t0 + std::chrono::milliseconds(2000), MapMode::Still);
    EXPECT_FALSE(repaint.repaints.back()) << "still images never ask for more frames";
    EXPECT_EQ(renderer->getFrameHistory().opacity(50), 255) << "and fade at once";
}

TEST_F(RendererTest, StaticDataIsMadeOnTheFirstFrameOncePerRenderer) {
    EXPECT_EQ(renderer->getStaticData(), nullptr) << "no GL work before the first frame";
    // Shares the context with the fixture's renderer, so equal pointers or buffers further down
    // would mean that static data is kept per context.
    Renderer second(*context, 1.0f);
    frame({});
    second.render(RenderFrame{state, {}});
    const RenderStaticData* data = renderer->getStaticData();
    ASSERT_NE(data, nullptr);
    ASSERT_NE(second.getStaticData(), nullptr);
    EXPECT_NE(data, second.getStaticData());
    EXPECT_NE(data->tileVertexBuffer.buffer.get(), second.getStaticData()->tileVertexBuffer.buffer.get())
        << "each renderer has buffers of its own";
    frame({});
    EXPECT_EQ(renderer->getStaticData(), data) << "kept across frames";
    // A tile has four corners. The border takes five indices, since it returns to its first
    // corner, and the raster quad takes six, for two triangles.
    EXPECT_EQ(data->tileVertexBuffer.vertexCount, 4u);
    EXPECT_EQ(data->tileBorderIndexBuffer.indexCount, 5u);
    ASSERT_EQ(data->rasterSegments.size(), 1u);
    EXPECT_EQ(data->rasterSegments[0].indexLength, 6u);
}

TEST_F(RendererTest, EmptyStyleClearsTransparentWithTheSmallestRange) {
    frame({});
    EXPECT_TRUE(renderer->drawList().empty());
    // With no slots the two spare ones remain: 1 - (0 + 2) x 3 / 65536.
    EXPECT_FLOAT_EQ(renderer->lastDepthRangeSize(), 1.0f - 6.0f / 65536.0f);
    const auto clears = qovtest::fakeGl().callsNamed("glClear");
    EXPECT_FALSE(clears.empty());
}

TEST_F(RendererTest, AFailingLayerIsReportedOnceAndTheFrameGoesOn) {
    auto& tile = chart.add(U(2, 1, 1));
    tile.buckets["broken"] = std::make_unique<PartsBucket>();
    tile.buckets["fine"] = std::make_unique<PartsBucket>();
    // One vector serves all three frames. A layer made anew with the same id would be a new object
    // and count as changed, which would disturb a test about reporting once.
    const auto layers = std::vector<Immutable<style::Layer::Impl>>{fillLayer("fine"), fillLayer("broken")};
    // The first frame has the renderer make the layers. Before it, made has no entry for "broken",
    // and made["broken"] would give a null pointer.
    frame(layers);
    made["broken"]->throws = true;
    // Drops the entries of the first, undisturbed frame, so the counts below cover the two frames
    // with the failure.
    drawn.clear();
    frame(layers);
    frame(layers);
    EXPECT_EQ(observer.errors, 1) << "reported once, not once per pass or frame";
    // "broken" lies on top and keeps slot 0 even when it fails, so "fine" stays at slot 1, drawn
    // once a frame in each pass.
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "fine:opaque:1"), 2) << "the layer below is still drawn";
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "fine:translucent:1"), 2);
    const auto errors = std::count_if(log().begin(), log().end(), [](const qovtest::LogLine& l) {
        return l.message.find("Failed to render layer 'broken': framebuffer failed") != std::string::npos;
    });
    EXPECT_EQ(errors, 1);
}

TEST_F(RendererTest, ALayerWithoutItsSourceIsSkippedWithAWarning) {
    // The fixture adds the source "chart" and nothing else, so "nowhere" cannot be found.
    frame({fillLayer("lost", "nowhere")});
    EXPECT_TRUE(drawn.empty());
    const auto warned = std::count_if(log().begin(), log().end(), [](const qovtest::LogLine& l) {
        return l.message == "can't find source for layer 'lost'";
    });
    EXPECT_EQ(warned, 1);
}

TEST_F(RendererTest, DuplicateTilesDrawOnceAndStillModeWaitsForARequest) {
    chart.add(U(2, 1, 1)).buckets["a"] = std::make_unique<PartsBucket>();
    // A second tile object with the same id, as when a source lists a tile twice. One render tile
    // must be left in the layer's list, or translucent fills would be blended twice.
    chart.add(U(2, 1, 1)).buckets["a"] = std::make_unique<PartsBucket>();
    RenderFrame still{state, {fillLayer("a")}};
    still.mapMode = MapMode::Still;
    renderer->render(still);
    EXPECT_EQ(observer.frames, 0) << "no frame without a still-image request";
    still.stillImageRequested = true;
    renderer->render(still);
    EXPECT_EQ(observer.frames, 1);
    ASSERT_EQ(renderer->drawList().size(), 1u);
    EXPECT_EQ(made["a"]->getRenderTiles().size(), 1u);
}

TEST_F(RendererTest, ClippingMasksOfTwoOverlappingTilesUseTheirStencilReferences) {
    // Tile 2/1/1 is a quarter of tile 1/0/0, so the two overlap on screen and need different
    // stencil references to stay apart.
    chart.add(U(1, 0, 0)).buckets["a"] = std::make_unique<PartsBucket>();
    chart.add(U(2, 1, 1)).buckets["a"] = std::make_unique<PartsBucket>();
    qovtest::fakeGl().take();
    frame({fillLayer("a")});
    const auto calls = qovtest::fakeGl().callsNamed("glStencilFunc");
    ASSERT_EQ(calls.size(), 2u) << "one mask a tile, with the always test and its reference";
    EXPECT_NE(calls[0], calls[1]);
    // The recording layer and its buckets issue no GL calls, so these two draws are the masks
    // themselves.
    EXPECT_EQ(qovtest::fakeGl().callsNamed("glDrawElements").size(), 2u);
    RenderTile& parent = *chart.renderTiles[0];
    RenderTile& child = *chart.renderTiles[1];
    EXPECT_NE(parent.clip.reference, child.clip.reference);
    PaintParameters p{*context, state, 0, 1, {}, {}, {}};
    // Drawing inside a mask tests for equality with the tile's own reference, under the mask bits
    // that the clip generator gave it. std::get throws, and so fails the test, if another stencil
    // test was chosen.
    const auto stencil = p.stencilModeForClipping(child.clip);
    EXPECT_EQ(std::get<gl::StencilMode::Equal>(stencil.test).mask, child.clip.mask);
    EXPECT_EQ(stencil.ref, child.clip.reference);
    EXPECT_EQ(stencil.pass, 0x1E01u);
}

TEST(PaintParameters, DepthRangesColourModesAndTheSlotCheck) {
    const TransformState state = test::cameraAt({256, 256}, 0, 0, 2);
    PaintParameters p{test::unusedContext(), state, 0, 1, {}, {}, {}};
    p.layerCount = 10;
    p.setDepthRangeForLayerCount();
    // Two slots are kept spare and a slot spans three depth steps: (10 + 2) x 3 = 36.
    EXPECT_FLOAT_EQ(p.depthRangeSize, 1.0f - 36.0f / 65536.0f);
    const auto d0 = p.depthModeForSublayer(0, gl::DepthMode::ReadWrite);
    // At slot 0, sublayer n begins at (3 + n) / 65536: 3 steps for sublayer 0 and, below, 5 for
    // sublayer 2. The range always has the full size, so a sublayer shifts both of its ends.
    EXPECT_FLOAT_EQ(d0.range.min, 3.0f / 65536.0f);
    EXPECT_FLOAT_EQ(d0.range.max, 3.0f / 65536.0f + p.depthRangeSize);
    EXPECT_EQ(d0.func, 0x0203u);
    EXPECT_FLOAT_EQ(p.depthModeForSublayer(2, gl::DepthMode::ReadOnly).range.min, 5.0f / 65536.0f);

    p.pass = RenderPass::Translucent;
    EXPECT_TRUE(std::holds_alternative<gl::ColorMode::Add>(p.colorModeForRenderPass().blendFunction));
    // The pass is still Translucent here, so both rules apply at once and the result shows which
    // comes first.
    p.debugOptions = MapDebugOptions::Overdraw;
    const auto overdraw = std::get<gl::ColorMode::Add>(p.colorModeForRenderPass().blendFunction);
    EXPECT_EQ(overdraw.src, 0x8001u) << "the overdraw inspector wins over the translucent pass";
    p.debugOptions = 0;
    p.pass = RenderPass::Opaque;
    EXPECT_TRUE(std::holds_alternative<gl::ColorMode::Replace>(p.colorModeForRenderPass().blendFunction));

    qovtest::LogCapture capture;
    // A slot equal to the layer count still passes; the first to be reported is one more, 11 for a
    // count of 10.
    p.currentLayer = 10;
    p.currentLayerConsistencyCheck();
    EXPECT_TRUE(capture.messages().empty());
    p.currentLayer = 11;
    p.currentLayerConsistencyCheck();
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{"currentLayerConsistencyCheck check failed."}));
}

TEST(PaintParameters, ManySlotsShareTheLastRangeInsteadOfWrapping) {
    // A low-zoom grid of 65,536 cells, each a part of one composite layer.
    const TransformState state = test::cameraAt({256, 256}, 0, 0, 2);
    PaintParameters p{test::unusedContext(), state, 0, 1, {}, {}, {}};
    p.layerCount = 65536;
    p.setDepthRangeForLayerCount();
    // Without a limit, 65,536 slots would give 1 - 65538 x 3 / 65536, about -2, which is no usable
    // range.
    EXPECT_GT(p.depthRangeSize, 0.0f);
    float previous = 0;
    // The slots must rise, as each is compared with the one before. They include the last slot
    // under the limit and the first one past it. Slots past the limit share a range, so the
    // comparison allows equal values.
    for (uint32_t slot : {0u, 100u, p.maxLayerSlots() - 1, p.maxLayerSlots(), 65535u}) {
        p.currentLayer = slot;
        const auto d = p.depthModeForSublayer(2, gl::DepthMode::ReadOnly);
        EXPECT_GE(d.range.min, previous) << "slot " << slot << " never comes before a lower slot";
        EXPECT_LE(d.range.max, 1.0f) << "slot " << slot;
        previous = d.range.min;
    }
}

TEST(ClipIDs, MergedAncestorsAndTilesCoveredByChildren) {
    struct Case {
        const char* name;
        std::vector<UnwrappedTileID> tiles;
        std::vector<UnwrappedTileID> masked;
    };
    // Tile 1/0/0 is hidden completely by its four children and then needs no mask. With one child
    // missing, part of it shows and it keeps its own. Tiles of different world copies never cover
    // each other, even with the same canonical id.
    const std::vector<Case> cases = {
        {"covered by four children", {U(1, 0, 0), U(2, 0, 0), U(2, 0, 1), U(2, 1, 0), U(2, 1, 1)},
         {U(2, 0, 0), U(2, 0, 1), U(2, 1, 0), U(2, 1, 1)}},
        {"three children leave the parent", {U(1, 0, 0), U(2, 0, 0), U(2, 0, 1), U(2, 1, 0)},
         {U(1, 0, 0), U(2, 0, 0), U(2, 0, 1), U(2, 1, 0)}},
        {"other wraps stay apart", {U(1, 0, 0), U(1, 0, 0, 1)}, {U(1, 0, 0), U(1, 0, 0, 1)}},
    };
    for (const auto& c : cases) {
        TileSet set("s");
        for (const auto& id : c.tiles) set.add(id);
        // No renderer runs here to mark the tiles, so both flags are set by hand. The comma keeps
        // the two assignments in the one loop body.
        for (auto& r : set.renderTiles) r->needsClipping = true, r->used = true;
        ClipIDGenerator generator;
        generator.update(set.source.getRenderTiles());
        const auto clips = generator.getClipIDs();
        std::vector<UnwrappedTileID> keys;
        for (const auto& entry : clips) keys.push_back(entry.first);
        // Compares order as well as content, so the masked lists above are written in the order in
        // which the generator returns its entries.
        EXPECT_EQ(keys, c.masked) << c.name;
        for (const auto& entry : clips) EXPECT_NE(entry.second.reference, 0) << c.name;
    }
}

TEST(StyleDifference, AddedRemovedChangedByIdentityAndType) {
    const auto a = fillLayer("a");
    const auto b = fillLayer("b");
    const auto c = fillLayer("c");
    // Same id and contents as b but a separate object, which is enough to count as a change.
    const auto b2 = fillLayer("b");
    const auto cLine = lineLayer("c");

    auto same = diffLayers({a, b, c}, {a, b, c});
    EXPECT_TRUE(same.added.empty() && same.removed.empty() && same.changed.empty());

    auto d = diffLayers({a, b, c}, {a, b2, cLine, fillLayer("d")});
    EXPECT_EQ(d.changed.size(), 1u);
    EXPECT_TRUE(d.changed.count("b")) << "same id, new object";
    EXPECT_TRUE(d.removed.count("c") && d.added.count("c")) << "a new type is a removal and an addition";
    EXPECT_TRUE(d.added.count("d"));
    EXPECT_FALSE(d.removed.count("a") || d.added.count("a") || d.changed.count("a"));
    // An added layer counts as a layout difference; one that is in none of the three sets does
    // not.
    EXPECT_TRUE(hasLayoutDifference(d, "d"));
    EXPECT_FALSE(hasLayoutDifference(d, "a"));

    auto gone = diffLayers({a, b, c}, {});
    EXPECT_EQ(gone.removed.size(), 3u);
    EXPECT_EQ(diffLayers({}, {a, b}).added.size(), 2u);
    const auto none = diffLayers({}, {});
    EXPECT_TRUE(none.added.empty() && none.removed.empty() && none.changed.empty());
    // Both lists share the run a, b, so those two match and c alone has moved. A move shows up as
    // a removal and an addition, not as a change, because the object is the same.
    auto moved = diffLayers({a, b, c}, {c, a, b});
    EXPECT_TRUE(moved.changed.empty());
    EXPECT_EQ(moved.removed.size(), moved.added.size());
    EXPECT_TRUE(moved.removed.count("c") && moved.added.count("c")) << "the moved layer, the others match";
}

TEST(StyleDifference, ImagesMatchByIdAndChangeByObject) {
    // Each call makes a new one-pixel image object, so two images with the same id are equal in
    // content but not in identity.
    auto image = [](const std::string& id) {
        PremultipliedImage pixels({1, 1});
        return Immutable<style::Image::Impl>(makeMutable<style::Image::Impl>(id, std::move(pixels), 1.0f));
    };
    const auto buoy = image("buoy");
    const auto wreck = image("wreck");
    const auto buoyAgain = image("buoy"); // equal pixels, new object
    const std::vector<Immutable<style::Image::Impl>> before = {buoy, wreck};

    EXPECT_TRUE(diffImages(before, before).changed.empty());
    const auto d = diffImages(before, {buoyAgain, image("light")});
    EXPECT_TRUE(d.changed.count("buoy")) << "changed although its pixels are equal";
    EXPECT_TRUE(d.removed.count("wreck"));
    EXPECT_TRUE(d.added.count("light"));
    // Three in all: buoy, wreck and light are each reported in one set and no other.
    EXPECT_EQ(d.changed.size() + d.removed.size() + d.added.size(), 3u);
    // The two elements share an id but are different objects, so the check below can tell which of
    // them was kept.
    const auto repeated = diffImages({}, {wreck, image("wreck")});
    ASSERT_EQ(repeated.added.size(), 1u);
    EXPECT_EQ(repeated.added.at("wreck"), wreck) << "a repeated id reports its first element";
}
