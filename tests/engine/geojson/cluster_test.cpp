/*
 * Checks how points are grouped into clusters per tile and zoom, and that the spatial index finds
 * the right points. The cluster tests build point sets with known groups, construct an index from
 * them and compare the tiles it returns; the helpers turn longitude and latitude into the tile to
 * ask for. The index test compares its queries with a plain scan over the same coordinates. Random
 * points come from fixed seeds, so a failure can be repeated.
 */
#include "engine/geojson/cluster.hpp"
#include "engine/geojson/kdindex.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace navgl;
using namespace navgl::geojson;

namespace {

constexpr double pi = 3.14159265358979323846;

// Longitude -180 to 180 maps to 0 to 1, times 2^z columns, cut to a whole number: longitude 1 at
// zoom 5 gives 16.09, so column 16. Longitude 180 itself would give 2^z, one past the last column.
uint32_t tileX(double lon, int z) { return uint32_t((lon / 360.0 + 0.5) * std::ldexp(1.0, z)); }
// The Web Mercator row, counted from the north. The latitude must stay clear of the poles, where
// the logarithm is infinite.
uint32_t tileY(double lat, int z) {
    double s = std::sin(lat * pi / 180);
    return uint32_t((0.5 - 0.25 * std::log((1 + s) / (1 - s)) / pi) * std::ldexp(1.0, z));
}

// The tag is stored both as a signed property and as an unsigned identifier, so expectations must
// use the matching integer type.
Feature point(double lon, double lat, int64_t tag) {
    Feature f;
    f.geometry = geometry::point<double>(lon, lat);
    f.properties["tag"] = Value(tag);
    f.id = FeatureIdentifier(uint64_t(tag));
    return f;
}

// Five points within 0.01 degrees near (1, 10), three near (4, 10), one far away.
FeatureCollection fixedSet() {
    FeatureCollection fc;
    for (int i = 0; i < 5; ++i) fc.push_back(point(1 + i * 0.002, 10 + i * 0.001, i));
    for (int i = 0; i < 3; ++i) fc.push_back(point(4 + i * 0.002, 10 - i * 0.001, 10 + i));
    fc.push_back(point(-100, -40, 99));
    Feature line;
    line.geometry = geometry::line_string<double>{{0, 0}, {1, 1}};
    fc.push_back(line); // not a point: skipped
    return fc;
}

// A lone point has no point_count and counts as 1. Sorting makes the result independent of the
// order of features in the tile.
std::vector<uint64_t> counts(const TileFeatures& tile) {
    std::vector<uint64_t> out;
    for (const auto& f : tile) {
        const auto count = f.properties.get("point_count");
        out.push_back(count ? *count->getIf<uint64_t>() : 1);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The radius is measured in units of the extent: 800 / 8192 of a tile is about 35 degrees at zoom
// 0 and, divided by 32, about 1.1 at zoom 5.
ClusterOptions sourceOptions() {
    ClusterOptions o;
    o.minZoom = 0;
    o.maxZoom = 17;
    o.radius = 800;
    o.extent = 8192;
    return o;
}

} // namespace

TEST(PointClusterIndex, CountsAtThreeZooms) {
    PointClusterIndex index(fixedSet(), sourceOptions());

    // Zoom 0: the radius spans about 35 degrees; the two groups merge.
    EXPECT_EQ(counts(index.getTile(0, 0, 0)), (std::vector<uint64_t>{1, 8}));

    // Zoom 5: the radius is about 1.1 degrees; the groups, 3 degrees apart, stay apart.
    const int z = 5;
    // Both groups must lie in the one tile asked for, or the counts below would miss one.
    ASSERT_EQ(tileX(1, z), tileX(4, z));
    EXPECT_EQ(counts(index.getTile(z, tileX(1, z), tileY(10, z))), (std::vector<uint64_t>{3, 5}));

    // Zoom 18, past the cluster zoom: every point on its own, with its own properties.
    const int zp = 18;
    // A tile is about 0.0014 degrees wide here, less than the 0.002 between neighbours, so the
    // point tagged 2 is alone.
    auto t = index.getTile(zp, tileX(1.004, zp), tileY(10.002, zp));
    ASSERT_EQ(t.size(), 1u);
    EXPECT_FALSE(t[0].properties.count("cluster"));
    EXPECT_EQ(t[0].properties.at("tag"), Value(int64_t(2)));
    EXPECT_EQ(t[0].id, FeatureIdentifier(uint64_t(2)));
}

TEST(PointClusterIndex, ClusterFeaturesCarryTheirProperties) {
    PointClusterIndex index(fixedSet(), sourceOptions());
    auto tile = index.getTile(0, 0, 0);
    auto it = std::find_if(tile.begin(), tile.end(), [](const TileFeature& f) { return f.properties.count("cluster"); });
    ASSERT_NE(it, tile.end());
    EXPECT_EQ(it->properties.at("cluster"), Value(true));
    EXPECT_EQ(it->properties.at("point_count"), Value(uint64_t(8)));
    EXPECT_EQ(it->properties.at("point_count_abbreviated"), Value(std::string("8")));
    EXPECT_TRUE(it->properties.at("cluster_id").getIf<uint64_t>());
    // The weighted centre: x = 8192 * mean of the projected longitudes.
    double meanLon = (5 * 1.004 + 3 * 4.002) / 8;
    // The mean longitude is 2.128, giving x of about 4144.4; the tolerance covers rounding to
    // whole units.
    EXPECT_NEAR(std::get<geometry::point<int16_t>>(it->geometry.base()).x, 8192 * (meanLon / 360 + 0.5), 1.0);
}

TEST(PointClusterIndex, AbbreviatesLargeCounts) {
    FeatureCollection fc;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(-0.5, 0.5);
    for (int i = 0; i < 12345; ++i) fc.push_back(point(d(rng), d(rng), i));
    PointClusterIndex index(fc, sourceOptions());
    auto tile = index.getTile(0, 0, 0);
    // The points span one degree, far less than the radius at zoom 0, so they form one cluster.
    ASSERT_EQ(tile.size(), 1u);
    EXPECT_EQ(tile[0].properties.at("point_count"), Value(uint64_t(12345)));
    EXPECT_EQ(tile[0].properties.at("point_count_abbreviated"), Value(std::string("12k")));
}

TEST(PointClusterIndex, PointsNearTheAntimeridianShowOnBothSides) {
    FeatureCollection fc{point(179.99, 0.5, 1)};
    ClusterOptions o = sourceOptions();
    o.radius = 64;
    PointClusterIndex index(fc, o);
    auto west = index.getTile(3, 0, 3);
    ASSERT_EQ(west.size(), 1u);
    // Seen from column 0, the point lies about 1.8 units left of the tile's edge, hence the
    // negative x.
    EXPECT_LT(std::get<geometry::point<int16_t>>(west[0].geometry.base()).x, 0);
    EXPECT_EQ(index.getTile(3, 7, 3).size(), 1u);
    EXPECT_TRUE(index.getTile(3, 3, 3).empty());
}

TEST(KDIndex, RangeAndRadiusMatchBruteForce) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> d(0, 1);
    std::vector<double> xs, ys;
    for (int i = 0; i < 5000; ++i) {
        xs.push_back(d(rng));
        ys.push_back(d(rng));
    }
    KDIndex index(xs, ys, 16);
    std::vector<uint32_t> got;
    // The arguments are the smallest x and y, then the largest x and y; the scan below treats the
    // bounds as inclusive.
    index.range(0.2, 0.3, 0.25, 0.5, got);
    std::vector<uint32_t> want;
    for (uint32_t i = 0; i < xs.size(); ++i)
        if (xs[i] >= 0.2 && xs[i] <= 0.25 && ys[i] >= 0.3 && ys[i] <= 0.5) want.push_back(i);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);

    got.clear();
    want.clear();
    index.within(0.5, 0.5, 0.05, got);
    for (uint32_t i = 0; i < xs.size(); ++i)
        if (std::hypot(xs[i] - 0.5, ys[i] - 0.5) <= 0.05) want.push_back(i);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    // Without this, two empty results would also compare equal.
    EXPECT_FALSE(want.empty());
}
