// The line render layer on the recording fake GL: passes, the chart
// markers and their bucket kinds, composite parts in depth slots of their
// own, dashes and dash arrays that cannot be drawn, offset lines, and the
// scissor box of each tile.

#include "renderer_support.hpp"

#include "engine/renderer/line_bucket.hpp"
#include "engine/renderer/render_line_layer.hpp"
#include "engine/renderer/renderer.hpp"
#include "engine/symbols/line_atlas.hpp"
#include "tests/engine/gl/fake_context_fixture.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <limits>
#include <thread>

using namespace navgl;
using namespace rendertest;

namespace {

template <class Edit>
Immutable<style::LineLayer::Impl> line(const std::string& id, Edit edit) {
    auto impl = makeMutable<style::LineLayer::Impl>(id, "chart");
    edit(impl->paint);
    return Immutable<style::LineLayer::Impl>(std::move(impl));
}
Immutable<style::LineLayer::Impl> line(const std::string& id) {
    return line(id, [](style::LinePaintProperties&) {});
}

std::size_t renderWarnings(const qovtest::LogCapture& log) {
    return std::count_if(log.lines.begin(), log.lines.end(), [](const qovtest::LogLine& l) {
        return l.severity == EventSeverity::Warning && l.event == Event::Render;
    });
}

struct NoValues : GeometryTileFeature {
    FeatureType getType() const override { return FeatureType::LineString; }
    std::optional<Value> getValue(const std::string&) const override { return std::nullopt; }
    PropertyMap getProperties() const override { return {}; }
    std::optional<FeatureIdentifier> getID() const override { return std::nullopt; }
    GeometryCollection getGeometries() const override { return {}; }
};

std::unique_ptr<LineBucket> lineBucket(const Immutable<style::LineLayer::Impl>& impl, float zoom) {
    RenderLineLayer layer(impl);
    PropertyEvaluationParameters parameters;
    parameters.z = zoom;
    layer.evaluate(parameters);
    auto bucket = layer.createBucket(1, zoom);
    bucket->addFeature(NoValues(), {{{100, 100}, {8000, 100}, {8000, 8000}}});
    return bucket;
}

// A composite line bucket over parts with their own ids and paint values.
class CompositeLines : public Bucket, public CompositeLineBucket {
public:
    struct Part {
        std::string id;
        LineEvaluated evaluated;
        std::unique_ptr<LineBucket> bucket;
    };
    void add(const Immutable<style::LineLayer::Impl>& impl, float zoom) {
        PropertyEvaluationParameters parameters;
        parameters.z = zoom;
        parts.push_back({impl->id, evaluateLine(impl->paint, parameters), lineBucket(impl, zoom)});
    }
    void upload(gl::Context& context) override {
        for (auto& p : parts) p.bucket->upload(context);
        uploaded = true;
    }
    bool hasData() const override { return true; }
    std::size_t getPartCount() const override { return parts.size(); }
    std::size_t partCount() const override { return parts.size(); }
    LinePart part(std::size_t i) override { return {parts[i].id, parts[i].evaluated, *parts[i].bucket}; }
    std::vector<Part> parts;
};

class LineLayerTest : public qovtest::FakeContextTest {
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
    std::vector<std::string> frame(const std::vector<Immutable<style::Layer::Impl>>& layers) {
        qovtest::fakeGl().take();
        renderer->render(RenderFrame{state, layers});
        return qovtest::fakeGl().take();
    }
    static std::size_t count(const std::vector<std::string>& calls, const std::string& prefix) {
        return std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    }
    // The uploads of the dash atlas: texture uploads other than the frame
    // history's 256 x 1 opacities, which the first frame makes.
    static std::size_t dashAtlasUploads(const std::vector<std::string>& calls) {
        return std::count_if(calls.begin(), calls.end(), [](const std::string& c) {
            return c.rfind("glTexImage2D", 0) == 0 && c.find(", 256, 1, 0,") == std::string::npos;
        });
    }
    static std::vector<float> depthNears(const std::vector<std::string>& calls) {
        std::vector<float> result;
        for (const auto& c : calls) {
            if (c.rfind("glDepthRangef", 0) == 0) result.push_back(std::stof(c.substr(c.find('(') + 1)));
        }
        return result;
    }

