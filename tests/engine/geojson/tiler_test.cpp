#include "engine/geojson/tiler.hpp"
#include "engine/base/freed_memory.hpp"
#include "engine/base/json.hpp"
#include "engine/geojson/geojson_json.hpp"
#include "engine/geojson/unit_mercator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

using namespace navgl;
using namespace navgl::geojson;

namespace {

constexpr double pi = 3.14159265358979323846;

// Geographic coordinates of a point of the unit Mercator world.
double lonForX(double x) { return (x - 0.5) * 360.0; }
double latForY(double y) { return std::atan(std::sinh(pi * (1 - 2 * y))) * 180.0 / pi; }
geometry::point<double> world(double x, double y) { return {lonForX(x), latForY(y)}; }

using P = geometry::point<int16_t>;

GeoJSON single(geometry::geometry<double> g) {
    Feature f;
    f.geometry = std::move(g);
    f.properties["name"] = Value(std::string("f"));
    return FeatureCollection{f};
}

std::set<std::pair<int, int>> vertices(const geometry::linear_ring<int16_t>& ring) {
    std::set<std::pair<int, int>> out;
    for (const auto& p : ring) out.insert({p.x, p.y});
    return out;
}

long long area2(const geometry::linear_ring<int16_t>& r) {
    long long a = 0;
    for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) a += (long long)r[j].x * r[i].y - (long long)r[i].x * r[j].y;
    return a;
}

TilerOptions opts(uint16_t buffer) {
    TilerOptions o;
    o.maxZoom = 14;
    o.extent = 8192;
    o.buffer = buffer;
    o.tolerance = 3;
    return o;
}

} // namespace

// A rectangle across the two upper tiles of zoom 1, clipped with a buffer of
// 512 units (1/32 of the world at zoom 1) on each side.
// The projection against its inverse (the test's own formula): the world's
// corners and middle where they belong, points between them going back to
// where they came from, and latitudes beyond the edges held at them.
TEST(GeoJSONProjection, UnitMercatorSquare) {
    EXPECT_DOUBLE_EQ(projectX(-180), 0);
    EXPECT_DOUBLE_EQ(projectX(0), 0.5);
    EXPECT_DOUBLE_EQ(projectX(180), 1);
    EXPECT_DOUBLE_EQ(projectY(0), 0.5);
    const double edge = latForY(0);
    EXPECT_NEAR(edge, 85.0511287798, 1e-9);
    EXPECT_NEAR(projectY(edge), 0, 1e-12);
    EXPECT_NEAR(projectY(-edge), 1, 1e-12);
    for (const double y : {0.01, 0.2, 0.37, 0.5, 0.61, 0.9, 0.99}) {
        EXPECT_NEAR(projectY(latForY(y)), y, 1e-12) << y;
        EXPECT_NEAR(projectX(lonForX(y)), y, 1e-15) << y;
    }
    for (const double lat : {86.0, 89.999, 90.0}) {
        EXPECT_EQ(projectY(lat), 0) << lat;
        EXPECT_EQ(projectY(-lat), 1) << -lat;
    }
}

TEST(GeoJSONTiler, ClipsPolygonWithBuffer) {
    geometry::polygon<double> rect{{world(0.3, 0.1), world(0.7, 0.1), world(0.7, 0.2), world(0.3, 0.2),
                                    world(0.3, 0.1)}};
    GeoJSONTiler tiler(single(rect), opts(512));

    const auto& west = tiler.getTile(1, 0, 0);
    ASSERT_EQ(west.size(), 1u);
    const auto& wp = std::get<geometry::polygon<int16_t>>(west[0].geometry.base());
    ASSERT_EQ(wp.size(), 1u);
    EXPECT_TRUE(wp[0].isClosed());
    // x: 0.3 -> 4915.2; the east edge 0.5 + 1/32 -> 8704. y: 0.1 -> 1638.4, 0.2 -> 3276.8.
    EXPECT_EQ(vertices(wp[0]), (std::set<std::pair<int, int>>{{4915, 1638}, {8704, 1638}, {8704, 3277}, {4915, 3277}}));
    EXPECT_GT(area2(wp[0]), 0); // outer rings run clockwise on screen
    EXPECT_EQ(west[0].properties.at("name"), Value(std::string("f")));

    const auto& east = tiler.getTile(1, 1, 0);
    ASSERT_EQ(east.size(), 1u);
    const auto& ep = std::get<geometry::polygon<int16_t>>(east[0].geometry.base());
    EXPECT_EQ(vertices(ep[0]), (std::set<std::pair<int, int>>{{-512, 1638}, {3277, 1638}, {3277, 3277}, {-512, 3277}}));

    EXPECT_TRUE(tiler.getTile(1, 0, 1).empty());
    EXPECT_TRUE(tiler.getTile(1, 1, 1).empty());
}

