// The line bucket: vertex pairs, joins and caps, the distance along the
// line, closed outlines, segments, and lines too long for one segment.

#include "engine/renderer/line_bucket.hpp"
#include "engine/renderer/render_line_layer.hpp"
#include "engine/style/layers/line_layer_impl.hpp"
#include "engine/tiledata/geometry_tile_data.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace navgl;
using style::LineCapType;
using style::LineJoinType;

namespace {

class LineFeature : public GeometryTileFeature {
public:
    explicit LineFeature(FeatureType type_ = FeatureType::LineString, PropertyMap properties_ = {})
        : type(type_), properties(std::move(properties_)) {}
    FeatureType getType() const override { return type; }
    std::optional<Value> getValue(const std::string& key) const override {
        auto it = properties.find(key);
        if (it == properties.end()) return std::nullopt;
        return it->second;
    }
    PropertyMap getProperties() const override { return properties; }
    std::optional<FeatureIdentifier> getID() const override { return std::nullopt; }
    GeometryCollection getGeometries() const override { return {}; }
    FeatureType type;
    PropertyMap properties;
};

style::LineLayoutProperties layoutOf(LineCapType cap, LineJoinType join, float miterLimit = 2.0f) {
    style::LineLayoutProperties layout;
    layout.LineCap = cap;
    layout.LineJoin = join;
    layout.LineMiterLimit = miterLimit;
    return layout;
}

std::unique_ptr<LineBucket> build(const GeometryCoordinates& line, LineCapType cap = LineCapType::Butt,
                                  LineJoinType join = LineJoinType::Miter, FeatureType type = FeatureType::LineString) {
    auto bucket = std::make_unique<LineBucket>(layoutOf(cap, join), 1, 14);
    bucket->addFeature(LineFeature(type), {line});
    return bucket;
}

struct Decoded {
    double ex, ey;
    int direction;
    double distance;
};
Decoded decode(const LineLayoutVertex& v) {
    return {(v.data[0] - 128) / 63.0, (v.data[1] - 128) / 63.0, v.data[2] % 4 - 1,
            (v.data[2] / 4 + v.data[3] * 64) * 2.0};
}

std::size_t triangleCount(const LineBucket& b) {
    return b.triangles.size() / 3;
}

} // namespace

TEST(LineBucket, VertexAndTriangleCountsOfSimpleLines) {
    struct Case {
        const char* name;
        GeometryCoordinates line;
        LineCapType cap;
        std::size_t vertices;
        std::size_t triangles;
    };
    const Case cases[] = {
        {"two equal points", {{10, 10}, {10, 10}}, LineCapType::Butt, 0, 0},
        {"one point", {{10, 10}}, LineCapType::Butt, 0, 0},
        {"straight butt", {{0, 0}, {100, 0}}, LineCapType::Butt, 4, 2},
        {"trailing and leading repeats", {{0, 0}, {0, 0}, {100, 0}, {100, 0}, {100, 0}}, LineCapType::Butt, 4, 2},
        {"straight round caps", {{0, 0}, {100, 0}}, LineCapType::Round, 8, 6},
        {"straight square caps", {{0, 0}, {100, 0}}, LineCapType::Square, 4, 2},
        {"straight through a middle point", {{0, 0}, {50, 0}, {100, 0}}, LineCapType::Butt, 6, 4},
    };
    for (const Case& c : cases) {
        const auto bp = build(c.line, c.cap);
        const LineBucket& b = *bp;
        EXPECT_EQ(b.vertices.size(), c.vertices) << c.name;
        EXPECT_EQ(triangleCount(b), c.triangles) << c.name;
        EXPECT_EQ(b.hasData(), c.vertices > 0) << c.name;
        for (uint16_t index : b.triangles) EXPECT_LT(index, b.vertices.size()) << c.name;
    }
}

