// The circle bucket (corner-coded quads, points outside the tile, segments)
// and the circle render layer (passes, pitch uniforms, tile clipping).

#include "renderer_support.hpp"

#include "engine/camera/unit_bezier.hpp"
#include "engine/renderer/circle_bucket.hpp"
#include "engine/renderer/render_circle_layer.hpp"
#include "engine/renderer/renderer.hpp"
#include "tests/engine/gl/fake_context_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace navgl;
using namespace rendertest;

namespace {

// A point feature without properties, id or geometry. The bucket tests pass the points to
// addFeature themselves, so getGeometries can stay empty; the hit test overrides it.
struct Points : GeometryTileFeature {
    FeatureType getType() const override { return FeatureType::Point; }
    std::optional<Value> getValue(const std::string&) const override { return std::nullopt; }
    PropertyMap getProperties() const override { return {}; }
    std::optional<FeatureIdentifier> getID() const override { return std::nullopt; }
    GeometryCollection getGeometries() const override { return {}; }
};

// Edits the paint properties while the Impl is still mutable, then moves it into the Immutable
// that the render layer takes. The source id matches the fixture's TileSet.
template <class Edit>
Immutable<style::CircleLayer::Impl> circle(const std::string& id, Edit edit) {
    auto impl = makeMutable<style::CircleLayer::Impl>(id, "chart");
    edit(impl->paint);
    return Immutable<style::CircleLayer::Impl>(std::move(impl));
}

} // namespace

// A point becomes four vertices at its doubled position, with the corner in the lowest bit: x is 2
// * 100 plus 0 or 1, y is 2 * 200 plus 0 or 1. The two triangles share the diagonal from vertex 0
// to vertex 2.
TEST(CircleBucket, CornerCodedQuads) {
    CircleBucket bucket;
    bucket.addFeature(Points(), {{{100, 200}}});
    std::vector<std::pair<int, int>> v;
    for (const auto& p : bucket.vertices) v.emplace_back(p.x, p.y);
    EXPECT_EQ(v, (std::vector<std::pair<int, int>>{{200, 400}, {201, 400}, {201, 401}, {200, 401}}));
    EXPECT_EQ(bucket.triangles, (std::vector<uint16_t>{0, 1, 2, 0, 3, 2}));

    CircleBucket multi;
    multi.addFeature(Points(), {{{1, 1}, {2, 2}, {3, 3}}});
    EXPECT_EQ(multi.vertices.size(), 12u);
    EXPECT_EQ(multi.triangles.size(), 6u * 3);
}

// In mode 0, 8191 is kept, while 8192 and -1 lie outside the tile and are dropped. Mode 1 keeps
// those two but still has a limit: doubled for the vertex, -20000 would be -40000, below the
// 16-bit minimum of -32768.
TEST(CircleBucket, PointsOutsideTheTileOnlyInStillImages) {
    struct Case {
        GeometryCoordinate point;
        uint32_t mode;
        bool kept;
    };
    for (const Case& c : {Case{{8192, 10}, 0, false}, Case{{8192, 10}, 1, true}, Case{{-1, 0}, 0, false},
                          Case{{-1, 0}, 1, true}, Case{{8191, 0}, 0, true}, Case{{-20000, 0}, 1, false}}) {
        CircleBucket bucket(c.mode);
        bucket.addFeature(Points(), {{c.point}});
        EXPECT_EQ(bucket.hasData(), c.kept) << c.point.x << " mode " << c.mode;
    }
}

// 16383 points use 65532 vertices, and one more would make 65536, beyond the largest 16-bit value.
// So the last point opens a segment at offset 65532, and its quad is again 0, 1, 2, 0, 3, 2.
TEST(CircleBucket, The16384thPointStartsASecondSegment) {
    CircleBucket bucket;
    GeometryCoordinates points(16384, GeometryCoordinate{10, 10});
    bucket.addFeature(Points(), {points});
    ASSERT_EQ(bucket.segments.size(), 2u);
    EXPECT_EQ(bucket.segments[0].vertexLength, 16383u * 4);
    EXPECT_EQ(bucket.segments[1].vertexOffset, 16383u * 4);
    EXPECT_EQ(bucket.triangles.back(), 2u) << "indices restart in the new segment";
}