TEST(GeoJSONTiler, ClipsLineWithBuffer) {
    geometry::line_string<double> line{world(0.2, 0.1), world(0.8, 0.4)};
    GeoJSONTiler tiler(single(line), opts(512));

    // The west piece ends where the line crosses x = 0.53125: y = 0.265625.
    const auto& west = tiler.getTile(1, 0, 0);
    ASSERT_EQ(west.size(), 1u);
    EXPECT_EQ(std::get<geometry::line_string<int16_t>>(west[0].geometry.base()),
              (geometry::line_string<int16_t>{P(3277, 1638), P(8704, 4352)}));

    // The east piece starts where it crosses x = 0.46875: y = 0.234375.
    const auto& east = tiler.getTile(1, 1, 0);
    ASSERT_EQ(east.size(), 1u);
    EXPECT_EQ(std::get<geometry::line_string<int16_t>>(east[0].geometry.base()),
              (geometry::line_string<int16_t>{P(-512, 3840), P(4915, 6554)}));
}

TEST(GeoJSONTiler, LineLeavingAndReenteringSplitsIntoPieces) {
    // A zigzag at zoom 1 that leaves the west tile (and its buffer) and comes back.
    geometry::line_string<double> line{world(0.25, 0.1), world(0.75, 0.1), world(0.75, 0.2), world(0.25, 0.2)};
    GeoJSONTiler tiler(single(line), opts(0));
    const auto& west = tiler.getTile(1, 0, 0);
    ASSERT_EQ(west.size(), 1u);
    const auto& ml = std::get<geometry::multi_line_string<int16_t>>(west[0].geometry.base());
    ASSERT_EQ(ml.size(), 2u);
    EXPECT_EQ(ml[0], (geometry::line_string<int16_t>{P(4096, 1638), P(8192, 1638)}));
    EXPECT_EQ(ml[1], (geometry::line_string<int16_t>{P(8192, 3277), P(4096, 3277)}));
}

TEST(GeoJSONTiler, PointOnTileEdgeLandsInBothTiles) {
    for (uint16_t buffer : {uint16_t(0), uint16_t(64)}) {
        GeoJSONTiler tiler(single(geometry::point<double>(world(0.5, 0.25))), opts(buffer));
        const auto& west = tiler.getTile(1, 0, 0);
        const auto& east = tiler.getTile(1, 1, 0);
        ASSERT_EQ(west.size(), 1u) << buffer;
        ASSERT_EQ(east.size(), 1u) << buffer;
        EXPECT_EQ(std::get<P>(west[0].geometry.base()), P(8192, 4096));
        EXPECT_EQ(std::get<P>(east[0].geometry.base()), P(0, 4096));
        EXPECT_TRUE(tiler.getTile(1, 0, 1).empty());
    }
}

TEST(GeoJSONTiler, WrapsAcrossTheAntimeridian) {
    // Just east of the antimeridian's west side: it also shows in the buffer
    // of the westernmost column.
    GeoJSONTiler tiler(single(geometry::point<double>(179.9, 10)), opts(64));
    const auto& westmost = tiler.getTile(2, 0, 1);
    ASSERT_EQ(westmost.size(), 1u);
    EXPECT_EQ(std::get<P>(westmost[0].geometry.base()).x, -9); // 8192*4*(0.999722 - 1)
    EXPECT_EQ(tiler.getTile(2, 3, 1).size(), 1u);
    // Columns wrap.
    EXPECT_EQ(&tiler.getTile(2, 4, 1), &tiler.getTile(2, 0, 1));

    // A line crossing the antimeridian drawn with longitudes past 180.
    GeoJSONTiler crossing(single(geometry::line_string<double>{{170, 0}, {190, 0}}), opts(0));
    const auto& w = crossing.getTile(1, 0, 0);
    ASSERT_EQ(w.size(), 1u);
    const auto& wl = std::get<geometry::line_string<int16_t>>(w[0].geometry.base());
    EXPECT_EQ(wl.front(), P(0, 8192));
    EXPECT_EQ(wl.back(), P(455, 8192)); // lon -170: x 0.02778 of the world
}

TEST(GeoJSONTiler, CutsDeepTilesOnDemand) {
    // 0.5005 at zoom 10: column 512, 0.512 of the way across.
    GeoJSONTiler tiler(single(geometry::point<double>(world(0.5005, 0.2502))), opts(64));
    EXPECT_EQ(tiler.tileCount(), 1u); // few points: only the root is cut up front
    const auto& t = tiler.getTile(10, 512, 256);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(std::get<P>(t[0].geometry.base()), P(4194, 1678));
    EXPECT_GE(tiler.tileCount(), 11u);
    EXPECT_TRUE(tiler.getTile(10, 513, 256).empty());
    EXPECT_TRUE(tiler.getTile(15, 0, 0).empty()); // beyond max zoom
    EXPECT_TRUE(tiler.getTile(3, 0, 8).empty());  // row outside the world
}