    TransformState state = test::cameraAt({256, 256}, 0, 0, 12);
    TileSet chart{"chart"};
    std::unique_ptr<Renderer> renderer;
};

} // namespace

TEST(LineLayer, PassesFollowOpacityColourAndWidth) {
    struct Case {
        const char* name;
        std::function<void(style::LinePaintProperties&)> edit;
        bool draws;
    };
    const style::SourceFunction<float> byDepth("depth", style::IdentityStops<float>());
    const Case cases[] = {
        {"defaults", [](style::LinePaintProperties&) {}, true},
        {"width 0", [](style::LinePaintProperties& p) { p.LineWidth.value = 0.0f; }, false},
        {"opacity 0", [](style::LinePaintProperties& p) { p.LineOpacity.value = 0.0f; }, false},
        {"colour alpha 0", [](style::LinePaintProperties& p) { p.LineColor.value = Color{1, 0, 0, 0}; }, false},
        {"data-driven width", [&](style::LinePaintProperties& p) { p.LineWidth.value = byDepth; }, true},
        {"data-driven opacity", [&](style::LinePaintProperties& p) { p.LineOpacity.value = byDepth; }, true},
    };
    for (const Case& c : cases) {
        for (const char* id : {"roads", "__carc__roads", "__ihmap__roads"}) {
            RenderLineLayer layer(line(id, c.edit));
            layer.evaluate(PropertyEvaluationParameters{});
            EXPECT_EQ(layer.hasRenderPass(RenderPass::Translucent), c.draws) << c.name << " " << id;
            EXPECT_FALSE(layer.hasRenderPass(RenderPass::Opaque)) << c.name << " " << id;
        }
    }
    // Composite layers always draw translucent, whatever their own values.
    RenderLineLayer composite(line("__comp__roads", [](style::LinePaintProperties& p) { p.LineWidth.value = 0.0f; }));
    composite.evaluate(PropertyEvaluationParameters{});
    EXPECT_TRUE(composite.hasRenderPass(RenderPass::Translucent));
    EXPECT_FALSE(composite.hasTransition());
    // A marker after the first character does not count.
    RenderLineLayer ordinary(line("x__comp__", [](style::LinePaintProperties& p) { p.LineWidth.value = 0.0f; }));
    ordinary.evaluate(PropertyEvaluationParameters{});
    EXPECT_FALSE(ordinary.hasRenderPass(RenderPass::Translucent));
    EXPECT_FALSE(ordinary.impl().isComposite());
}

TEST(LineLayer, FloorWidthIsTheWidthAtTheIntegerZoom) {
    style::ExponentialStops<float> stops({{10.0f, 2.0f}, {11.0f, 4.0f}});
    const auto impl = line("roads", [&](style::LinePaintProperties& p) {
        p.LineWidth.value = style::CameraFunction<float>(stops);
    });
    PropertyEvaluationParameters parameters;
    parameters.z = 10.5f;
    const LineEvaluated e = evaluateLine(impl->paint, parameters);
    EXPECT_FLOAT_EQ(std::get<float>(e.width), 3.0f);
    EXPECT_FLOAT_EQ(std::get<float>(e.floorWidth), 2.0f);
}

