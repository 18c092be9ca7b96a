// The fill layers' draw list on the recording fake GL: a script of frames
// (steady frames, paint, layer, bucket and tile changes, foreign GL state)
// issues exactly the calls of the regular path, call for call, with and
// without vertex-array objects; and the list is used where it should be.

#include "renderer_support.hpp"

#include "engine/renderer/draw_list.hpp"
#include "engine/renderer/renderer.hpp"
#include "tests/support/fake_gl/fake_gl.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace navgl;
using namespace rendertest;

namespace {

using Layers = std::vector<Immutable<style::Layer::Impl>>;

Immutable<style::FillLayer::Impl> paint(const std::string& id, std::function<void(style::FillPaintProperties&)> edit) {
    return fill(id, [&](style::FillPaintProperties& p) { edit(p); });
}

// One run of the script: a fresh fake GL, context, tiles and renderer.
struct Scene {
    explicit Scene(bool vertexArrays) {
        qovtest::resetFakeGl();
        gl::gl_detail::resetRendererTextForTesting();
        context = std::make_unique<gl::Context>();
        if (vertexArrays) {
            qovtest::enableAllFakeExtensions();
            context->initializeExtensions(qovtest::fakeGlLookup);
        }
        renderer = std::make_unique<Renderer>(*context, 1.0f);
        renderer->addSource(chart.source);
    }
    ~Scene() {
        renderer.reset();
        chart.tiles.clear();
        context.reset();
    }
    void addBuckets(const Immutable<style::FillLayer::Impl>& impl, int16_t inset) {
        for (auto& tile : chart.tiles) {
            tile->buckets[impl->id] = fillBucket(impl, 12, {{square(inset, inset, 8000 - inset, 8000 - inset)},
                                                             {square(100, 100, 300, 300 + inset)}});
        }
    }
    std::vector<std::string> frame(const Layers& layers, double zoom = 12) {
        const TransformState camera = test::cameraAt({512, 512}, 0, 0, zoom);
        qovtest::fakeGl().take();
        renderer->render(RenderFrame{camera, layers});
        return qovtest::fakeGl().take();
    }
    const RenderFillLayer* layer(const std::string& id) {
        return dynamic_cast<const RenderFillLayer*>(renderer->getRenderLayer(id));
    }

    std::unique_ptr<gl::Context> context;
    TileSet chart{"chart"};
    std::unique_ptr<Renderer> renderer;
};

struct Script {
    std::vector<std::vector<std::string>> frames;
    std::size_t listSegments = 0;      // kept by the plain layers at the end
    std::size_t dataDrivenSegments = 0; // kept by the data-driven layer
    std::size_t constantSegments = 0;   // kept by it while its values were constant
};

Script runScript(bool vertexArrays) {
    Scene scene(vertexArrays);
    for (uint32_t t = 0; t < 3; ++t) scene.chart.add(U(12, 2047 + t, 2047));

    const auto opaque = paint("opaque", [](auto& p) { p.FillColor.value = Color::red(); });
    const auto translucent = paint("translucent", [](auto& p) {
        p.FillColor.value = Color{0, 0, 1, 1};
        p.FillOpacity.value = 0.5f;
    });
    const auto noOutline = paint("no-outline", [](auto& p) {
        p.FillColor.value = Color{0, 1, 0, 1};
        p.FillAntialias.value = false;
    });
    const auto ownOutline = paint("own-outline", [](auto& p) {
        p.FillColor.value = Color{0.5f, 0.5f, 0, 0.5f};
        p.FillOutlineColor.value = Color::black();
    });
    const auto moved = paint("moved", [](auto& p) {
        p.FillColor.value = Color{0, 0.5f, 0.5f, 1};
        p.FillTranslate.value = style::Float2{{8, -4}};
    });
    const auto dataDriven = paint("data-driven", [](auto& p) {
        p.FillColor.value = style::DataDrivenPropertyValue<Color>(style::SourceFunction<Color>(
            "k", style::ExponentialStops<Color>({{1.0f, Color{1, 0, 0, 1}}, {2.0f, Color{0, 0, 1, 1}}}, 1.0f)));
    });
    const auto capped = paint("capped", [](auto& p) {
        p.FillColor.value = Color{0.2f, 0.2f, 0.2f, 1};
        p.DisableAtMaxZoom.value = 12.2f;
    });
    const auto later = paint("later", [](auto& p) { p.FillColor.value = Color{0.3f, 0.1f, 0.6f, 0.7f}; });
    int16_t inset = 0;
    for (const auto& impl : {opaque, translucent, noOutline, ownOutline, moved, dataDriven, capped, later}) {
        scene.addBuckets(impl, inset += 50);
    }

    Script script;
    Layers layers{opaque, translucent, noOutline, ownOutline, moved, dataDriven, capped};
    script.frames.push_back(scene.frame(layers));
    script.frames.push_back(scene.frame(layers)); // steady
    // Paint changes: the opaque layer turns translucent and the other way.
    layers[0] = paint("opaque", [](auto& p) {
        p.FillColor.value = Color::red();
        p.FillOpacity.value = 0.6f;
    });
    layers[1] = paint("translucent", [](auto& p) { p.FillColor.value = Color{0, 0, 1, 1}; });
    script.frames.push_back(scene.frame(layers));
    // Reordered: depth slots and the translucent order change.
    std::swap(layers[2], layers[4]);
    script.frames.push_back(scene.frame(layers));
    // A layer removed, another added.
    layers.erase(layers.begin() + 3);
    layers.push_back(later);
    script.frames.push_back(scene.frame(layers));
    // A bucket replaced (most likely at the freed one's address), then
    // uploaded; a tile leaves.
    auto& first = *scene.chart.tiles[0];
    first.buckets["opaque"] = nullptr;
    first.buckets["opaque"] = fillBucket(opaque, 12, {{square(1000, 1000, 2000, 2000)}});
    script.frames.push_back(scene.frame(layers));
    scene.chart.source.tiles.pop_back();
    script.frames.push_back(scene.frame(layers));
    // Zoomed past the capped layer's limit, and back.
    script.frames.push_back(scene.frame(layers, 12.5));
    script.frames.push_back(scene.frame(layers, 12));
    // The data-driven layer turns constant (its buckets keep their function
    // binders), then data-driven again.
    const std::size_t driven = std::size_t(
        std::find_if(layers.begin(), layers.end(), [](const auto& l) { return l->id == "data-driven"; }) -
        layers.begin());
    layers[driven] = paint("data-driven", [](auto& p) { p.FillColor.value = Color{0.9f, 0.1f, 0.1f, 1}; });
    script.frames.push_back(scene.frame(layers));
    script.frames.push_back(scene.frame(layers)); // steady
    const std::size_t drivenKept = scene.layer("data-driven")->drawList().segmentCount();
    layers[driven] = dataDriven;
    script.frames.push_back(scene.frame(layers));
    // Foreign GL code ran: every cached state is issued again.
    scene.context->setDirtyState();
    script.frames.push_back(scene.frame(layers));
    script.frames.push_back(scene.frame(layers)); // steady

    for (const char* id : {"opaque", "translucent", "no-outline", "moved", "later"}) {
        script.listSegments += scene.layer(id)->drawList().segmentCount();
    }
    script.dataDrivenSegments = scene.layer("data-driven")->drawList().segmentCount();
    script.constantSegments = drivenKept;
    // A new renderer over the same buckets starts with empty lists.
    scene.renderer = std::make_unique<Renderer>(*scene.context, 1.0f);
    scene.renderer->addSource(scene.chart.source);
    script.frames.push_back(scene.frame(layers));
    script.frames.push_back(scene.frame(layers)); // steady
    return script;
}

struct ListSwitch {
    explicit ListSwitch(bool on) { DrawList::setEnabled(on); }
    ~ListSwitch() { DrawList::setEnabled(true); }
};

} // namespace