TEST(GeoJSONTiler, IndexesUpFrontDownToIndexMaxZoomWhenTilesAreFull) {
    FeatureCollection fc;
    for (int i = 0; i < 50; ++i) {
        Feature f;
        f.geometry = geometry::point<double>(-170 + i * 6.8, (i % 10) * 8 - 40);
        fc.push_back(f);
    }
    TilerOptions o = opts(64);
    o.indexMaxZoom = 3;
    o.indexMaxPoints = 4;
    GeoJSONTiler tiler(fc, o);
    size_t upFront = tiler.tileCount();
    EXPECT_GT(upFront, 20u);
    size_t total = 0;
    for (uint32_t x = 0; x < 8; ++x)
        for (uint32_t y = 0; y < 8; ++y) total += tiler.getTile(3, x, y).size();
    EXPECT_GE(total, 50u);
    EXPECT_EQ(tiler.tileCount(), upFront); // all of zoom 3 was cut already
}

TEST(GeoJSONTiler, SimplifiesPerZoom) {
    // A small kink in a long line: invisible at zoom 0, kept at zoom 10.
    geometry::line_string<double> line{world(0.1, 0.5), world(0.3, 0.5 + 1e-6), world(0.5, 0.5)};
    GeoJSONTiler tiler(single(line), opts(0));
    const auto& z0 = tiler.getTile(0, 0, 0);
    ASSERT_EQ(z0.size(), 1u);
    EXPECT_EQ(std::get<geometry::line_string<int16_t>>(z0[0].geometry.base()).size(), 2u);
    uint32_t col = uint32_t(0.3 * 1024);
    const auto& z10 = tiler.getTile(10, col, 512);
    ASSERT_EQ(z10.size(), 1u);
    EXPECT_EQ(std::get<geometry::line_string<int16_t>>(z10[0].geometry.base()).size(), 3u);
}

TEST(GeoJSONTiler, DropsRingsTooSmallToSeeAndKeepsHoles) {
    geometry::polygon<double> poly{
        {world(0.1, 0.1), world(0.4, 0.1), world(0.4, 0.4), world(0.1, 0.4), world(0.1, 0.1)},
        {world(0.2, 0.2), world(0.2, 0.3), world(0.3, 0.3), world(0.3, 0.2), world(0.2, 0.2)},
        {world(0.35, 0.35), world(0.35, 0.35 + 1e-7), world(0.35 + 1e-7, 0.35 + 1e-7), world(0.35, 0.35)}};
    GeoJSONTiler tiler(single(poly), opts(0));
    const auto& t = tiler.getTile(0, 0, 0);
    ASSERT_EQ(t.size(), 1u);
    const auto& p = std::get<geometry::polygon<int16_t>>(t[0].geometry.base());
    ASSERT_EQ(p.size(), 2u);
    EXPECT_GT(area2(p[0]), 0);
    EXPECT_LT(area2(p[1]), 0); // holes run the other way
}

// A feature's pieces in many tiles share one properties map instead of each
// holding a copy; a piece that gets its own values (line metrics) gets its
// own map, and neither the shared map nor the other pieces see them.
TEST(GeoJSONTiler, TilesShareTheirFeaturesPropertiesUntilOneChangesThem) {
    geometry::line_string<double> line{world(0.25, 0.25), world(0.75, 0.25)};
    for (const bool metrics : {false, true}) {
        SCOPED_TRACE(metrics ? "line metrics" : "plain");
        TilerOptions o = opts(0);
        o.lineMetrics = metrics;
        const GeoJSONTileCutter cutter(single(line), o);
        const TileFeatures west = cutter.getTile(1, 0, 0);
        const TileFeatures east = cutter.getTile(1, 1, 0);
        const TileFeatures again = cutter.getTile(1, 0, 0);
        ASSERT_EQ(west.size(), 1u);
        ASSERT_EQ(east.size(), 1u);
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(west[0].properties.at("name"), Value(std::string("f")));
        EXPECT_EQ(west[0].properties.sharesBlockWith(east[0].properties), !metrics);
        EXPECT_EQ(west[0].properties.size(), metrics ? 3u : 1u);
        EXPECT_EQ(again[0].properties, west[0].properties);

        TileFeature changed = west[0];
        changed.properties["name"] = Value(std::string("changed"));
        EXPECT_EQ(west[0].properties.at("name"), Value(std::string("f")));
        EXPECT_EQ(cutter.getTile(1, 1, 0)[0].properties.at("name"), Value(std::string("f")));
        EXPECT_NE(changed.properties, west[0].properties);
    }
}

