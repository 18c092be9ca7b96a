/*
 * Checks the tile geometry helpers on small hand-built rings whose results can be worked out on
 * paper: areas, grouping of rings into polygons, dropping of holes, repair of polygons and
 * conversion to longitude and latitude. Winding ties these together, since the sign of signedArea
 * tells outer rings from holes. Many rings come from one square helper that can reverse its
 * points. The tests share no state and can run in any order.
 */
#include "engine/tiledata/tile_geometry.hpp"

#include "fake_feature.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace navgl;

namespace {

// Gives four corners without a repeated closing point. Tile y grows downwards, so the default
// order is clockwise on screen and has a positive signed area. The casts are needed because
// int16_t sums are promoted to int, which braces refuse to narrow; x + size and y + size must stay
// within 32767.
GeometryCoordinates square(int16_t x, int16_t y, int16_t size, bool clockwise = true) {
    GeometryCoordinates r{{x, y}, {int16_t(x + size), y}, {int16_t(x + size), int16_t(y + size)}, {x, int16_t(y + size)}};
    if (!clockwise) std::reverse(r.begin(), r.end());
    return r;
}

} // namespace

// The result is twice the area: a square of side 10 gives 200. The largest ring gives 8589672450,
// more than 32 bits can hold, so the sum needs a wider type.
TEST(TileGeometry, SignedAreaFollowsTheWindingInTileCoordinates) {
    EXPECT_EQ(signedArea(square(0, 0, 10)), 200);
    EXPECT_EQ(signedArea(square(0, 0, 10, false)), -200);
    EXPECT_EQ(signedArea({}), 0);
    // Exact at the 16-bit limits.
    EXPECT_EQ(signedArea(GeometryCoordinates{{-32768, -32768}, {32767, -32768}, {32767, 32767}, {-32768, 32767}}),
              2.0 * 65535 * 65535);
}

TEST(TileGeometry, ClassifyRingsStartsAPolygonAtEachOuterRing) {
    const auto outerA = square(0, 0, 100), holeA = square(10, 10, 10, false);
    const auto outerB = square(200, 0, 100), holeB = square(210, 10, 10, false);
    const GeometryCoordinates flat{{0, 0}, {10, 0}, {20, 0}};
    EXPECT_EQ(classifyRings({outerA, holeA, outerB, holeB}),
              (std::vector<GeometryCollection>{{outerA, holeA}, {outerB, holeB}}));
    // The first ring of non-zero area sets the outer winding, whichever it is.
    EXPECT_EQ(classifyRings({holeA, outerA}), (std::vector<GeometryCollection>{{holeA, outerA}}));
    // holeA comes first with area -200, so negative counts as outer here: outerA becomes its hole,
    // and holeB, negative again, opens a second polygon.
    EXPECT_EQ(classifyRings({holeA, outerA, holeB}), (std::vector<GeometryCollection>{{holeA, outerA}, {holeB}}));
    // Among several rings those of zero area are dropped, and a flat first ring does not set the
    // winding.
    EXPECT_EQ(classifyRings({flat, outerA, flat, holeA}), (std::vector<GeometryCollection>{{outerA, holeA}}));
    // A lone ring is passed on whatever its area, so the flat one survives here.
    EXPECT_EQ(classifyRings({flat}), (std::vector<GeometryCollection>{{flat}}));
    // No rings still give one polygon, an empty one, so a caller cannot take a polygon's first
    // ring for granted.
    EXPECT_EQ(classifyRings({}), (std::vector<GeometryCollection>{{}}));
}

TEST(TileGeometry, LimitHolesDropsTheSmallestHoles) {
    GeometryCollection polygon{square(0, 0, 8000)};
    // Ten rows of 50 holes, 150 units apart with sides of 20 to 26, so none overlap and all lie
    // inside the outer square.
    for (int i = 0; i < 500; ++i) polygon.push_back(square(int16_t(10 + (i % 50) * 150), int16_t(10 + (i / 50) * 150), 20 + (i % 7), false));
    const auto with500 = polygon;
    // The limit counts holes, not rings: the outer ring comes on top of the 500.
    limitHoles(polygon, 500);
    EXPECT_EQ(polygon, with500) << "501 rings stay";

    polygon.push_back(square(7900, 7900, 5, false)); // the smallest
    limitHoles(polygon, 500);
    ASSERT_EQ(polygon.size(), 501u);
    EXPECT_EQ(polygon.front(), with500.front());
    for (const auto& ring : polygon) EXPECT_NE(ring, square(7900, 7900, 5, false));
    // Searching for each hole leaves the order of the remaining holes open; just the outer ring
    // must keep its place.
    for (size_t i = 1; i < with500.size(); ++i) {
        EXPECT_NE(std::find(polygon.begin(), polygon.end(), with500[i]), polygon.end()) << i;
    }
}