TEST(LineBucket, ButtAndRoundCapVertices) {
    const auto buttPtr = build({{0, 0}, {100, 0}});
    const LineBucket& butt = *buttPtr;
    ASSERT_EQ(butt.vertices.size(), 4u);
    // Normal of a line along +x is (0, 1): the first vertex of a pair along
    // it (up -1), the second against it (up +1).
    const Decoded a = decode(butt.vertices[0]), b = decode(butt.vertices[1]);
    EXPECT_EQ(butt.vertices[0].up, -1);
    EXPECT_EQ(butt.vertices[1].up, 1);
    EXPECT_NEAR(a.ex, 0, 1e-9);
    EXPECT_NEAR(a.ey, 1, 1e-9);
    EXPECT_NEAR(b.ey, -1, 1e-9);
    EXPECT_EQ(a.direction, 0);
    EXPECT_EQ(decode(butt.vertices[2]).distance, 100);
    EXPECT_EQ(butt.triangles, (std::vector<uint16_t>{0, 1, 2, 1, 2, 3}));

    // Round caps: at each end a cap pair with round = 1 beside a plain pair.
    const auto roundPtr = build({{0, 0}, {100, 0}}, LineCapType::Round);
    const LineBucket& round = *roundPtr;
    std::vector<int> flags;
    for (const auto& v : round.vertices) flags.push_back(v.round);
    EXPECT_EQ(flags, (std::vector<int>{1, 1, 0, 0, 0, 0, 1, 1}));
    // The start cap reaches back along the line: extrude (-1, 1), direction -1.
    const Decoded cap = decode(round.vertices[0]);
    EXPECT_NEAR(cap.ex, -1, 1e-9);
    EXPECT_NEAR(cap.ey, 1, 1e-9);
    EXPECT_EQ(cap.direction, -1);
    EXPECT_EQ(decode(round.vertices[6]).direction, 1) << "the end cap reaches forward";
}

TEST(LineBucket, MiterSharpCornerAndBevelJoins) {
    // A 60 degree turn: cosHalfAngle = cos 30, one pair at the corner with
    // the join normal x 1.155.
    {
        const double c = std::cos(M_PI / 3), s = std::sin(M_PI / 3);
        const auto bp = build({{0, 0}, {1000, 0}, {int16_t(1000 + 1000 * c), int16_t(1000 * s)}});
        const LineBucket& b = *bp;
        ASSERT_EQ(b.vertices.size(), 6u);
        const Decoded corner = decode(b.vertices[2]);
        EXPECT_NEAR(std::hypot(corner.ex, corner.ey), 1 / std::cos(M_PI / 6), 0.02);
        EXPECT_EQ(b.vertices[2].x, 1000);
    }
    // A right angle is a sharp corner: with long sides one extra pair 240
    // tile units (15 pixels at overscaling 1) before and after it.
    {
        const auto bp = build({{0, 0}, {1000, 0}, {1000, 1000}});
        const LineBucket& b = *bp;
        ASSERT_EQ(b.vertices.size(), 10u);
        EXPECT_EQ(b.vertices[2].x, 760);
        EXPECT_EQ(b.vertices[4].x, 1000);
        EXPECT_EQ(b.vertices[6].y, 240);
        EXPECT_EQ(decode(b.vertices[4]).distance, 1000);
    }
    // Short sides: no extra pairs.
    EXPECT_EQ(build({{0, 0}, {100, 0}, {100, 100}})->vertices.size(), 6u);

    // A bevel join whose end offset lies between -1 and 1 stores direction
    // 0; the corner gets two pairs.
    {
        LineBucket b(layoutOf(LineCapType::Butt, LineJoinType::Bevel), 1, 14);
        const double c = std::cos(M_PI / 3), s = std::sin(M_PI / 3);
        b.addFeature(LineFeature(), {{{0, 0}, {100, 0}, {int16_t(100 + 100 * c), int16_t(100 * s)}}});
        ASSERT_EQ(b.vertices.size(), 8u);
        for (const auto& v : b.vertices) EXPECT_EQ(decode(v).direction, 0);
    }
    // A hairpin with a miter join becomes a flip bevel: two pairs at the
    // corner, of finite extrusion.
    {
        const auto bp = build({{0, 0}, {1000, 0}, {0, 10}});
        const LineBucket& b = *bp;
        EXPECT_EQ(b.vertices.size(), 8u + 4u) << "start, two sharp-corner pairs, two corner pairs, end";
    }
}