TEST(GeoJSONTiler, LineMetricsGiveEachPieceItsShareOfTheLine) {
    geometry::line_string<double> line{world(0.25, 0.25), world(0.75, 0.25)};
    TilerOptions o = opts(0);
    o.lineMetrics = true;
    GeoJSONTiler tiler(single(line), o);
    const auto& west = tiler.getTile(1, 0, 0);
    const auto& east = tiler.getTile(1, 1, 0);
    ASSERT_EQ(west.size(), 1u);
    ASSERT_EQ(east.size(), 1u);
    EXPECT_DOUBLE_EQ(*west[0].properties.at("clip_start").getIf<double>(), 0.0);
    EXPECT_DOUBLE_EQ(*west[0].properties.at("clip_end").getIf<double>(), 0.5);
    EXPECT_DOUBLE_EQ(*east[0].properties.at("clip_start").getIf<double>(), 0.5);
    EXPECT_DOUBLE_EQ(*east[0].properties.at("clip_end").getIf<double>(), 1.0);
}

TEST(GeoJSONTiler, HugeBufferStaysInsideSixteenBitCoordinates) {
    geometry::line_string<double> line{world(0.0, 0.3), world(1.0, 0.3)};
    GeoJSONTiler tiler(single(line), opts(65535));
    const auto& t = tiler.getTile(3, 4, 2);
    ASSERT_FALSE(t.empty());
    int minX = 0, maxX = 0;
    for (const auto& f : t)
        geometry::forEachPoint(f.geometry, [&](const P& p) {
            minX = std::min<int>(minX, p.x);
            maxX = std::max<int>(maxX, p.x);
        });
    // The buffer is cut to what 16-bit coordinates can hold.
    EXPECT_EQ(minX, -(32767 - 8192));
    EXPECT_EQ(maxX, 32767);
}

TEST(GeoJSONTiler, SkipsPositionsThatAreNotNumbers) {
    FeatureCollection fc;
    Feature bad;
    bad.geometry = geometry::point<double>(NAN, 10);
    fc.push_back(bad);
    Feature line;
    line.geometry = geometry::line_string<double>{{0, 0}, {INFINITY, 5}, {10, 0}};
    fc.push_back(line);
    GeoJSONTiler tiler(fc, opts(0));
    const auto& t = tiler.getTile(0, 0, 0);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(std::get<geometry::line_string<int16_t>>(t[0].geometry.base()).size(), 2u);
}

namespace {

// A route-like collection: a short leg with a label at every step of a
// 20 by 20 grid, and one area under it.
GeoJSON legsAndArea() {
    FeatureCollection fc;
    for (int k = 0; k < 400; ++k) {
        const double x = 0.5 + 0.00002 * (k % 20), y = 0.3 + 0.00002 * (k / 20);
        Feature f;
        f.geometry = geometry::line_string<double>{world(x, y), world(x + 0.00002, y + 0.00001)};
        f.properties["label"] = Value("leg " + std::to_string(k));
        f.id = uint64_t(k);
        fc.push_back(f);
    }
    Feature area;
    area.geometry = geometry::polygon<double>{
        {world(0.4999, 0.2999), world(0.5006, 0.2999), world(0.5006, 0.3006), world(0.4999, 0.3006), world(0.4999, 0.2999)}};
    area.properties["name"] = Value(std::string("area"));
    fc.push_back(area);
    return fc;
}

struct TileKey {
    uint8_t z;
    uint32_t x, y;
};

void expectSameFeatures(const TileFeatures& got, const TileFeatures& wanted, const TileKey& key) {
    SCOPED_TRACE(std::to_string(key.z) + "/" + std::to_string(key.x) + "/" + std::to_string(key.y));
    ASSERT_EQ(got.size(), wanted.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_TRUE(got[i].geometry == wanted[i].geometry) << "feature " << i;
        EXPECT_TRUE(got[i].properties == wanted[i].properties) << "feature " << i;
        EXPECT_TRUE(got[i].id == wanted[i].id) << "feature " << i;
    }
}

} // namespace