TEST(TileGeometry, FixupPolygonsGivesClosedOuterRingsWithHoles) {
    // Rings in any winding, a self-intersecting ring and a degenerate one.
    const GeometryCollection rings{square(0, 0, 100, false), square(25, 25, 50, false),
                                   GeometryCoordinates{{200, 0}, {300, 100}, {300, 0}, {200, 100}},
                                   GeometryCoordinates{{500, 500}, {600, 500}, {700, 500}}};
    const auto fixed = fixupPolygons(rings);
    // Outer square, its hole, then the bow tie's two triangles.
    ASSERT_EQ(fixed.size(), 4u);
    for (const auto& ring : fixed) EXPECT_EQ(ring.front(), ring.back());
    // Both squares went in with negative area, so the output winding comes from nesting: 2 * 100 *
    // 100 for the outer ring, -2 * 50 * 50 for the hole. The flat fourth ring leaves nothing
    // behind.
    EXPECT_EQ(signedArea(fixed[0]), 20000);
    EXPECT_EQ(signedArea(fixed[1]), -5000);
    // The bow tie crosses itself at (250, 50). Each triangle has base 100 and height 50, so twice
    // its area is 5000.
    EXPECT_EQ(signedArea(fixed[2]), 5000);
    EXPECT_EQ(signedArea(fixed[3]), 5000);
    // Even-odd: a ring given twice cancels out; an island inside a hole
    // follows as a polygon of its own.
    EXPECT_TRUE(fixupPolygons({square(0, 0, 10), square(0, 0, 10)}).empty());
    const auto nested = fixupPolygons({square(0, 0, 100), square(10, 10, 80), square(40, 40, 20)});
    ASSERT_EQ(nested.size(), 3u);
    EXPECT_GT(signedArea(nested[0]), 0);
    EXPECT_LT(signedArea(nested[1]), 0);
    EXPECT_EQ(signedArea(nested[2]), 800);
    EXPECT_TRUE(fixupPolygons({}).empty());
}

// std::get throws if the variant holds another alternative, so each call also checks which kind of
// geometry was chosen.
TEST(TileGeometry, ConvertFeatureGivesLongitudeAndLatitude) {
    tiletest::FakeFeature point;
    point.geometries = {{{0, 0}}};
    point.properties = {{"name", Value(std::string("x"))}};
    point.id = uint64_t(3);
    auto f = convertFeature(point, CanonicalTileID(0, 0, 0));
    auto p = std::get<geometry::point<double>>(f.geometry.base());
    // Tile 0/0/0 spans the whole Web Mercator world, and (0, 0) is its north-west corner.
    EXPECT_DOUBLE_EQ(p.x, -180);
    EXPECT_NEAR(p.y, 85.0511, 1e-4);
    EXPECT_EQ(f.properties, point.properties);
    EXPECT_EQ(f.id, point.id);

    point.geometries = {{{4096, 4096}}};
    p = std::get<geometry::point<double>>(convertFeature(point, CanonicalTileID(0, 0, 0)).geometry.base());
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 0, 1e-12);
    // The south-east corner of tile 1/1/1.
    point.geometries = {{{8192, 8192}}};
    p = std::get<geometry::point<double>>(convertFeature(point, CanonicalTileID(1, 1, 1)).geometry.base());
    EXPECT_DOUBLE_EQ(p.x, 180);
    EXPECT_NEAR(p.y, -85.0511, 1e-4);

    point.geometries = {{{0, 0}, {1, 1}, {2, 2}}};
    // The number of points picks the kind: one gave a point above, three give a multi_point.
    EXPECT_EQ(std::get<geometry::multi_point<double>>(convertFeature(point, {0, 0, 0}).geometry.base()).size(), 3u);
    point.geometries = {{}};
    EXPECT_TRUE(std::get<geometry::multi_point<double>>(convertFeature(point, {0, 0, 0}).geometry.base()).empty());
    // No ring at all: an empty geometry, not an error.
    point.geometries = {};
    EXPECT_TRUE(std::holds_alternative<geometry::empty>(convertFeature(point, {0, 0, 0}).geometry.base()));

    tiletest::FakeFeature polygon;
    polygon.type = FeatureType::Polygon;
    polygon.geometries = {square(0, 0, 100), square(10, 10, 10, false)};
    auto poly = std::get<geometry::polygon<double>>(convertFeature(polygon, {0, 0, 0}).geometry.base());
    ASSERT_EQ(poly.size(), 2u);
    // The four corners stay four: the conversion adds no closing point.
    EXPECT_EQ(poly[0].size(), 4u);
    // This square winds like the first outer ring, so it starts a second polygon and the result
    // becomes a multi_polygon.
    polygon.geometries.push_back(square(500, 0, 100));
    EXPECT_EQ(std::get<geometry::multi_polygon<double>>(convertFeature(polygon, {0, 0, 0}).geometry.base()).size(), 2u);

    tiletest::FakeFeature line;
    line.type = FeatureType::LineString;
    line.geometries = {{{0, 0}, {10, 10}}};
    EXPECT_EQ(std::get<geometry::line_string<double>>(convertFeature(line, {0, 0, 0}).geometry.base()).size(), 2u);
    line.geometries.push_back({{0, 0}, {10, 10}});
    EXPECT_EQ(std::get<geometry::multi_line_string<double>>(convertFeature(line, {0, 0, 0}).geometry.base()).size(), 2u);

    tiletest::FakeFeature unknown;
    unknown.type = FeatureType::Unknown;
    p = std::get<geometry::point<double>>(convertFeature(unknown, {0, 0, 0}).geometry.base());
    // NaN is unequal to itself, so the coordinates need isnan rather than a comparison.
    EXPECT_TRUE(std::isnan(p.x) && std::isnan(p.y));
}