TEST_F(LineLayerTest, PlainAndDashedLinesDrawWithTheirPrograms) {
    const auto plain = line("plain", [](style::LinePaintProperties& p) { p.LineColor.value = Color::red(); });
    const auto dashed = line("dashed", [](style::LinePaintProperties& p) {
        p.LineDasharray.value = std::vector<float>{2, 1};
        p.LinePattern.value = std::string("ignored");
    });
    auto& tile = chart.add(U(12, 2048, 2048));
    tile.buckets["plain"] = lineBucket(plain, 12);
    tile.buckets["dashed"] = lineBucket(dashed, 12);

    auto calls = frame({plain});
    EXPECT_EQ(count(calls, "glDrawElements(0x0004"), 2u) << "the clipping mask and the line";
    EXPECT_EQ(dashAtlasUploads(calls), 0u);

    calls = frame({dashed});
    EXPECT_EQ(count(calls, "glDrawElements(0x0004"), 2u) << "a dash array wins over the pattern";
    EXPECT_EQ(dashAtlasUploads(calls), 1u) << "the dash atlas is uploaded";
    calls = frame({dashed});
    EXPECT_EQ(dashAtlasUploads(calls), 0u) << "and not again while it is unchanged";

    // A pattern alone waits for the image atlas: the tile is skipped.
    const auto patterned = line("patterned", [](style::LinePaintProperties& p) { p.LinePattern.value = std::string("x"); });
    tile.buckets["patterned"] = lineBucket(patterned, 12);
    calls = frame({patterned});
    EXPECT_EQ(count(calls, "glDrawElements(0x0004"), 1u) << "only the clipping mask";
}

// A tile's lines are shaded only inside the tile's box (its square a pixel
// wider each side, cut to the viewport): the share of its buffer that lies
// over the neighbour never reaches the fragment stage. The 256-pixel view
// at zoom 12 is centred on the corner of tiles 2047 and 2048 of row 2048,
// which lie below the centre, one each side. Their edges run between
// pixels, so each box is exactly the tile's pixels, which clip it alone:
// no clip mask is drawn and no stencil test set. With the view half a
// pixel to the east the middle edge runs through pixel centres and the
// tiles keep their masks and the wider boxes. The scissor test is off
// again after the layer, as it was before it.
TEST_F(LineLayerTest, EachTileIsShadedOnlyInsideItsBox) {
    const auto plain = line("plain");
    chart.add(U(12, 2047, 2048)).buckets["plain"] = lineBucket(plain, 12);
    chart.add(U(12, 2048, 2048)).buckets["plain"] = lineBucket(plain, 12);
    context->viewport = gl::value::Viewport::Type{0, 0, {256, 256}};
    const auto exactCalls = frame({plain});
    std::vector<std::string> exact;
    for (const auto& c : exactCalls)
        if (c.rfind("glScissor(", 0) == 0) exact.push_back(c);
    std::sort(exact.begin(), exact.end());
    EXPECT_EQ(exact, (std::vector<std::string>{"glScissor(0, 0, 128, 128)", "glScissor(128, 0, 128, 128)"}));
    EXPECT_EQ(count(exactCalls, "glDrawElements(0x0004"), 2u) << "the two lines, and no clip mask";
    EXPECT_EQ(count(exactCalls, "glEnable(0x0b90)") + count(exactCalls, "glEnable(0x0B90)"), 0u) << "no stencil test";

    // Half a pixel at zoom 12: 360 / (512 x 4096) / 2 degrees.
    state = test::cameraAt({256, 256}, 0, 180.0 / (512 * 4096), 12);
    const auto calls = frame({plain});
    std::vector<std::string> scissors;
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i].rfind("glScissor(", 0) == 0) {
            scissors.push_back(calls[i]);
            at.push_back(i);
        }
    std::sort(scissors.begin(), scissors.end());
    EXPECT_EQ(scissors, (std::vector<std::string>{"glScissor(0, 0, 129, 129)", "glScissor(126, 0, 130, 129)"}));
    EXPECT_EQ(count(calls, "glDrawElements(0x0004"), 4u) << "two clip masks and the two lines";
    // Each box holds for the draw after it; the test is switched on for the
    // tiles and off after them.
    ASSERT_EQ(at.size(), 2u);
    for (std::size_t k = 0; k < at.size(); ++k) {
        const std::size_t end = k + 1 < at.size() ? at[k + 1] : calls.size();
        std::size_t draws = 0;
        for (std::size_t i = at[k]; i < end; ++i) draws += calls[i].rfind("glDrawElements(0x0004", 0) == 0;
        EXPECT_EQ(draws, 1u) << "the line of the tile after " << calls[at[k]];
    }
    EXPECT_EQ(count(calls, "glEnable(0x0c11)") + count(calls, "glEnable(0x0C11)"), 1u);
    const auto lastDisable = std::find_if(calls.rbegin(), calls.rend(), [](const std::string& c) {
        return c == "glDisable(0x0c11)" || c == "glDisable(0x0C11)";
    });
    ASSERT_NE(lastDisable, calls.rend()) << "the scissor test is left on";
    EXPECT_LT(std::size_t(calls.rend() - lastDisable - 1), calls.size());
    EXPECT_GT(std::size_t(calls.rend() - lastDisable - 1), at.back());

    // Without a viewport known, nothing is cut.
    context->viewport = gl::value::Viewport::Type{0, 0, {0, 0}};
    EXPECT_EQ(count(frame({plain}), "glScissor("), 0u);
}

