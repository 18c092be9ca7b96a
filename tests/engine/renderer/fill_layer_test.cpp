// The fill render layer on the recording fake GL: passes, the zoom limit of
// "disable-at-max-zoom", and composite parts in depth slots of their own.

#include "renderer_support.hpp"

#include "engine/renderer/renderer.hpp"
#include "tests/engine/gl/fake_context_fixture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace navgl;
using namespace rendertest;

namespace {

class FillLayerTest : public qovtest::FakeContextTest {
protected:
    void SetUp() override {
        FakeContextTest::SetUp();
        renderer = std::make_unique<Renderer>(*context, 1.0f);
        renderer->addSource(chart.source);
    }
    void TearDown() override {
        renderer.reset();
        chart.tiles.clear();
        FakeContextTest::TearDown();
    }
    // Renders the layers and returns the GL calls of the frame.
    std::vector<std::string> frame(const std::vector<Immutable<style::Layer::Impl>>& layers, double zoom) {
        state = test::cameraAt({256, 256}, 0, 0, zoom);
        qovtest::fakeGl().take();
        renderer->render(RenderFrame{state, layers});
        return qovtest::fakeGl().take();
    }
    static std::size_t count(const std::vector<std::string>& calls, const std::string& prefix) {
        return std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    }

    TransformState state = test::cameraAt({256, 256}, 0, 0, 12);
    TileSet chart{"chart"};
    std::unique_ptr<Renderer> renderer;
};

} // namespace

TEST_F(FillLayerTest, DisableAtMaxZoomStopsDrawingAboveItsValue) {
    struct Case {
        double zoom;
        std::size_t draws; // the clipping mask, the interior
    };
    const auto impl = fill("depth", [](style::FillPaintProperties& p) {
        p.DisableAtMaxZoom.value = 12.0f;
        p.FillColor.value = Color::red();
        p.FillAntialias.value = false;
    });
    chart.add(U(12, 2048, 2048)).buckets["depth"] = fillBucket(impl, 12, {{square(0, 0, 8192, 8192)}});
    for (const Case c : {Case{11.5, 2}, Case{12.0, 2}, Case{12.01, 1}}) {
        const auto calls = frame({impl}, c.zoom);
        EXPECT_EQ(count(calls, "glDrawElements"), c.draws) << "zoom " << c.zoom;
    }
}

TEST_F(FillLayerTest, OpaqueFillsWriteDepthAndOthersDrawTranslucentWithOutline) {
    const auto opaque = fill("land", [](style::FillPaintProperties& p) { p.FillColor.value = Color::red(); });
    RenderFillLayer layer(opaque);
    layer.evaluate(PropertyEvaluationParameters{});
    EXPECT_TRUE(layer.hasRenderPass(RenderPass::Opaque));
    EXPECT_TRUE(layer.hasRenderPass(RenderPass::Translucent)) << "for the antialiased outline";

    const auto noOutline = fill("land", [](style::FillPaintProperties& p) {
        p.FillColor.value = Color::red();
        p.FillAntialias.value = false;
    });
    layer.setImpl(noOutline);
    layer.evaluate(PropertyEvaluationParameters{});
    EXPECT_TRUE(layer.hasRenderPass(RenderPass::Opaque));
    EXPECT_FALSE(layer.hasRenderPass(RenderPass::Translucent));

    const auto halfway = fill("land", [](style::FillPaintProperties& p) { p.FillOpacity.value = 0.5f; });
    layer.setImpl(halfway);
    layer.evaluate(PropertyEvaluationParameters{});
    EXPECT_FALSE(layer.hasRenderPass(RenderPass::Opaque));
    EXPECT_TRUE(layer.hasRenderPass(RenderPass::Translucent));

    // A frame of the opaque fill: interior with depth writes, outline as lines.
    chart.add(U(12, 2048, 2048)).buckets["land"] = fillBucket(opaque, 12, {{square(0, 0, 8192, 8192)}});
    const auto calls = frame({opaque}, 12);
    EXPECT_EQ(count(calls, "glDrawElements(0x0004"), 2u) << "the clipping mask and the interior";
    EXPECT_EQ(count(calls, "glDrawElements(0x0001"), 1u) << "the outline";
    EXPECT_GE(count(calls, "glDepthMask(1)") + count(calls, "glDepthMask(0x0001)"), 1u);
}