TEST(LineBucket, RoundAndFakeRoundJoins) {
    // Round join, 90 degrees: miterLength 1.414 lies between the round
    // limit 1 and 2, so the join is a fan of pie slices.
    LineBucket fake(layoutOf(LineCapType::Butt, LineJoinType::Round), 1, 14);
    fake.addFeature(LineFeature(), {{{0, 0}, {100, 0}, {100, 100}}});
    // n = floor((0.5 - (cos 45 - 0.5)) x 8) = 2: 2 + 1 + 2 slices between
    // two pairs at the corner.
    EXPECT_EQ(fake.vertices.size(), 2u + 2u + 5u + 2u + 2u);
    for (const auto& v : fake.vertices) EXPECT_EQ(v.round, 0);

    // A hairpin with a round join: miterLength beyond 2 gives a real round
    // join (cap pairs with round = 1).
    LineBucket real(layoutOf(LineCapType::Butt, LineJoinType::Round), 1, 14);
    real.addFeature(LineFeature(), {{{0, 0}, {100, 0}, {0, 10}}});
    int rounds = 0;
    for (const auto& v : real.vertices) rounds += v.round;
    EXPECT_EQ(rounds, 4);
}

TEST(LineBucket, DistanceRestartsPast16384) {
    const auto bp = build({{-10000, 0}, {10000, 0}});
        const LineBucket& b = *bp;
    ASSERT_EQ(b.vertices.size(), 6u) << "the end pair is repeated at distance 0";
    EXPECT_EQ(decode(b.vertices[2]).distance, 20000);
    EXPECT_EQ(decode(b.vertices[4]).distance, 0);
    EXPECT_EQ(b.vertices[4].x, 10000);
}

// The pair made again at a distance restart lies on the pair before it:
// no triangle joins the two (it would have no area), and the strip goes on
// from the new pair, whose distance is 0. Every triangle has an area on the
// window (its points are the vertices' positions moved by their
// extrusions), and every vertex is in one but a pair made again at the end.
TEST(LineBucket, ADistanceRestartAddsNoTriangleWithoutArea) {
    struct Case {
        const char* name;
        GeometryCoordinates line;
        LineJoinType join;
        std::vector<uint16_t> triangles;
    };
    const Case cases[] = {
        // Pairs 0-1 at the start, 2-3 at the end, 4-5 again at distance 0.
        {"restart at the end", {{-10000, 0}, {10000, 0}}, LineJoinType::Miter, {0, 1, 2, 1, 2, 3}},
        // The turn's pair 2-3 is made again as 4-5; the next leg starts there.
        {"restart at a turn",
         {{-10000, 0}, {10000, 0}, {20000, 3000}},
         LineJoinType::Miter,
         {0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7}},
        // The round join's last pair is made again; its cap pairs stay whole.
        {"restart in a round join",
         {{-10000, 0}, {10000, 0}, {-10000, 100}},
         LineJoinType::Round,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bp = build(c.line, LineCapType::Butt, c.join);
        const LineBucket& b = *bp;
        if (!c.triangles.empty()) {
            EXPECT_EQ(b.triangles, c.triangles);
        }
        bool restarted = false;
        for (std::size_t k = 1; k < b.vertices.size(); ++k) {
            restarted |= decode(b.vertices[k]).distance == 0 && decode(b.vertices[k - 1]).distance > 16384;
        }
        EXPECT_TRUE(restarted) << "the line restarts its distance";
        ASSERT_EQ(b.triangles.size() % 3, 0u);
        for (std::size_t k = 0; k < b.triangles.size(); k += 3) {
            double x[3], y[3];
            for (int j = 0; j < 3; ++j) {
                const LineLayoutVertex& v = b.vertices[b.triangles[k + j]];
                const Decoded d = decode(v);
                x[j] = v.x + 40 * d.ex;
                y[j] = v.y + 40 * d.ey;
            }
            EXPECT_NE((x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]), 0.0) << "triangle " << k / 3;
        }
        // Every vertex is in a triangle but the pair made again at the very
        // end, which nothing follows.
        const std::size_t n = b.vertices.size();
        const bool againAtTheEnd =
            n >= 4 && decode(b.vertices[n - 2]).distance == 0 && decode(b.vertices[n - 3]).distance > 16384;
        std::vector<bool> used(n, false);
        for (uint16_t index : b.triangles) used[index] = true;
        for (std::size_t k = 0; k < n; ++k) EXPECT_EQ(used[k], k + 2 < n || !againAtTheEnd) << "vertex " << k;
    }
}