// A tile's features do not depend on what was asked for before it: the
// tiles an earlier request cut through (its ancestors, their siblings, the
// index's leaves it drilled below) give what a fresh tiler gives for them.
TEST(GeoJSONTiler, TilesDoNotDependOnTheOrderTheyAreAskedFor) {
    const GeoJSON data = legsAndArea();
    TilerOptions o = opts(64);
    o.indexMaxZoom = 4;
    o.indexMaxPoints = 100;
    // Column and row of the data at zoom z.
    auto at = [](uint8_t z, int dx = 0, int dy = 0) {
        const double n = double(uint64_t(1) << z);
        return TileKey{z, uint32_t(0.50001 * n) + uint32_t(dx), uint32_t(0.30001 * n) + uint32_t(dy)};
    };
    const std::vector<std::vector<TileKey>> orders{
        {at(14), at(12), at(8), at(4), at(2), at(0)},              // deepest first, then its ancestors
        {at(0), at(4), at(8), at(12), at(14)},                     // from the top down
        {at(13), at(13, 1), at(13, 0, 1), at(12), at(14), at(5)},  // siblings, then the parent
        {at(10), at(3), at(11), at(4), at(14), at(9)},             // back and forth
    };
    for (size_t n = 0; n < orders.size(); ++n) {
        SCOPED_TRACE("order " + std::to_string(n));
        GeoJSONTiler tiler(data, o);
        for (const TileKey& key : orders[n]) {
            GeoJSONTiler fresh(data, o);
            const TileFeatures wanted = fresh.getTile(key.z, key.x, key.y);
            const TileFeatures got = tiler.getTile(key.z, key.x, key.y);
            EXPECT_FALSE(wanted.empty());
            expectSameFeatures(got, wanted, key);
        }
        // Asked again, each gives the same once more.
        for (const TileKey& key : orders[n]) {
            GeoJSONTiler fresh(data, o);
            expectSameFeatures(tiler.getTile(key.z, key.x, key.y), fresh.getTile(key.z, key.x, key.y), key);
        }
    }
}

namespace {

// Lines, points and areas that meet the cases a tile's cut depends on: pieces
// leaving and re-entering tiles, points on tile edges, an area with a hole,
// a line across the antimeridian and a multi-line cut into pieces.
GeoJSON mixedWorld() {
    FeatureCollection fc = std::get<FeatureCollection>(legsAndArea().base());
    auto add = [&](geometry::geometry<double> g, const std::string& name) {
        Feature& f = fc.emplace_back();
        f.geometry = std::move(g);
        f.properties["name"] = Value(name);
    };
    add(geometry::line_string<double>{{179.0, 10.0}, {-179.0, 11.0}, {-178.5, 9.0}}, "across");
    add(geometry::point<double>(world(0.5, 0.25)), "on the edge");
    add(geometry::multi_point<double>{world(0.25, 0.25), world(0.75, 0.75), world(0.5001, 0.3001)}, "corners");
    add(geometry::multi_line_string<double>{{world(0.2, 0.2), world(0.8, 0.21), world(0.21, 0.8)},
                                            {world(0.4, 0.6), world(0.6, 0.4)}},
        "zigzag");
    add(geometry::polygon<double>{{world(0.3, 0.3), world(0.7, 0.3), world(0.7, 0.7), world(0.3, 0.7), world(0.3, 0.3)},
                                  {world(0.4, 0.4), world(0.4, 0.6), world(0.6, 0.6), world(0.6, 0.4), world(0.4, 0.4)}},
        "ring with a hole");
    return fc;
}

} // namespace