TEST(DrawList, FramesIssueTheRegularPathsCallsInOrder) {
    for (const bool vertexArrays : {false, true}) {
        Script regular, listed;
        {
            ListSwitch off(false);
            regular = runScript(vertexArrays);
        }
        listed = runScript(vertexArrays);
        ASSERT_EQ(regular.frames.size(), listed.frames.size());
        for (std::size_t f = 0; f < regular.frames.size(); ++f) {
            const auto& a = regular.frames[f];
            const auto& b = listed.frames[f];
            EXPECT_GT(a.size(), 20u) << "frame " << f << " draws";
            EXPECT_EQ(a.size(), b.size()) << "frame " << f << ", vertex arrays " << vertexArrays;
            for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
                if (a[i] != b[i]) {
                    ADD_FAILURE() << "frame " << f << ", vertex arrays " << vertexArrays << ", call " << i
                                  << ": regular " << a[i] << ", list " << b[i];
                    break;
                }
            }
        }
        EXPECT_EQ(regular.listSegments, 0u);
        EXPECT_GT(listed.listSegments, 0u) << "the plain layers draw from their lists";
        EXPECT_EQ(listed.dataDrivenSegments, 0u) << "data-driven values take the regular path";
        EXPECT_GT(listed.constantSegments, 0u) << "function binders with constant values are listed";
    }
}

// A list follows its tiles until a tile, a bucket or any bucket's upload
// says otherwise; a stamp renewed behind the same pointer drops the runs.
TEST(DrawList, FollowsUntilTilesBucketsOrUploadsChange) {
    BucketTile tile(U(12, 1, 1));
    RenderTile renderTile(U(12, 1, 1), tile);
    PartsBucket first, second;
    first.drawStamp = newDrawStamp();
    second.drawStamp = newDrawStamp();

    DrawList list;
    const auto followBoth = [&] {
        list.begin();
        list.follow(0, renderTile, &first);
        list.follow(1, renderTile, &second);
        list.finish(2);
    };
    followBoth();
    EXPECT_TRUE(list.isFollowing(2));
    EXPECT_FALSE(list.isFollowing(3)) << "another tile count";
    EXPECT_EQ(list.state(0, 0), DrawList::RunState::Unknown);

    list.markRegular(0, 0);
    followBoth();
    EXPECT_EQ(list.state(0, 0), DrawList::RunState::Regular) << "the same bucket keeps its runs";

    first.drawStamp = newDrawStamp(); // uploaded again
    EXPECT_FALSE(list.isFollowing(2)) << "a bucket was uploaded since";
    followBoth();
    EXPECT_EQ(list.state(0, 0), DrawList::RunState::Unknown) << "a renewed stamp drops the runs";
    EXPECT_TRUE(list.isFollowing(2));

    PartsBucket unstamped;
    list.begin();
    list.follow(0, renderTile, &unstamped);
    list.finish(1);
    EXPECT_EQ(list.state(0, 0), DrawList::RunState::Regular) << "a bucket without a stamp is never kept";
    EXPECT_EQ(list.tileCount(), 1u);

    list.unfollow();
    EXPECT_FALSE(list.isFollowing(1));
    followBoth();
    list.clear();
    EXPECT_FALSE(list.isFollowing(0));
    EXPECT_EQ(list.tileCount(), 0u);
}