TEST(LineBucket, ClosedPolygonOutlineHasJoinsEverywhereAndNoCaps) {
    const GeometryCoordinates ring = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
    const auto bp = build(ring, LineCapType::Round, LineJoinType::Miter, FeatureType::Polygon);
        const LineBucket& b = *bp;
    EXPECT_EQ(b.vertices.size(), 10u) << "one miter pair at each of the five points";
    for (const auto& v : b.vertices) EXPECT_EQ(v.round, 0) << "no round caps on an outline";
    const Decoded first = decode(b.vertices[0]);
    EXPECT_NEAR(std::hypot(first.ex, first.ey), std::sqrt(2.0), 0.02) << "the first point is a corner too";
    // A polygon of two distinct points adds nothing.
    EXPECT_TRUE(build({{0, 0}, {100, 0}}, LineCapType::Butt, LineJoinType::Miter, FeatureType::Polygon)
                    ->vertices.empty());
}

TEST(LineBucket, JoinFromAFeatureProperty) {
    style::LineLayoutProperties layout;
    style::CategoricalStops<LineJoinType> stops({{std::string("r"), LineJoinType::Round}});
    layout.LineJoin = style::SourceFunction<LineJoinType>("join", stops);
    LineBucket bucket(layout, 1, 14);
    EXPECT_EQ(evaluateLineJoin(bucket.layout.join, LineFeature(FeatureType::LineString, {{"join", std::string("r")}}), 14),
              LineJoinType::Round);
    EXPECT_EQ(evaluateLineJoin(bucket.layout.join, LineFeature(FeatureType::LineString, {{"join", std::string("x")}}), 14),
              LineJoinType::Miter);
    EXPECT_EQ(evaluateLineJoin(bucket.layout.join, LineFeature(), 14), LineJoinType::Miter);
}

TEST(LineBucket, LinesShareASegmentUntilItIsFull) {
    LineBucket b(layoutOf(LineCapType::Butt, LineJoinType::Miter), 1, 14);
    // 20000 straight points: 40000 vertices a line.
    GeometryCoordinates line;
    for (int i = 0; i < 20000; ++i) line.emplace_back(int16_t(i - 10000), int16_t(0));
    b.addFeature(LineFeature(), {line});
    ASSERT_EQ(b.segments.size(), 1u);
    b.addFeature(LineFeature(), {line});
    ASSERT_EQ(b.segments.size(), 2u) << "a second line of 40000 vertices does not fit";
    EXPECT_EQ(b.segments[1].vertexOffset, b.segments[0].vertexLength);
    b.addFeature(LineFeature(), {{{0, 0}, {100, 0}}});
    ASSERT_EQ(b.segments.size(), 2u) << "a short line joins the last segment";
    EXPECT_EQ(b.segments[1].vertexOffset + b.segments[1].vertexLength, b.vertices.size());
    EXPECT_EQ(b.triangles.back(), uint16_t(b.segments[1].vertexLength - 1));
}