TEST(CircleLayer, PassesAndQueryRadius) {
    struct Case {
        const char* name;
        std::function<void(style::CirclePaintProperties&)> edit;
        bool draws;
    };
    const style::SourceFunction<float> bySize("size", style::IdentityStops<float>());
    // The pass is dropped when neither radius nor stroke has a size, or when both colours are
    // fully clear. A data-driven radius does not count as zero, so in the last case the colours
    // decide.
    const Case cases[] = {
        {"defaults", [](style::CirclePaintProperties&) {}, true},
        {"stroke only",
         [](style::CirclePaintProperties& p) {
             p.CircleRadius.value = 0.0f;
             p.CircleStrokeWidth.value = 2.0f;
         },
         true},
        {"no radius, no stroke", [](style::CirclePaintProperties& p) { p.CircleRadius.value = 0.0f; }, false},
        {"opacity 0, stroke opacity 1", [](style::CirclePaintProperties& p) { p.CircleOpacity.value = 0.0f; }, true},
        {"data-driven radius, both colours clear",
         [&](style::CirclePaintProperties& p) {
             p.CircleRadius.value = bySize;
             p.CircleColor.value = Color{1, 0, 0, 0};
             p.CircleStrokeColor.value = Color{0, 0, 0, 0};
         },
         false},
    };
    for (const Case& c : cases) {
        RenderCircleLayer layer(circle("c", c.edit));
        layer.evaluate(PropertyEvaluationParameters{});
        EXPECT_EQ(layer.hasRenderPass(RenderPass::Translucent), c.draws) << c.name;
        EXPECT_FALSE(layer.hasRenderPass(RenderPass::Opaque)) << c.name;
    }

    RenderCircleLayer moved(circle("c", [](style::CirclePaintProperties& p) {
        p.CircleTranslate.value = style::Float2{{3, 4}};
    }));
    moved.evaluate(PropertyEvaluationParameters{});
    // The translation (3, 4) has length 5, and the default radius adds another 5.
    EXPECT_FLOAT_EQ(CircleBucket().getQueryRadius(moved), 10.0f);
    RenderFillLayer fill(rendertest::fill("f", [](style::FillPaintProperties&) {}));
    EXPECT_FLOAT_EQ(CircleBucket().getQueryRadius(fill), 0.0f);
}

class CircleLayerTest : public qovtest::FakeContextTest {
protected:
    // The tiles own buckets, which must go while the context still exists. As a member, chart
    // would otherwise be destroyed only after the base TearDown.
    void TearDown() override {
        chart.tiles.clear();
        FakeContextTest::TearDown();
    }
    TileSet chart{"chart"};
};

// The tile is of zoom 3 and the camera at zoom 5. A pixel covers 8192 / 512 = 16 tile units at
// zoom 3 and half as many with each further zoom, hence 4. Auto gives the same result as Viewport.
TEST_F(CircleLayerTest, PitchAlignmentPicksTheExtrusionScale) {
    const TransformState state = test::cameraAt({256, 256}, 0, 0, 5);
    auto& tile = chart.add(U(3, 4, 4));
    RenderTile renderTile(U(3, 4, 4), tile);
    PaintParameters parameters{*context, state};
    parameters.setUpFromState();

    struct Case {
        style::AlignmentType alignment;
        bool pitchWithMap;
    };
    for (const Case c : {Case{style::AlignmentType::Map, true}, Case{style::AlignmentType::Viewport, false},
                         Case{style::AlignmentType::Auto, false}}) {
        RenderCircleLayer layer(circle("c", [&](style::CirclePaintProperties& p) { p.CirclePitchAlignment.value = c.alignment; }));
        PropertyEvaluationParameters e;
        e.z = 5;
        layer.evaluate(e);
        const CircleUniforms u = circleUniforms(layer.evaluated, renderTile, parameters);
        EXPECT_EQ(u.pitchWithMap, c.pitchWithMap);
        if (c.pitchWithMap) {
            EXPECT_FLOAT_EQ(u.extrudeScale[0], 4.0f) << "one pixel is 4 tile units two zooms in";
            EXPECT_FLOAT_EQ(u.extrudeScale[1], 4.0f);
        } else {
            EXPECT_EQ(u.extrudeScale, parameters.pixelsToGLUnits);
        }
        EXPECT_TRUE(u.scaleWithMap);
    }
}