TEST_F(FillLayerTest, CompositePartsDrawInTheirOwnSlotsReversedInTheOpaquePass) {
    // Three opaque parts under the composite layer, above a plain fill.
    auto composite = std::make_unique<CompositeBucket>();
    for (const char* id : {"p0", "p1", "p2"}) {
        composite->add(fill(id,
                            [](style::FillPaintProperties& p) {
                                p.FillColor.value = Color::blue();
                                p.FillAntialias.value = false;
                            }),
                       12, {{square(0, 0, 4096, 4096)}});
    }
    const auto comp = fill("__comp__depare", [](style::FillPaintProperties&) {});
    const auto below = fill("land", [](style::FillPaintProperties& p) {
        p.FillColor.value = Color::red();
        p.FillAntialias.value = false;
    });
    auto& tile = chart.add(U(12, 2048, 2048));
    tile.buckets["__comp__depare"] = std::move(composite);
    tile.buckets["land"] = fillBucket(below, 12, {{square(0, 0, 8192, 8192)}});

    const auto calls = frame({below, comp}, 12);
    ASSERT_EQ(renderer->drawList().size(), 2u);
    EXPECT_EQ(renderer->drawList()[0].layerIndex, 0u);
    EXPECT_EQ(renderer->drawList()[1].layerIndex, 3u) << "the composite layer takes a slot per part";
    RenderLayer* layer = renderer->getRenderLayer("__comp__depare");
    EXPECT_TRUE(layer->hasRenderPass(RenderPass::Opaque) && layer->hasRenderPass(RenderPass::Translucent));
    EXPECT_FALSE(layer->hasTransition());

    // Depth ranges of the interiors: parts 2, 1, 0 at slots 0, 1, 2, then
    // the plain fill at slot 3, each at sublayer 1.
    std::vector<std::string> ranges;
    for (const auto& c : calls) {
        if (c.rfind("glDepthRangef", 0) == 0) ranges.push_back(c);
    }
    ASSERT_GE(ranges.size(), 4u);
    auto nearOf = [](const std::string& c) { return std::stof(c.substr(c.find('(') + 1)); };
    const float eps = 1.0f / 65536.0f;
    EXPECT_NEAR(nearOf(ranges[ranges.size() - 4]), 4 * eps, 1e-9);
    EXPECT_NEAR(nearOf(ranges[ranges.size() - 3]), 7 * eps, 1e-9);
    EXPECT_NEAR(nearOf(ranges[ranges.size() - 2]), 10 * eps, 1e-9);
    EXPECT_NEAR(nearOf(ranges[ranges.size() - 1]), 13 * eps, 1e-9);
}

TEST_F(FillLayerTest, LayersFindTheirBucketsAndVertexArraysAgainWhenTheLayerSetChanges) {
    // Two tiles with a bucket for each of three layers; a layer is found by
    // the key of its id, so reordering, removing and adding layers between
    // frames draws exactly the buckets of the layers in the frame, with the
    // vertex arrays they made the first time.
    std::map<std::string, Immutable<style::FillLayer::Impl>> layers;
    for (const char* id : {"land", "sea", "marsh"}) {
        layers.emplace(id, fill(id, [](style::FillPaintProperties& p) {
                           p.FillColor.value = Color::red();
                           p.FillAntialias.value = false;
                       }));
    }
    for (uint32_t x : {2048u, 2049u}) {
        auto& tile = chart.add(U(12, x, 2048));
        for (const auto& layer : layers) {
            tile.buckets[layer.first] = fillBucket(layer.second, 12, {{square(0, 0, 8192, 8192)}});
        }
    }
    const std::vector<std::vector<std::string>> frames = {
        {"land", "sea"}, {"sea", "land"}, {"land"}, {"marsh", "land"}, {"land", "sea", "marsh"}, {}, {"sea"},
    };
    for (const auto& ids : frames) {
        std::vector<Immutable<style::Layer::Impl>> frameLayers;
        std::string name;
        for (const auto& id : ids) {
            frameLayers.push_back(layers.at(id));
            name += id + " ";
        }
        const auto calls = frame(frameLayers, 12);
        // Two clipping masks, then one interior per layer and tile.
        EXPECT_EQ(count(calls, "glDrawElements"), 2 + 2 * ids.size()) << name;
        ASSERT_EQ(renderer->drawList().size(), ids.size()) << name;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(renderer->drawList()[i].layer.getID(), ids[ids.size() - 1 - i]) << name;
        }
    }
    // Each bucket's segment holds the one vertex array of its layer, made on
    // the layer's first frame and found again on every later one.
    for (const auto& tile : chart.tiles) {
        for (const auto& bucket : tile->buckets) {
            const auto& segments = static_cast<const FillBucket&>(*bucket.second).triangleSegments;
            ASSERT_EQ(segments.size(), 1u);
            EXPECT_EQ(segments[0].vertexArrays.size(), 1u) << bucket.first;
        }
    }
}

TEST(FillLayer, CompositeMarkerOnlyAtTheStart) {
    EXPECT_TRUE(RenderFillLayer(fill("__comp__grid__1", [](style::FillPaintProperties&) {})).isComposite());
    EXPECT_FALSE(RenderFillLayer(fill("x__comp__", [](style::FillPaintProperties&) {})).isComposite());
}

TEST(FillLayer, QueryRadiusIsTheTranslateLength) {
    const auto moved = fill("moved", [](style::FillPaintProperties& p) { p.FillTranslate.value = style::Float2{{3, 4}}; });
    RenderFillLayer layer(moved);
    layer.evaluate(PropertyEvaluationParameters{});
    FillBucket bucket;
    EXPECT_FLOAT_EQ(bucket.getQueryRadius(layer), 5.0f);
    std::vector<std::string> log;
    RecordingLayer other(lineLayer("line"), log, RenderPass::Translucent);
    EXPECT_FLOAT_EQ(bucket.getQueryRadius(other), 0.0f);
}

TEST(FillLayer, CompositeTestFromManyThreadsAtOnce) {
    // Tile workers ask about one shared description concurrently (checked
    // under the thread sanitizer).
    const auto comp = fill("__comp__depare", [](style::FillPaintProperties&) {});
    std::vector<std::thread> workers;
    std::atomic<int> yes{0};
    for (int i = 0; i < 8; ++i) {
        workers.emplace_back([&] {
            if (RenderFillLayer(comp).isComposite()) ++yes;
        });
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(yes.load(), 8);
}