// The cutter's tiles are the tiler's, whatever the options and the tile:
// inside the data, on its edges, across the antimeridian, past the world's
// columns (wrapped) and outside its rows or zooms (empty).
TEST(GeoJSONTileCutter, GivesTheTilersTiles) {
    const auto data = std::make_shared<const GeoJSON>(mixedWorld());
    struct Case {
        const char* name;
        uint16_t buffer;
        bool lineMetrics;
    };
    const Case cases[] = {{"no buffer", 0, false}, {"buffer", 512, false}, {"line metrics", 64, true},
                          {"huge buffer", 40000, false}};
    const std::vector<TileKey> keys{
        {0, 0, 0},    {1, 0, 0},     {1, 1, 1},     {2, 1, 0},      {2, 2, 1},      {3, 3, 3},
        {3, 4, 4},    {5, 16, 9},    {5, 0, 15},    {5, 31, 15},    {6, 64 + 32, 19}, {10, 512, 307},
        {14, 8192, 4915}, {14, 8193, 4915}, {14, 8192, 4916}, {2, 0, 4},   {15, 0, 0},   {4, 16 + 7, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TilerOptions o = opts(c.buffer);
        o.lineMetrics = c.lineMetrics;
        GeoJSONTiler tiler(*data, o);
        const GeoJSONTileCutter cutter(data, o);
        const GeoJSONTileCutter owning(GeoJSON(*data), o); // empties the document as it converts it
        bool anyFeatures = false;
        for (const TileKey& key : keys) {
            const TileFeatures wanted = tiler.getTile(key.z, key.x, key.y);
            anyFeatures = anyFeatures || !wanted.empty();
            expectSameFeatures(cutter.getTile(key.z, key.x, key.y), wanted, key);
            expectSameFeatures(owning.getTile(key.z, key.x, key.y), wanted, key);
        }
        EXPECT_TRUE(anyFeatures);
    }
    // No data: every tile is empty. A bare geometry is one feature.
    const GeoJSONTileCutter none(nullptr, opts(64));
    EXPECT_TRUE(none.getTile(0, 0, 0).empty());
    const GeoJSONTileCutter bare(GeoJSON(geometry::geometry<double>(geometry::point<double>(10, 10))), opts(64));
    EXPECT_EQ(bare.getTile(0, 0, 0).size(), 1u);
}

// A document the cutter empties is let go in batches of features: across
// the batches' edges every feature keeps its own geometry, properties and
// identifier, as when the cutter only reads the document.
TEST(GeoJSONTileCutter, EmptiesALargeDocumentFeatureByFeature) {
    const int count = 3 * 4096 + 7;
    auto document = [count] {
        FeatureCollection fc;
        for (int i = 0; i < count; ++i) {
            Feature& f = fc.emplace_back();
            const double x = 0.25 + 0.5 * double(i) / count;
            if (i % 3 == 0) f.geometry = geometry::point<double>(world(x, 0.4));
            else if (i % 3 == 1) f.geometry = geometry::line_string<double>{world(x, 0.3), world(x + 0.001, 0.6)};
            else
                f.geometry =
                    geometry::polygon<double>{{world(x, 0.5), world(x + 0.002, 0.5), world(x, 0.55), world(x, 0.5)}};
            f.properties["index"] = Value(uint64_t(i));
            if (i % 2) f.properties["name"] = Value("feature " + std::to_string(i));
            if (i % 5) f.id = FeatureIdentifier(uint64_t(i));
        }
        return GeoJSON(std::move(fc));
    };
    const auto data = std::make_shared<const GeoJSON>(document());
    const GeoJSONTileCutter sharing(data, opts(64));
    // A document of its own, whose properties no one else reads. Each
    // batch's pages go back as it goes, but the threads that give back their
    // own arenas are woken once, when the whole document is gone.
    const std::uint64_t releases = freedMemoryReleases();
    const GeoJSONTileCutter emptying(document(), opts(64));
    EXPECT_EQ(freedMemoryReleases() - releases, 1u);
    std::size_t features = 0;
    const TileKey keys[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {3, 3, 2}, {6, 40, 25}};
    for (const TileKey& key : keys) {
        const TileFeatures wanted = sharing.getTile(key.z, key.x, key.y);
        features += wanted.size();
        expectSameFeatures(emptying.getTile(key.z, key.x, key.y), wanted, key);
    }
    EXPECT_GT(features, std::size_t(count));
    // Each feature's own values, in the document's order.
    const TileFeatures all = emptying.getTile(0, 0, 0);
    ASSERT_EQ(all.size(), std::size_t(count));
    for (int i = 0; i < count; i += 997) {
        EXPECT_EQ(all[i].properties.at("index"), Value(uint64_t(i)));
        EXPECT_EQ(all[i].properties.contains("name"), i % 2 == 1);
        EXPECT_EQ(all[i].id.has_value(), i % 5 != 0);
    }
    EXPECT_EQ(std::get<FeatureCollection>(data->base()).size(), std::size_t(count));
}

// Properties of every kind read from GeoJSON text reach the tiles as they
// were written, whether the document is read directly or through a parsed
// JSON document, and whether the cutter shares the document or empties it.
TEST(GeoJSONTileCutter, TilesReadTheDocumentsPropertiesOfEveryKind) {
    const std::string text = R"({"type":"FeatureCollection","features":[
        {"type":"Feature","geometry":{"type":"Point","coordinates":[10,20]},"properties":{
            "name":"a buoy with a name longer than fifteen bytes","short":"b","empty":"",
            "unsigned":18446744073709551615,"zero":0,"negative":-9223372036854775808,"minus":-3,
            "double":2.5,"exponent":1e300,"yes":true,"no":false,"none":null,
            "list":[1,-1,"x",[true,null],{"k":"v"}],"object":{"n":0.25,"inner":{"l":[]}},"twice":1,"twice":2}},
        {"type":"Feature","geometry":{"type":"Point","coordinates":[11,21]},"properties":{}},
        {"type":"Feature","geometry":{"type":"Point","coordinates":[12,22]}}]})";
    const PropertyMap first{
        {"name", Value(std::string("a buoy with a name longer than fifteen bytes"))},
        {"short", Value(std::string("b"))},
        {"empty", Value(std::string())},
        {"unsigned", Value(uint64_t(18446744073709551615ull))},
        {"zero", Value(uint64_t(0))},
        {"negative", Value(std::numeric_limits<int64_t>::min())},
        {"minus", Value(int64_t(-3))},
        {"double", Value(2.5)},
        {"exponent", Value(1e300)},
        {"yes", Value(true)},
        {"no", Value(false)},
        {"none", Value(NullValue())},
        {"list", Value(ValueList{Value(uint64_t(1)), Value(int64_t(-1)), Value(std::string("x")),
                                 Value(ValueList{Value(true), Value(NullValue())}),
                                 Value(PropertyMap{{"k", Value(std::string("v"))}})})},
        {"object", Value(PropertyMap{{"n", Value(0.25)}, {"inner", Value(PropertyMap{{"l", Value(ValueList{})}})}})},
        {"twice", Value(uint64_t(2))}};

    std::string error;
    const std::optional<GeoJSON> direct = parse(text, error);
    ASSERT_TRUE(direct) << error;
    rapidjson::Document document;
    ASSERT_FALSE(parseJSON(document, text));
    const std::optional<GeoJSON> converted = toGeoJSON(document, error);
    ASSERT_TRUE(converted) << error;
    ASSERT_EQ(*converted, *direct);

    const auto shared = std::make_shared<const GeoJSON>(*direct);
    const GeoJSONTileCutter sharing(shared, opts(64));
    const GeoJSONTileCutter emptying(GeoJSON(*direct), opts(64));
    for (const GeoJSONTileCutter* cutter : {&sharing, &emptying}) {
        const TileFeatures tile = cutter->getTile(0, 0, 0);
        ASSERT_EQ(tile.size(), 3u);
        EXPECT_TRUE(tile[0].properties.toMap() == first);
        for (const auto& [key, value] : first) {
            const std::optional<Value> got = tile[0].properties.get(key);
            ASSERT_TRUE(got) << key;
            EXPECT_EQ(*got, value) << key;
            EXPECT_EQ(got->index(), value.index()) << key;
        }
        EXPECT_TRUE(tile[1].properties.empty());
        EXPECT_TRUE(tile[2].properties.empty());
    }
    // The document that was shared is as it was.
    EXPECT_EQ(*shared, *direct);
    EXPECT_TRUE(std::get<FeatureCollection>(shared->base())[0].properties.toMap() == first);
}