TEST_F(LineLayerTest, DashArraysThatCannotBeLaidOutDrawSolidAndLogOnce) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::vector<float>> bad = {{0, 0}, {-1, 2}, {nan, 1}, {inf, 1}, {1e30f, 1}, {1e-9f, 1e-9f}};
    for (const auto& dashes : bad) {
        EXPECT_FALSE(LineAtlas::isUsableDashArray(dashes));
        qovtest::LogCapture log;
        const auto impl = line("dashed", [&](style::LinePaintProperties& p) { p.LineDasharray.value = dashes; });
        auto& tile = chart.add(U(12, 2048, 2048));
        tile.buckets["dashed"] = lineBucket(impl, 12);
        for (int i = 0; i < 2; ++i) {
            const auto calls = frame({impl});
            EXPECT_EQ(count(calls, "glDrawElements(0x0004"), 2u) << "drawn solid: " << dashes[0];
            EXPECT_EQ(dashAtlasUploads(calls), 0u) << dashes[0];
        }
        EXPECT_EQ(renderWarnings(log), 1u) << dashes[0];
        chart.source.tiles.clear();
    }
    EXPECT_TRUE(LineAtlas::isUsableDashArray({0, 2}));
    EXPECT_TRUE(LineAtlas::isUsableDashArray({3}));
}

TEST_F(LineLayerTest, ABucketOfTheWrongKindIsSkippedAndLoggedOnce) {
    qovtest::LogCapture log;
    const auto plainImpl = line("roads");
    const std::vector<std::string> ids = {"__comp__a", "__carc__b", "__ihmap__c", "d"};
    std::vector<Immutable<style::Layer::Impl>> layers;
    auto& tile = chart.add(U(12, 2048, 2048));
    for (const auto& id : ids) {
        layers.push_back(line(id));
        // Chart layers given a plain line bucket, the plain layer a fill bucket.
        if (id == "d") {
            tile.buckets[id] = std::make_unique<FillBucket>();
        } else {
            tile.buckets[id] = lineBucket(plainImpl, 12);
        }
    }
    for (int i = 0; i < 2; ++i) {
        const auto calls = frame(layers);
        EXPECT_EQ(count(calls, "glDrawElements(0x0004"), 1u) << "only the clipping mask";
    }
    EXPECT_EQ(renderWarnings(log), ids.size()) << "one warning a layer";
}

TEST_F(LineLayerTest, CompositePartsDrawFirstPartOnTop) {
    auto composite = std::make_unique<CompositeLines>();
    for (const char* id : {"p0", "p1", "p2"}) composite->add(line(id), 12);
    const auto comp = line("__comp__roads");
    auto& tile = chart.add(U(12, 2048, 2048));
    tile.buckets["__comp__roads"] = std::move(composite);
    // Under an opaque fill, which writes depth at slot 0, the parts
    // p0, p1, p2 lie at slots 3, 2, 1, each at sublayer 0:
    // near = (slot + 1) x 3 x epsilon.
    const auto cover = fill("cover", [](style::FillPaintProperties& p) {
        p.FillColor.value = Color::black();
        p.FillAntialias.value = false;
    });
    tile.buckets["cover"] = fillBucket(cover, 12, {{square(0, 0, 4096, 4096)}});
    auto calls = frame({comp, cover});
    auto nears = depthNears(calls);
    ASSERT_GE(nears.size(), 3u);
    const float eps = 1.0f / 65536.0f;
    EXPECT_NEAR(nears[nears.size() - 3], 12 * eps, 1e-9);
    EXPECT_NEAR(nears[nears.size() - 2], 9 * eps, 1e-9);
    EXPECT_NEAR(nears[nears.size() - 1], 6 * eps, 1e-9);

    // Alone, above every layer that writes depth, they draw without the
    // depth test: no depth range of their own.
    calls = frame({comp});
    EXPECT_EQ(count(calls, "glDrawElements(0x0004"), 1u + 3u);
    nears = depthNears(calls);
    EXPECT_TRUE(std::none_of(nears.begin(), nears.end(), [](float n) { return n > 0; })) << nears.size();

    // A composite bucket without parts draws nothing.
    tile.buckets["__comp__roads"] = std::make_unique<CompositeLines>();
    EXPECT_EQ(count(frame({comp}), "glDrawElements(0x0004"), 1u);
}

