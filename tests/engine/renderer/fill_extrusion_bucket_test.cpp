// The fill-extrusion bucket: roofs and walls, their normals and edge
// distances, segments that never pass 16-bit indices, binders.

#include "extrusion_support.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace navgl;
using namespace rendertest;

namespace {

const auto plain = extrusion("box", [](style::FillExtrusionPaintProperties&) {});

bool isRoof(const FillExtrusionLayoutVertex& v) { return v.normal[2] == 16384; }

double ringArea(const GeometryCoordinates& ring) {
    double sum = 0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        sum += double(ring[i].x) * ring[i + 1].y - double(ring[i + 1].x) * ring[i].y;
    }
    return std::fabs(sum) / 2;
}

// Checks that every segment stays within 16-bit reach, that the segments
// tile the vertex and index lists, and returns the roof area and the number
// of wall quads.
struct Totals {
    double roofArea = 0;
    std::size_t wallTriangles = 0;
};
Totals checkSegments(const FillExtrusionBucket& bucket) {
    Totals totals;
    uint64_t vertexEnd = 0;
    uint64_t indexEnd = 0;
    for (const Segment& s : bucket.triangleSegments) {
        EXPECT_LE(s.vertexLength, 65535u);
        EXPECT_EQ(s.vertexOffset, vertexEnd);
        EXPECT_EQ(s.indexOffset, indexEnd);
        vertexEnd += s.vertexLength;
        indexEnd += s.indexLength;
        for (uint64_t t = 0; t < s.indexLength; t += 3) {
            const FillExtrusionLayoutVertex* v[3];
            for (int k = 0; k < 3; ++k) {
                const uint16_t index = bucket.triangles[s.indexOffset + t + k];
                EXPECT_LT(index, s.vertexLength);
                if (index >= s.vertexLength) return totals;
                v[k] = &bucket.vertices[s.vertexOffset + index];
            }
            if (isRoof(*v[0]) && isRoof(*v[1]) && isRoof(*v[2])) {
                totals.roofArea += std::fabs(double(v[1]->pos[0] - v[0]->pos[0]) * (v[2]->pos[1] - v[0]->pos[1]) -
                                             double(v[2]->pos[0] - v[0]->pos[0]) * (v[1]->pos[1] - v[0]->pos[1])) /
                                   2;
            } else {
                ++totals.wallTriangles;
            }
        }
    }
    EXPECT_EQ(vertexEnd, bucket.vertices.size());
    EXPECT_EQ(indexEnd, bucket.triangles.size());
    return totals;
}

// A ring of n points (the last repeating the first) round a centre.
GeometryCoordinates circle(std::size_t n, double radius) {
    GeometryCoordinates ring;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double a = 2 * M_PI * double(i) / double(n - 1);
        ring.push_back({int16_t(std::lround(4096 + radius * std::cos(a))), int16_t(std::lround(4096 + radius * std::sin(a)))});
    }
    ring.push_back(ring.front());
    return ring;
}

} // namespace

TEST(FillExtrusionBucket, AClosedSquareGivesARoofAndFourWalls) {
    auto bucket = extrusionBucket(plain, 14, {{square(0, 0, 100, 100)}});
    ASSERT_EQ(bucket->vertices.size(), 21u); // 5 x 5 - 4
    ASSERT_EQ(bucket->triangleSegments.size(), 1u);
    EXPECT_EQ(bucket->triangleSegments[0].vertexLength, 21u);
    int roofs = 0;
    for (const auto& v : bucket->vertices) {
        if (!isRoof(v)) continue;
        ++roofs;
        EXPECT_EQ(v.normal, (std::array<int16_t, 3>{{1, 0, 16384}}));
    }
    EXPECT_EQ(roofs, 5);
    const Totals totals = checkSegments(*bucket);
    EXPECT_EQ(totals.wallTriangles, 8u);
    EXPECT_DOUBLE_EQ(totals.roofArea, 100.0 * 100.0);
    EXPECT_TRUE(bucket->hasData());
}

TEST(FillExtrusionBucket, WallNormalsMarkTopAndBase) {
    struct Case {
        GeometryCoordinate from, to;
        int16_t nx, ny; // at the base; the top adds 1 to nx
    };
    const Case cases[] = {
        {{0, 0}, {10, 0}, 0, 16384},
        {{0, 0}, {0, 10}, -16384, 0},
        {{10, 0}, {0, 0}, 0, -16384},
        {{0, 0}, {10, 10}, -11586, 11585}, // floor(-0.7071 x 8192) x 2, (0.7071 x 16384) towards zero
        {{5, 5}, {5, 5}, 0, 0},            // a zero-length edge still gets a wall, facing nowhere
    };
    for (const Case& c : cases) {
        auto bucket = extrusionBucket(plain, 14, {{{c.from, c.to, {int16_t(c.from.x + 3), int16_t(c.from.y + 7)}}}});
        // Roof vertex 0, then the wall of edge 1: (to, base), (to, top), (from, base), (from, top).
        ASSERT_GE(bucket->vertices.size(), 6u);
        const auto* wall = &bucket->vertices[2];
        for (int k = 0; k < 4; ++k) {
            const int16_t t = int16_t(k % 2);
            EXPECT_EQ(wall[k].normal, (std::array<int16_t, 3>{{int16_t(c.nx + t), c.ny, 0}}))
                << c.to.x << "," << c.to.y << " vertex " << k;
        }
        EXPECT_EQ(wall[0].pos, (std::array<int16_t, 2>{{c.to.x, c.to.y}}));
        EXPECT_EQ(wall[2].pos, (std::array<int16_t, 2>{{c.from.x, c.from.y}}));
    }
}