namespace {

// The tile of zoom z that holds a position.
TileKey tileAt(double lon, double lat, uint8_t z) {
    const double n = double(uint64_t(1) << z);
    const double s = std::sin(lat * pi / 180.0);
    const double y = 0.5 - 0.25 * std::log((1 + s) / (1 - s)) / pi;
    const double x = lon / 360.0 + 0.5;
    const auto cell = [n](double v) { return uint32_t(std::clamp(std::floor(v * n), 0.0, n - 1)); };
    return {z, cell(x - std::floor(x)), cell(y)};
}

// A document whose positions are written as a GeoJSON writer writes them,
// with `decimals` decimals (0: every digit of a double), and whose
// identifiers are of every kind; some of its features cross the
// antimeridian or lie beyond it.
GeoJSON decimalWorld(int decimals) {
    auto round = [decimals](double v) {
        if (decimals == 0) return v;
        const double scale = std::pow(10.0, decimals);
        return std::round(v * scale) / scale;
    };
    // Digits that fill a double, so that only the rounding writes fewer.
    auto at = [&](double lon, double lat) {
        return geometry::point<double>(round(lon + 1.0 / 3e3), round(lat + 1.0 / 7e3));
    };
    FeatureCollection fc;
    auto add = [&](geometry::geometry<double> g, std::optional<FeatureIdentifier> id) {
        Feature& f = fc.emplace_back();
        f.geometry = std::move(g);
        f.properties["n"] = Value(uint64_t(fc.size()));
        f.id = std::move(id);
    };
    add(geometry::point<double>(at(11.5, 55.2)), FeatureIdentifier(uint64_t(7)));
    add(geometry::line_string<double>{at(11.4, 55.1), at(11.45, 55.15), at(11.52, 55.11), at(11.6, 55.3)},
        FeatureIdentifier(int64_t(-4)));
    add(geometry::polygon<double>{{at(11.3, 55.0), at(11.7, 55.0), at(11.7, 55.4), at(11.3, 55.4), at(11.3, 55.0)},
                                  {at(11.4, 55.1), at(11.4, 55.2), at(11.5, 55.2), at(11.4, 55.1)}},
        FeatureIdentifier(2.5));
    add(geometry::line_string<double>{at(179.8, -16.9), at(-179.9, -16.6), at(-179.7, -16.8)},
        FeatureIdentifier(std::string("across")));
    add(geometry::polygon<double>{{at(179.7, 50.0), at(-179.6, 50.0), at(-179.6, 50.3), at(179.7, 50.3), at(179.7, 50.0)}},
        std::nullopt);
    add(geometry::multi_point<double>{at(-179.99, 10.0), at(179.99, 10.0), at(184.0, 10.0)}, std::nullopt);
    add(geometry::multi_line_string<double>{{at(-180.5, -30.0), at(-179.5, -30.2)}, {at(178.0, -31.0), at(182.0, -31.0)}},
        FeatureIdentifier(std::string()));
    geometry::geometry_collection<double> collection;
    collection.push_back(geometry::point<double>(at(-179.95, 0.0)));
    collection.push_back(geometry::line_string<double>{at(179.9, 0.1), at(-179.9, 0.2)});
    add(geometry::geometry<double>(std::move(collection)), FeatureIdentifier(uint64_t(0)));
    return fc;
}

} // namespace