TEST(LineLayer, OffsetLine) {
    EXPECT_TRUE(offsetLine({{{0, 0}, {100, 0}}}, 0).empty());
    // A two-point line moves by the offset along its normal (0, 1).
    EXPECT_EQ(offsetLine({{{0, 0}, {100, 0}}}, 10), (GeometryCollection{{{0, 10}, {100, 10}}}));
    // A right angle: the corner moves along the miter, sqrt 2 further.
    EXPECT_EQ(offsetLine({{{0, 0}, {100, 0}, {100, 100}}}, 10)[0][1], (GeometryCoordinate{90, 10}));
    // Where the line turns back on itself or repeats a point there is no
    // miter (c = 0): the point keeps its place and nothing is infinite.
    EXPECT_EQ(offsetLine({{{0, 0}, {100, 0}, {0, 0}}}, 10)[0][1], (GeometryCoordinate{100, 0}));
    EXPECT_EQ(offsetLine({{{0, 0}, {0, 0}, {100, 0}}}, 10)[0][0], (GeometryCoordinate{0, 0}));
}

namespace {

struct GeometryFeature : GeometryTileFeature {
    explicit GeometryFeature(GeometryCollection g, FeatureType t = FeatureType::LineString)
        : geometry(std::move(g)), type(t) {}
    FeatureType getType() const override { return type; }
    std::optional<Value> getValue(const std::string&) const override { return std::nullopt; }
    PropertyMap getProperties() const override { return {}; }
    std::optional<FeatureIdentifier> getID() const override { return std::nullopt; }
    GeometryCollection getGeometries() const override { return geometry; }
    GeometryCollection geometry;
    FeatureType type;
};

// A 2 x 2 query square centred on (x, y).
GeometryCoordinates queryAt(int16_t x, int16_t y) {
    return square(int16_t(x - 1), int16_t(y - 1), int16_t(x + 1), int16_t(y + 1));
}

} // namespace

TEST(LineLayer, HitTestUsesTheDrawnWidthAndOffset) {
    const GeometryFeature feature({{{0, 0}, {1000, 0}}});
    struct Case {
        const char* name;
        float width, gap, offset;
        int16_t y;
        bool hit;
    };
    // Pixels to tile units 8: width 2 with gap 3 is 7 px wide, 28 tile
    // units each side; an offset of 10 px moves the line 80 tile units.
    for (const Case& c : {Case{"inside the half width", 2, 3, 0, 26, true}, Case{"beyond it", 2, 3, 0, 31, false},
                          Case{"on the offset line", 1, 0, 10, 80, true},
                          Case{"on the line's own place", 1, 0, 10, 0, false},
                          Case{"no gap", 2, 0, 0, 10, false}}) {
        RenderLineLayer layer(line("roads", [&](style::LinePaintProperties& p) {
            p.LineWidth.value = c.width;
            p.LineGapWidth.value = c.gap;
            p.LineOffset.value = c.offset;
        }));
        layer.evaluate(PropertyEvaluationParameters{});
        EXPECT_EQ(layer.queryIntersectsFeature(queryAt(500, c.y), feature, 0, 0, 8), c.hit) << c.name;
    }
    RenderLineLayer layer(line("roads", [](style::LinePaintProperties& p) {
        p.LineWidth.value = 2.0f;
        p.LineGapWidth.value = 3.0f;
    }));
    layer.evaluate(PropertyEvaluationParameters{});
    EXPECT_FLOAT_EQ(layer.getLineWidth(feature, 0), 7.0f);
}