TEST(FillExtrusionBucket, EdgeDistancesRunAlongTheRing) {
    // Edges of length 5 and 6; the ring's roof vertices carry the running
    // distance at their point.
    auto bucket = extrusionBucket(plain, 14, {{{{0, 0}, {3, 4}, {3, 10}, {0, 0}}}});
    const auto& v = bucket->vertices;
    ASSERT_EQ(v.size(), 4u + 3u * 4u);
    // Layout: roof 0 | roof 1, wall 1 (4) | roof 2, wall 2 (4) | roof 3, wall 3 (4).
    EXPECT_EQ(v[0].edgeDistance, 0);
    EXPECT_EQ(v[2].edgeDistance, 0);
    EXPECT_EQ(v[3].edgeDistance, 0);
    EXPECT_EQ(v[4].edgeDistance, 5);
    EXPECT_EQ(v[5].edgeDistance, 5);
    EXPECT_EQ(v[6].edgeDistance, 5) << "the roof vertex of point 2";
    EXPECT_EQ(v[7].edgeDistance, 5);
    EXPECT_EQ(v[9].edgeDistance, 11);
    EXPECT_EQ(v[10].edgeDistance, 11);
}

TEST(FillExtrusionBucket, AnEmptyPolygonAddsNothing) {
    auto bucket = extrusionBucket(plain, 14, {{GeometryCoordinates{}}});
    EXPECT_TRUE(bucket->vertices.empty());
    EXPECT_TRUE(bucket->triangleSegments.empty());
    EXPECT_FALSE(bucket->hasData());
}

TEST(FillExtrusionBucket, APolygonThatWouldOverflowTheSegmentStartsANewOne) {
    // 7000 points take 34996 vertices: two do not fit in one segment.
    const GeometryCoordinates ring = circle(7000, 3000);
    auto bucket = extrusionBucket(plain, 14, {{ring}, {ring}});
    ASSERT_EQ(bucket->triangleSegments.size(), 2u);
    EXPECT_EQ(bucket->triangleSegments[0].vertexLength, 5u * 7000u - 4u);
    EXPECT_EQ(bucket->triangleSegments[1].vertexOffset, 5u * 7000u - 4u);
    const Totals totals = checkSegments(*bucket);
    EXPECT_NEAR(totals.roofArea, 2 * ringArea(ring), 2 * ringArea(ring) * 1e-9);
}

TEST(FillExtrusionBucket, RingsTooLargeForOneSegmentAreSpreadOverSeveral) {
    // 13108 points and more need more than 65535 vertices; past 65535 points
    // even the roof alone would not fit.
    for (std::size_t n : {13108u, 20000u, 70000u}) {
        // 13108 points fit exactly: 13107 walls and 13107 roof copies.
        const GeometryCoordinates ring = circle(n, 12000);
        auto bucket = extrusionBucket(plain, 14, {{ring}});
        if (n > 13108) {
            EXPECT_GT(bucket->triangleSegments.size(), 1u) << n;
        }
        const Totals totals = checkSegments(*bucket);
        EXPECT_EQ(totals.wallTriangles, 2 * (n - 1)) << n;
        EXPECT_NEAR(totals.roofArea, ringArea(ring), ringArea(ring) * 1e-9) << n;
    }
}

TEST(FillExtrusionBucket, DataDrivenHeightFillsItsBinderForEveryVertex) {
    const auto byHeight = extrusion("box", [](style::FillExtrusionPaintProperties& p) {
        p.FillExtrusionHeight.value = style::DataDrivenPropertyValue<float>(
            style::SourceFunction<float>("h", style::IdentityStops<float>()));
    });
    ValuesFeature feature;
    feature.values["h"] = 30;
    auto bucket = extrusionBucket(byHeight, 14, {{square(0, 0, 10, 10)}, {square(20, 20, 40, 40)}}, feature);
    PaintPropertyBinders* binders = bucket->binders("box");
    ASSERT_NE(binders, nullptr);
    EXPECT_EQ(bucket->binders("other"), nullptr);
    const auto& height = std::get<std::unique_ptr<PaintPropertyBinder<float>>>(binders->binder(1));
    const auto* source = dynamic_cast<const SourceFunctionPaintPropertyBinder<float>*>(height.get());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->vertexData().vertexCount(), bucket->vertices.size());
    EXPECT_EQ(source->vertexData().values.back(), 30.0f);
}

TEST(FillExtrusionBucket, TheQueryRadiusIsTheLengthOfTheTranslate) {
    const auto moved = extrusion("box", [](style::FillExtrusionPaintProperties& p) {
        p.FillExtrusionTranslate.value = style::Float2{{3, 4}};
    });
    auto bucket = extrusionBucket(moved, 14, {{square(0, 0, 10, 10)}});
    RenderFillExtrusionLayer layer(moved);
    layer.evaluate(PropertyEvaluationParameters{});
    EXPECT_FLOAT_EQ(bucket->getQueryRadius(layer), 5.0f);
    RenderFillLayer other(fill("f", [](style::FillPaintProperties&) {}));
    EXPECT_FLOAT_EQ(bucket->getQueryRadius(other), 0.0f);
}