// The cutter keeps the world's features in a packed form of its own; its
// tiles are the tiler's, which keeps every coordinate as a double, down to
// the deepest zoom and on both sides of the antimeridian, whatever digits
// the positions were written with.
TEST(GeoJSONTileCutter, PackedFeaturesGiveTheTilersTilesAtTheDeepestZoomAndAcrossTheAntimeridian) {
    struct Case {
        const char* name;
        int decimals;
        uint16_t buffer;
        double tolerance;
    };
    const Case cases[] = {{"6 decimals, a source's options", 6, 2048, 6},
                          {"7 decimals", 7, 64, 3},
                          {"every digit", 0, 64, 3},
                          {"5 decimals, line metrics", 5, 512, 3}};
    const std::pair<double, double> vertices[] = {{11.5, 55.2},   {11.45, 55.15}, {11.7, 55.4},  {179.8, -16.9},
                                                  {-179.9, -16.6}, {179.7, 50.0},  {-179.6, 50.3}, {179.99, 10.0},
                                                  {-179.99, 10.0}, {-179.5, -30.2}, {179.9, 0.1},  {-179.95, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TilerOptions o;
        o.buffer = c.buffer;
        o.tolerance = c.tolerance;
        o.lineMetrics = c.decimals == 5;
        const GeoJSON data = decimalWorld(c.decimals);
        GeoJSONTiler tiler(data, o);
        const GeoJSONTileCutter cutter(GeoJSON(data), o);
        std::vector<TileKey> keys{{0, 0, 0}, {1, 0, 0}, {1, 1, 1}};
        for (const uint8_t z : {uint8_t(5), uint8_t(12), uint8_t(17), o.maxZoom}) {
            for (const auto& [lon, lat] : vertices) keys.push_back(tileAt(lon + 1.0 / 3e3, lat + 1.0 / 7e3, z));
        }
        // The first and the last column at the deepest zoom, beside the antimeridian.
        const TileKey west = tileAt(-179.99 + 1.0 / 3e3, 10.0 + 1.0 / 7e3, o.maxZoom);
        keys.push_back({o.maxZoom, 0, west.y});
        keys.push_back({o.maxZoom, (uint32_t(1) << o.maxZoom) - 1, west.y});
        std::size_t features = 0;
        for (const TileKey& key : keys) {
            const TileFeatures wanted = tiler.getTile(key.z, key.x, key.y);
            features += wanted.size();
            expectSameFeatures(cutter.getTile(key.z, key.x, key.y), wanted, key);
        }
        EXPECT_GT(features, 4 * std::size(vertices));
    }
}

// A bend is drawn from the first zoom whose simplification tolerance it
// exceeds, at every zoom from there down to the deepest, and at none above.
// Each line bends by half as much again as the tolerance of its zoom.
TEST(GeoJSONTileCutter, BendsAreDrawnFromTheZoomWhoseToleranceTheyExceed) {
    TilerOptions o; // deepest zoom 18, extent 8192
    FeatureCollection fc;
    struct Bend {
        uint8_t from;
        double x, y, offset;
    };
    std::vector<Bend> bends;
    for (uint8_t k = 0; k <= o.maxZoom; ++k) {
        const double offset = 1.5 * o.tolerance / (double(uint64_t(1) << k) * o.extent);
        const double x = 0.3 + 0.01 * k, y = 0.35;
        bends.push_back({k, x, y, offset});
        Feature& f = fc.emplace_back();
        f.geometry = geometry::line_string<double>{world(x - 8 * offset, y), world(x, y + offset), world(x + 8 * offset, y)};
        f.id = FeatureIdentifier(uint64_t(k));
    }
    const GeoJSONTileCutter cutter(GeoJSON(std::move(fc)), o);
    for (const Bend& bend : bends) {
        for (uint8_t z = 0; z <= o.maxZoom; ++z) {
            SCOPED_TRACE("bend of zoom " + std::to_string(bend.from) + " at zoom " + std::to_string(z));
            // The piece of the line in the tile of the bend runs from an end
            // or a cut to the bend and on to an end or a cut, or straight on.
            const double n = double(uint64_t(1) << z);
            const TileFeatures tile = cutter.getTile(z, uint32_t(bend.x * n), uint32_t((bend.y + bend.offset) * n));
            const auto it = std::find_if(tile.begin(), tile.end(), [&](const TileFeature& f) {
                return f.id == std::optional<FeatureIdentifier>(uint64_t(bend.from));
            });
            ASSERT_NE(it, tile.end());
            const auto* line = std::get_if<geometry::line_string<int16_t>>(&it->geometry.base());
            ASSERT_TRUE(line);
            EXPECT_EQ(line->size(), z >= bend.from ? 3u : 2u);
        }
    }
}