TEST(LineLayer, TransitionsMixNumbersAndColoursAndHoldTheRest) {
    using namespace std::chrono_literals;
    const TimePoint t0 = TimePoint{} + 10s;
    const auto before = line("roads", [](style::LinePaintProperties& p) {
        p.LineColor.value = Color{1, 0, 0, 1};
        p.LineWidth.value = 2.0f;
        p.LineDasharray.value = std::vector<float>{1, 1};
    });
    const auto after = line("roads", [](style::LinePaintProperties& p) {
        p.LineColor = {Color{0, 0, 1, 1}, style::TransitionOptions(std::chrono::milliseconds(300))};
        p.LineWidth.value = 4.0f; // no options of its own: the style's apply
        p.LineDasharray = {std::vector<float>{3, 1}, style::TransitionOptions(std::chrono::milliseconds(300))};
    });
    RenderLineLayer layer(before);
    layer.transition({t0, {}});
    auto at = [&](std::chrono::milliseconds dt) {
        PropertyEvaluationParameters e;
        e.now = t0 + dt;
        layer.evaluate(e);
        return layer.evaluated;
    };
    EXPECT_FALSE(layer.hasTransition());
    layer.setImpl(after);
    layer.transition({t0, {}});
    EXPECT_TRUE(layer.hasTransition());

    const auto half = at(150ms);
    const float eased = float(util::UnitBezier(0, 0, 0.25, 1).solve(0.5, 0.001));
    const Color c = std::get<Color>(half.color);
    EXPECT_NEAR(c.r, 1 - eased, 1e-5);
    EXPECT_NEAR(c.b, eased, 1e-5);
    EXPECT_FLOAT_EQ(std::get<float>(half.width), 4.0f) << "no transition without options";
    EXPECT_EQ(half.dasharray.from, (std::vector<float>{1, 1})) << "lists hold the old value";
    EXPECT_TRUE(layer.hasTransition());

    const auto done = at(300ms);
    EXPECT_EQ(std::get<Color>(done.color), (Color{0, 0, 1, 1}));
    EXPECT_EQ(done.dasharray.from, (std::vector<float>{3, 1}));
    EXPECT_FALSE(layer.hasTransition()) << "the prior is dropped at the end";

    // A delay: the old value shows until it has passed; style-wide options
    // fill the parts a property leaves unset.
    const auto delayed = line("roads", [](style::LinePaintProperties& p) { p.LineWidth.value = 8.0f; });
    layer.setImpl(delayed);
    layer.transition({t0 + 1s, style::TransitionOptions(std::chrono::milliseconds(100), std::chrono::milliseconds(50))});
    PropertyEvaluationParameters e;
    e.now = t0 + 1s + 40ms;
    layer.evaluate(e);
    EXPECT_FLOAT_EQ(std::get<float>(layer.evaluated.width), 4.0f);
    e.now = t0 + 1s + 150ms;
    layer.evaluate(e);
    EXPECT_FLOAT_EQ(std::get<float>(layer.evaluated.width), 8.0f);

    // A feature function takes effect at once.
    const auto byDepth = line("roads", [](style::LinePaintProperties& p) {
        p.LineWidth = {style::SourceFunction<float>("depth", style::IdentityStops<float>()),
                       style::TransitionOptions(std::chrono::milliseconds(300))};
    });
    layer.setImpl(byDepth);
    layer.transition({t0 + 2s, {}});
    e.now = t0 + 2s + 10ms;
    layer.evaluate(e);
    EXPECT_FALSE(isConstant(layer.evaluated.width));
    EXPECT_FALSE(layer.hasTransition());
}