// Many short lines fill segment after segment; a line that no longer fits
// starts the next one, its indices counted from that segment's start. Each
// line lies on a row of its own, so a triangle whose corners come from two
// rows has indices of the wrong base.
TEST(LineBucket, ShortLinesFillSegmentsWithIndicesOfTheirOwnSegment) {
    struct Case {
        const char* name;
        LineCapType cap;
        LineJoinType join;
        int points;
        int lines;
    };
    const std::vector<Case> cases = {
        {"straight butt lines of 1000 points", LineCapType::Butt, LineJoinType::Miter, 1000, 70},
        {"zigzags with round joins", LineCapType::Round, LineJoinType::Round, 300, 60},
        {"lines of 1023 points", LineCapType::Square, LineJoinType::Bevel, 1023, 70},
    };
    for (const auto& c : cases) {
        LineBucket b(layoutOf(c.cap, c.join), 1, 14);
        for (int j = 0; j < c.lines; ++j) {
            const int16_t row = int16_t(j * 100 - 3000);
            GeometryCoordinates line;
            for (int i = 0; i < c.points; ++i) {
                const bool zig = c.join == LineJoinType::Round && i % 2;
                line.emplace_back(int16_t(i * 7 - 4000), int16_t(row + (zig ? 40 : 0)));
            }
            b.addFeature(LineFeature(), {line});
        }
        ASSERT_GE(b.segments.size(), 3u) << c.name;
        std::size_t indices = 0;
        for (const Segment& segment : b.segments) {
            ASSERT_EQ(segment.indexOffset, indices) << c.name;
            ASSERT_LE(segment.vertexLength, LineBucket::maxSegmentVertices) << c.name;
            for (std::size_t t = segment.indexOffset; t < segment.indexOffset + segment.indexLength; t += 3) {
                int16_t rows[3];
                for (int k = 0; k < 3; ++k) {
                    const uint16_t index = b.triangles[t + k];
                    ASSERT_LT(index, segment.vertexLength) << c.name;
                    rows[k] = int16_t((b.vertices[segment.vertexOffset + index].y + 3000 + 50) / 100);
                }
                ASSERT_TRUE(rows[0] == rows[1] && rows[1] == rows[2]) << c.name << ", triangle at " << t;
            }
            indices += segment.indexLength;
        }
        EXPECT_EQ(indices, b.triangles.size()) << c.name;
        EXPECT_EQ(b.segments.back().vertexOffset + b.segments.back().vertexLength, b.vertices.size()) << c.name;
    }
}

TEST(LineBucket, ALineOfMoreThan65535VerticesIsSplitNotLost) {
    qovtest::LogCapture log;
    LineBucket b(layoutOf(LineCapType::Butt, LineJoinType::Miter), 1, 14);
    GeometryCoordinates line;
    for (int x = -32000; x <= 32000; ++x) line.emplace_back(int16_t(x), int16_t(0));
    b.addFeature(LineFeature(), {line});
    const std::size_t n = b.vertices.size();
    ASSERT_GT(n, 65535u);
    ASSERT_GE(b.segments.size(), 2u);

    // Every triangle of the strip is drawn exactly once through some
    // segment, with indices inside its segment's range.
    std::set<std::size_t> firsts;
    for (const auto& s : b.segments) {
        EXPECT_LE(s.vertexLength, 65535u);
        for (std::size_t i = s.indexOffset; i < s.indexOffset + s.indexLength; i += 3) {
            std::size_t lo = SIZE_MAX;
            for (std::size_t k = 0; k < 3; ++k) {
                EXPECT_LT(b.triangles[i + k], s.vertexLength);
                lo = std::min(lo, std::size_t(s.vertexOffset + b.triangles[i + k]));
            }
            EXPECT_TRUE(firsts.insert(lo).second) << "triangle at " << lo << " drawn twice";
        }
    }
    EXPECT_EQ(firsts.size(), triangleCount(b));
    EXPECT_EQ(*firsts.rbegin(), n - 3);
    EXPECT_EQ(b.segments.back().vertexOffset + b.segments.back().vertexLength, n);

    // A line after it still draws.
    const std::size_t before = triangleCount(b);
    b.addFeature(LineFeature(), {{{0, 0}, {100, 0}}});
    EXPECT_EQ(triangleCount(b), before + 2);
    const Segment& last = b.segments.back();
    for (std::size_t i = last.indexOffset; i < last.indexOffset + last.indexLength; ++i) {
        EXPECT_LT(b.triangles[i], last.vertexLength);
    }
}

TEST(LineBucket, QueryRadiusOfALineLayer) {
    auto impl = makeMutable<style::LineLayer::Impl>("roads", "chart");
    impl->paint.LineWidth.value = 4.0f;
    impl->paint.LineGapWidth.value = 2.0f;
    impl->paint.LineOffset.value = -1.0f;
    impl->paint.LineTranslate.value = style::Float2{{3, 4}};
    RenderLineLayer layer{Immutable<style::LineLayer::Impl>(std::move(impl))};
    layer.evaluate(PropertyEvaluationParameters{});
    LineBucket bucket(1, 0);
    EXPECT_FLOAT_EQ(bucket.getQueryRadius(layer), 1 + 5 + 5);
}
