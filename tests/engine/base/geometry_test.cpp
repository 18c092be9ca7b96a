/*
 * Checks the geometry value types, the validation and wrapping of coordinates, and the squared
 * distance from a point to a segment. A geometry holds one of several kinds, so the tests compare
 * values within and across kinds and walk nested collections. The bad coordinates and the
 * distances run from tables, each row with its expected message or result.
 */
#include "engine/base/geometry.hpp"
#include "engine/base/latlng.hpp"
#include "engine/base/segment_distance.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include <stdexcept>
#include <unordered_set>


using namespace navgl::geometry;

TEST(Geometry, EqualityAcrossAlternatives) {
    geometry<double> a = point<double>{1, 2};
    geometry<double> b = point<double>{1, 2};
    geometry<double> c = multi_point<double>{{1, 2}};
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);  // same coordinates, different kind
    // A geometry made without a value holds the empty kind.
    EXPECT_EQ(geometry<double>{}, geometry<double>{empty{}});

    polygon<double> poly{linear_ring<double>{{0, 0}, {1, 0}, {1, 1}, {0, 0}}};
    EXPECT_TRUE(poly[0].isClosed());
    geometry<double> gp = poly;
    geometry<double> coll = geometry_collection<double>{gp, a};
    EXPECT_EQ(coll, (geometry<double>{geometry_collection<double>{poly, point<double>{1, 2}}}));
    EXPECT_NE(coll, (geometry<double>{geometry_collection<double>{poly}}));
    ASSERT_TRUE(std::holds_alternative<geometry_collection<double>>(coll));
    EXPECT_EQ(std::get<geometry_collection<double>>(coll).size(), 2u);
}

TEST(Geometry, OpenRingIsNotClosed) {
    linear_ring<int16_t> ring{{0, 0}, {10, 0}, {10, 10}};
    EXPECT_FALSE(ring.isClosed());
    ring.push_back(ring.front());
    EXPECT_TRUE(ring.isClosed());
}

TEST(Geometry, ForEachPointVisitsNestedPointsInOrder) {
    geometry<int16_t> g = geometry_collection<int16_t>{
        point<int16_t>{1, 1}, line_string<int16_t>{{2, 2}, {3, 3}},
        multi_polygon<int16_t>{polygon<int16_t>{linear_ring<int16_t>{{4, 4}, {5, 5}, {4, 4}}}}};
    std::vector<int16_t> xs;
    // Each point has its own x, so the list shows the order of the visit. The ring's closing point
    // is visited like any other, hence the second 4.
    forEachPoint(g, [&](const point<int16_t>& p) { xs.push_back(p.x); });
    EXPECT_EQ(xs, (std::vector<int16_t>{1, 2, 3, 4, 5, 4}));
}

TEST(Geometry, PointsHash) {
    std::unordered_set<point<int16_t>> set{{1, 2}, {2, 1}, {1, 2}};
    // The repeated point is dropped, while the one with x and y swapped stays.
    EXPECT_EQ(set.size(), 2u);
}

TEST(LatLng, ValidatesAndWraps) {
    using navgl::LatLng;
    // 190 less a full turn of 360 is -170. The wrapped range includes -180, which stays as it is,
    // and without Wrapped the longitude is kept as given.
    EXPECT_EQ(LatLng(10, 190, LatLng::Wrapped).longitude(), -170);
    EXPECT_EQ(LatLng(10, -180, LatLng::Wrapped).longitude(), -180);
    EXPECT_EQ(LatLng(10, 190).longitude(), 190);
    struct Bad { double lat, lon; const char* msg; };
    for (const Bad& b : {Bad{NAN, 0, "latitude must not be NaN"}, Bad{0, NAN, "longitude must not be NaN"},
                         Bad{90.5, 0, "latitude must be between -90 and 90"},
                         Bad{0, INFINITY, "longitude must not be infinite"}}) {
        try {
            LatLng(b.lat, b.lon);
            ADD_FAILURE() << b.msg;
        } catch (const std::domain_error& e) {
            EXPECT_STREQ(e.what(), b.msg);
        }
    }
}

// Distances with known answers: the foot of the perpendicular inside the
// segment, the nearer end beyond either end, and a segment of one point.
TEST(Geometry, SegmentDistanceSquared) {
    struct Case {
        const char* what;
        double px, py;
        point<double> a, b;
        // The squared distance, so (7, 4) against an end at (4, 0) gives 9 + 16 = 25, not 5.
        double expected;
    };
    const Case cases[] = {
        {"above the middle", 2, 3, {0, 0}, {4, 0}, 9},
        {"on the segment", 1, 1, {0, 0}, {2, 2}, 0},
        {"beyond b", 7, 4, {0, 0}, {4, 0}, 9 + 16},
        {"before a", -3, 4, {0, 0}, {4, 0}, 9 + 16},
        {"at an end", 4, 0, {0, 0}, {4, 0}, 0},
        {"slanted, inside", 0, 2, {0, 0}, {2, 2}, 2},
        {"slanted, past b", 3, 3, {0, 0}, {2, 2}, 2},
        {"reversed segment", 7, 4, {4, 0}, {0, 0}, 9 + 16},
        {"one point", 3, 4, {0, 0}, {0, 0}, 25},
    };
    for (const Case& c : cases) {
        // For (0, 2) and the segment to (2, 2) the foot is (1, 1), which gives 1 + 1 = 2. A
        // segment of one point has length 0, so the distance is simply that to the point.
        EXPECT_DOUBLE_EQ(c.expected, segmentDistanceSquared(c.px, c.py, c.a, c.b)) << c.what;
    }
}