// Draws one bucket in both map modes and compares the recorded GL calls. The bucket is stored
// under "c", the id of its layer, in a tile of the source added to the renderer.
TEST_F(CircleLayerTest, StillImagesClipCirclesToTheirTile) {
    const TransformState state = test::cameraAt({256, 256}, 0, 0, 12);
    Renderer renderer(*context, 1.0f);
    renderer.addSource(chart.source);
    const auto impl = circle("c", [](style::CirclePaintProperties&) {});
    RenderCircleLayer layer(impl);
    layer.evaluate(PropertyEvaluationParameters{});
    auto bucket = layer.createBucket(0, 12);
    bucket->addFeature(Points(), {{{4096, 4096}}});
    chart.add(U(12, 2048, 2048)).buckets["c"] = std::move(bucket);

    // The stencil test of the circle draw (the last one set before its
    // draw call): on in still images, off (always) interactively.
    auto lastStencilFunc = [&](MapMode mode) {
        // Empties the call log, so that calls from the setup or an earlier frame are not taken for
        // this frame's.
        qovtest::fakeGl().take();
        RenderFrame frame{state, {impl}};
        frame.mapMode = mode;
        frame.stillImageRequested = true;
        renderer.render(frame);
        std::string last;
        for (const auto& c : qovtest::fakeGl().take()) {
            if (c.rfind("glStencilFunc", 0) == 0) last = c;
        }
        return last;
    };
    EXPECT_EQ(lastStencilFunc(MapMode::Continuous).rfind("glStencilFunc(0x0207", 0), 0u);
    EXPECT_EQ(lastStencilFunc(MapMode::Still).rfind("glStencilFunc(0x0202", 0), 0u) << "equal to the clip";
}

// The circle at x = 100 reaches to 100 + 5 * 2 = 110. The square around 108 spans 107 to 109 and
// hits; the one around 113 starts at 112 and misses, although the 20 px stroke would reach 40
// units further.
TEST(CircleLayer, HitTestUsesTheRadiusNotTheStroke) {
    struct PointFeature : Points {
        GeometryCollection getGeometries() const override { return {{{100, 100}}}; }
    } feature;
    // A radius function of a property the feature lacks, without a default:
    // 5 px, 10 tile units at 2 tile units a pixel.
    RenderCircleLayer layer(circle("c", [](style::CirclePaintProperties& p) {
        p.CircleRadius.value = style::SourceFunction<float>("r", style::IdentityStops<float>());
        p.CircleStrokeWidth.value = 20.0f;
    }));
    layer.evaluate(PropertyEvaluationParameters{});
    auto queryAt = [](int16_t x) { return square(int16_t(x - 1), 99, int16_t(x + 1), 101); };
    EXPECT_TRUE(layer.queryIntersectsFeature(queryAt(108), feature, 0, 0, 2));
    EXPECT_FALSE(layer.queryIntersectsFeature(queryAt(113), feature, 0, 0, 2)) << "only on the stroke ring";
}

TEST(CircleLayer, TransitionsMixTheRadiusAndHoldThePitchAlignment) {
    using namespace std::chrono_literals;
    const TimePoint t0 = TimePoint{} + 10s;
    RenderCircleLayer layer(circle("buoys", [](style::CirclePaintProperties& p) {
        p.CircleRadius.value = 4.0f;
        p.CirclePitchAlignment.value = style::AlignmentType::Viewport;
    }));
    // Makes radius 4 and Viewport the current state, so that the next Impl has old values to start
    // from.
    layer.transition({t0, {}});
    layer.setImpl(circle("buoys", [](style::CirclePaintProperties& p) {
        p.CircleRadius.value = 12.0f;
        p.CirclePitchAlignment.value = style::AlignmentType::Map;
    }));
    layer.transition({t0, style::TransitionOptions(std::chrono::milliseconds(200))});
    ASSERT_TRUE(layer.hasTransition());
    // Returns a copy, so the later call does not change half. The calls go forward in time,
    // because reaching the end drops the old values.
    auto at = [&](std::chrono::milliseconds dt) {
        PropertyEvaluationParameters e;
        e.now = t0 + dt;
        layer.evaluate(e);
        return layer.evaluated;
    };
    // 100 of 200 ms is a linear progress of 0.5, which the easing curve turns into the share of
    // the way from 4 to 12.
    const float eased = float(util::UnitBezier(0, 0, 0.25, 1).solve(0.5, 0.001));
    const CircleEvaluated half = at(100ms);
    EXPECT_NEAR(std::get<float>(half.radius), 4 + 8 * eased, 1e-4);
    EXPECT_EQ(half.pitchAlignment, style::AlignmentType::Viewport) << "enumerations hold the old value";
    const CircleEvaluated done = at(200ms);
    EXPECT_FLOAT_EQ(std::get<float>(done.radius), 12.0f);
    EXPECT_EQ(done.pitchAlignment, style::AlignmentType::Map);
    EXPECT_FALSE(layer.hasTransition()) << "the prior is dropped at the end";
}