namespace {

// An instruction bucket of two marker quads, one texture each.
class Markers : public Bucket, public MarkerInstructionBucket {
public:
    void upload(gl::Context&) override { uploaded = true; }
    bool hasData() const override { return true; }
    void prepare(PaintParameters& parameters) override {
        ++prepares;
        if (indexBuffer) return;
        struct Vertex {
            int16_t pos[2], tex[2], offset[2];
        };
        std::vector<Vertex> v;
        for (int16_t q = 0; q < 2; ++q) {
            for (int16_t c = 0; c < 4; ++c) v.push_back({{int16_t(1000 * q), 0}, {c, c}, {c, c}});
        }
        vertices = parameters.context.createVertexBuffer(v);
        indexBuffer = parameters.context.createIndexBuffer(std::vector<uint16_t>{0, 1, 2, 1, 2, 3, 0, 1, 2, 1, 2, 3});
        segments.emplace_back(0, 0, 4, 6);
        segments.emplace_back(4, 6, 4, 6);
    }
    Draw draw() override {
        gl::AttributeBindings layout = {gl::attributeBinding(0x1402, 2, 0, *vertices, 12),
                                        gl::attributeBinding(0x1402, 2, 4, *vertices, 12),
                                        gl::attributeBinding(0x1402, 2, 8, *vertices, 12)};
        return {layout, &*indexBuffer, &segments, &callback};
    }
    struct Callback : gl::SegmentCallback {
        void operator()(std::size_t i) override { seen.push_back(i); }
        std::vector<std::size_t> seen;
    } callback;
    std::optional<gl::VertexBuffer> vertices;
    std::optional<gl::IndexBuffer> indexBuffer;
    SegmentVector segments;
    int prepares = 0;
};

class Heatmap : public Bucket, public InterpHeatmapDrawable {
public:
    void upload(gl::Context&) override { uploaded = true; }
    bool hasData() const override { return true; }
    void draw(PaintParameters& p, const std::string& id, const RenderTile& tile) override {
        drawn.push_back(id + "@" + std::to_string(tile.id.canonical.x) + ":" +
                        (p.pass == RenderPass::Translucent ? "translucent" : "opaque"));
    }
    std::vector<std::string> drawn;
};

} // namespace

TEST_F(LineLayerTest, InstructionMarkersAndHeatMapsDrawFromTheirBuckets) {
    auto& a = chart.add(U(12, 2048, 2048));
    auto& b = chart.add(U(12, 2049, 2048));
    auto markers = std::make_unique<Markers>();
    Markers* m = markers.get();
    a.buckets["__carc__lights"] = std::move(markers);
    auto heat = std::make_unique<Heatmap>();
    Heatmap* h = heat.get();
    b.buckets["__ihmap__sst"] = std::move(heat);
    const auto carc = line("__carc__lights");
    const auto ihmap = line("__ihmap__sst");
    renderer->setLayerFactory([](Immutable<style::Layer::Impl> impl) { return RenderLayer::create(impl); });

    const auto calls = frame({carc, ihmap});
    EXPECT_EQ(m->prepares, 1);
    EXPECT_EQ(m->callback.seen, (std::vector<std::size_t>{0, 1})) << "each segment's texture before it";
    EXPECT_EQ(count(calls, "glDrawElements(0x0004"), 2u + 2u) << "two clipping masks, two marker quads";
    EXPECT_EQ(h->drawn, (std::vector<std::string>{"__ihmap__sst@2049:translucent"}));
    EXPECT_FALSE(renderer->getRenderLayer("__carc__lights")->hasTransition());

    frame({carc, ihmap});
    EXPECT_EQ(m->prepares, 2) << "asked every frame, built once";
}

TEST(LineLayer, MarkerTestsFromManyThreadsAtOnce) {
    // Tile workers and the render thread ask about one shared description
    // concurrently (checked under the thread sanitizer).
    const auto comp = line("__comp__depcnt");
    std::vector<std::thread> workers;
    std::atomic<int> composite{0}, other{0};
    for (int i = 0; i < 8; ++i) {
        workers.emplace_back([&] {
            composite += comp->isComposite();
            other += comp->isInstruction() + comp->isInterpHeatmap();
        });
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(composite.load(), 8);
    EXPECT_EQ(other.load(), 0);
}
