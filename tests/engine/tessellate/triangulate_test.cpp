#include "engine/tessellate/triangulate.hpp"

#include "engine/base/geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

using namespace navgl::tessellate;

namespace {

constexpr double kPi = 3.14159265358979323846;

Ring ring(std::initializer_list<std::pair<double, double>> pts) {
    Ring r;
    for (auto [x, y] : pts) r.push_back({x, y});
    return r;
}

Ring reversed(Ring r) {
    std::reverse(r.begin(), r.end());
    return r;
}

Ring square(double x, double y, double size) {
    return ring({{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}});
}

Ring circle(double cx, double cy, double radius, size_t n) {
    Ring r;
    for (size_t i = 0; i < n; ++i) {
        const double a = 2 * kPi * double(i) / double(n);
        r.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a)});
    }
    return r;
}

double polygonArea(const std::vector<Ring>& rings) {
    double a = 0;
    for (size_t i = 0; i < rings.size(); ++i) a += (i == 0 ? 1 : -1) * std::fabs(signedArea2(rings[i])) / 2;
    return a;
}

double trianglesArea(const std::vector<Ring>& rings, const std::vector<uint32_t>& idx) {
    std::vector<Vertex> flat;
    for (const Ring& r : rings) flat.insert(flat.end(), r.begin(), r.end());
    double sum = 0;
    for (size_t k = 0; k + 2 < idx.size(); k += 3) {
        EXPECT_LT(idx[k], flat.size());
        EXPECT_LT(idx[k + 1], flat.size());
        EXPECT_LT(idx[k + 2], flat.size());
        if (idx[k] >= flat.size() || idx[k + 1] >= flat.size() || idx[k + 2] >= flat.size()) return -1;
        const Vertex &a = flat[idx[k]], &b = flat[idx[k + 1]], &c = flat[idx[k + 2]];
        sum += std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
    }
    return sum;
}

void expectAreaKept(const std::string& name, const std::vector<Ring>& rings) {
    const auto idx = triangulate(rings);
    EXPECT_EQ(idx.size() % 3, 0u) << name;
    const double want = polygonArea(rings);
    const double got = trianglesArea(rings, idx);
    EXPECT_NEAR(got, want, std::max(1e-9 * std::fabs(want), 1e-12)) << name;
}

} // namespace

TEST(Triangulate, AreaIsKeptForAwkwardPolygons) {
    // A comb: teeth pointing up, many reflex vertices.
    Ring comb = ring({{0, 0}, {100, 0}, {100, 10}});
    for (int t = 9; t >= 0; --t) {
        comb.push_back({t * 10.0 + 8, 10});
        comb.push_back({t * 10.0 + 8, 50});
        comb.push_back({t * 10.0 + 2, 50});
        comb.push_back({t * 10.0 + 2, 10});
    }
    comb.push_back({0, 10});
    // A square spiral corridor.
    Ring spiral;
    {
        std::vector<Vertex> inner, outer;
        double x = 0, y = 0, len = 2;
        int dir = 0;
        const double dx[] = {1, 0, -1, 0}, dy[] = {0, 1, 0, -1};
        for (int i = 0; i < 40; ++i) {
            x += dx[dir] * len;
            y += dy[dir] * len;
            inner.push_back({x, y});
            dir = (dir + 1) % 4;
            if (i % 2) len += 2;
        }
        // Offset the spiral's path by one unit outwards to make a corridor.
        for (const Vertex& v : inner) outer.push_back({v.x * 1.0 + (v.x > 0 ? 0.5 : -0.5), v.y + (v.y > 0 ? 0.5 : -0.5)});
        spiral = Ring(inner.begin(), inner.end());
        spiral.insert(spiral.end(), outer.rbegin(), outer.rend());
    }
    std::vector<Ring> grid{square(0, 0, 100)};
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) grid.push_back(square(2 + i * 4.9, 2 + j * 4.9, 2));

    const struct {
        std::string name;
        std::vector<Ring> rings;
    } cases[] = {
        {"square", {square(0, 0, 10)}},
        {"clockwise square", {reversed(square(0, 0, 10))}},
        {"square with a hole", {square(0, 0, 10), square(3, 3, 4)}},
        {"hole in the same orientation", {square(0, 0, 10), reversed(reversed(square(3, 3, 4)))}},
        {"closing point repeated", {ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}})}},
        {"duplicate points", {ring({{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 10}, {10, 10}, {0, 10}})}},
        {"collinear points", {ring({{0, 0}, {2, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}, {0, 3}})}},
        {"comb", {comb}},
        {"spiral", {spiral}},
        {"hole touching the outer ring at a vertex", {square(0, 0, 10), ring({{0, 0}, {4, 2}, {2, 4}})}},
        {"hole touching the outer ring on an edge", {square(0, 0, 10), ring({{0, 5}, {3, 3}, {3, 7}})}},
        {"two holes touching at a vertex", {square(0, 0, 10), square(2, 2, 3), square(5, 5, 3)}},
        {"two holes sharing an edge", {square(0, 0, 10), square(2, 2, 3), square(5, 2, 3)}},
        {"self-touching ring",
         {ring({{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}})}},
        {"hole level with an outer vertex",
         {ring({{0, 0}, {10, 0}, {10, 10}, {5, 10}, {0, 5}}), ring({{4, 5}, {6, 4}, {6, 6}})}},
        {"zigzag with vertices level with the hole",
         {ring({{0, 0}, {20, 0}, {20, 10}, {3, 10}, {1, 8}, {3, 6}, {1, 5}, {3, 4}, {1, 2}}),
          ring({{8, 5}, {12, 3}, {12, 7}})}},
        {"400 holes", grid},
        {"circle of 100,000 points", {circle(0, 0, 1000, 100000)}},
        {"circle of 100,000 points with holes",
         {circle(0, 0, 1000, 100000), circle(-300, 0, 200, 5000), circle(300, 0, 200, 5000), square(-50, 500, 100)}},
        {"tile coordinates", {square(-128, -128, 8192 + 256), square(0, 0, 4096), square(4096, 4096, 4096)}},
    };
    for (const auto& c : cases) expectAreaKept(c.name, c.rings);
}

TEST(Triangulate, DegenerateInputGivesNoTriangles) {
    const std::vector<std::vector<Ring>> cases = {
        {},
        {Ring{}},
        {ring({{0, 0}, {1, 1}})},
        {ring({{0, 0}, {1, 1}, {2, 2}, {3, 3}})},
        {ring({{0, 0}, {0, 0}, {0, 0}})},
        {ring({{0, 0}, {NAN, 1}, {2, 0}})},
        {ring({{0, 0}, {INFINITY, 1}, {2, 0}})},
    };
    for (const auto& rings : cases) EXPECT_TRUE(triangulate(rings).empty());
    // A degenerate hole is ignored, the outer ring is still filled.
    expectAreaKept("flat hole", {square(0, 0, 10), ring({{1, 1}, {2, 2}, {3, 3}})});
}

TEST(Triangulate, SelfIntersectingRingsDoNotBreakIt) {
    // A bow tie and a pentagram: no exact area exists, but every index is valid
    // and the call returns.
    const std::vector<std::vector<Ring>> cases = {
        {ring({{0, 0}, {10, 10}, {10, 0}, {0, 10}})},
        {ring({{0, 10}, {6, -8}, {-9, 3}, {9, 3}, {-6, -8}})},
        {square(0, 0, 10), square(5, 5, 10)},  // a hole sticking out of its ring
    };
    for (const auto& rings : cases) {
        const auto idx = triangulate(rings);
        size_t total = 0;
        for (const Ring& r : rings) total += r.size();
        for (uint32_t i : idx) EXPECT_LT(i, total);
    }
}

TEST(Triangulate, RandomPolygonsKeepTheirArea) {
    std::mt19937 rng(20261219);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int iteration = 0; iteration < 400; ++iteration) {
        // Angles in n even steps with a jitter inside each step: the largest
        // gap stays below 60 degrees, so the ring holds the disc of radius
        // 500 * cos(30 degrees) = 433 around the centre, where the holes are.
        const size_t n = 12 + size_t(unit(rng) * 400);
        std::vector<double> angles(n);
        for (size_t i = 0; i < n; ++i) angles[i] = (double(i) + 0.9 * unit(rng)) * 2 * kPi / double(n);
        Ring outer;
        for (double a : angles) {
            const double r = 500 + unit(rng) * 500;
            outer.push_back({r * std::cos(a), r * std::sin(a)});
        }
        std::vector<Ring> rings{outer};
        // Holes of radius up to 100 around centres on a grid within 292 of the
        // centre (so inside the disc above), far enough apart not to overlap.
        const int holes = int(unit(rng) * 6);
        for (int h = 0; h < holes; ++h) {
            const double cx = -250 + (h % 3) * 250, cy = -150 + (h / 3) * 300;
            const size_t m = 3 + size_t(unit(rng) * 30);
            std::vector<double> ha(m);
            for (double& a : ha) a = unit(rng) * 2 * kPi;
            std::sort(ha.begin(), ha.end());
            Ring hole;
            for (double a : ha) {
                const double r = 20 + unit(rng) * 80;
                hole.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
            }
            if (unit(rng) < 0.5) std::reverse(hole.begin(), hole.end());
            rings.push_back(hole);
        }
        if (unit(rng) < 0.5) std::reverse(rings[0].begin(), rings[0].end());
        expectAreaKept("random polygon " + std::to_string(iteration), rings);
    }
}

TEST(Triangulate, IntegerPolygonTemplate) {
    struct P { int16_t x, y; };
    const std::vector<std::vector<P>> polygon = {{{0, 0}, {8192, 0}, {8192, 8192}, {0, 8192}},
                                                 {{100, 100}, {100, 200}, {200, 200}, {200, 100}}};
    const auto idx = triangulatePolygon(polygon);
    double area = 0;
    std::vector<P> flat = polygon[0];
    flat.insert(flat.end(), polygon[1].begin(), polygon[1].end());
    for (size_t k = 0; k < idx.size(); k += 3) {
        const P &a = flat[idx[k]], &b = flat[idx[k + 1]], &c = flat[idx[k + 2]];
        area += std::fabs(double(b.x - a.x) * (c.y - a.y) - double(b.y - a.y) * (c.x - a.x)) / 2;
    }
    EXPECT_DOUBLE_EQ(area, 8192.0 * 8192.0 - 100.0 * 100.0);
}

// Small rings are cut by testing ears against a list of reflex vertices,
// large ones through a z-order list. Both must give the same result on
// every kind of small ring: convex and concave, with and without a hole,
// in exact tile units (with the duplicate and collinear points rounding
// makes) and in fractions.
TEST(Triangulate, SmallRingSearchAgreesWithHashedSearch) {
    std::mt19937 rng(4711);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<uint32_t> fast, hashed;
    for (int iteration = 0; iteration < 3000; ++iteration) {
        const int kind = iteration % 3;        // 0 convex, 1 star with spikes, 2 gently waving outline
        const bool tileUnits = iteration % 2;  // rounded to whole units
        const size_t n = 3 + size_t(unit(rng) * 75);
        const bool withHole = iteration % 5 == 0 && n >= 12;
        const double cx = unit(rng) * 8192, cy = unit(rng) * 8192, radius = 5 + unit(rng) * 300;
        std::vector<double> angles(n);
        for (size_t i = 0; i < n; ++i) angles[i] = (double(i) + 0.8 * unit(rng)) * 2 * kPi / double(n);
        Ring outer;
        for (double a : angles) {
            double r = radius;
            if (kind == 1) r *= 0.5 + 0.5 * unit(rng);
            if (kind == 2) r *= 0.8 + 0.2 * std::sin(3 * a + iteration);
            Vertex v{cx + r * std::cos(a), cy + r * std::sin(a)};
            if (tileUnits) v = {std::round(v.x), std::round(v.y)};
            outer.push_back(v);
        }
        if (unit(rng) < 0.5) std::reverse(outer.begin(), outer.end());
        std::vector<Ring> rings{outer};
        if (withHole) {
            // Well inside the ring: with 12 points or more (gaps below 54
            // degrees) every outline above keeps 0.4 of the radius clear
            // around the centre; the hole's corners are at 0.28.
            const double h = 0.2 * radius;
            rings.push_back(ring({{cx - h, cy - h}, {cx - h, cy + h}, {cx + h, cy + h}, {cx + h, cy - h}}));
            if (tileUnits)
                for (Vertex& v : rings[1]) v = {std::round(v.x), std::round(v.y)};
        }
        const std::string name = "ring " + std::to_string(iteration) + " of " + std::to_string(n) + " points, kind " +
                                 std::to_string(kind) + (tileUnits ? ", tile units" : "") + (withHole ? ", hole" : "");
        triangulate(rings, fast);
        triangulateHashed(rings, hashed);
        const double want = polygonArea(rings);
        EXPECT_NEAR(trianglesArea(rings, fast), want, std::max(1e-9 * std::fabs(want), 1e-12)) << name;
        EXPECT_NEAR(trianglesArea(rings, hashed), want, std::max(1e-9 * std::fabs(want), 1e-12)) << name;
        // Every triangle turns the same way and none is flat.
        std::vector<Vertex> flat;
        for (const Ring& r : rings) flat.insert(flat.end(), r.begin(), r.end());
        for (size_t k = 0; k + 2 < fast.size(); k += 3) {
            const Vertex &a = flat[fast[k]], &b = flat[fast[k + 1]], &c = flat[fast[k + 2]];
            EXPECT_GT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0) << name << ", triangle " << k / 3;
        }
        // Simple rings always have an ear, so neither search needs to fall
        // back to cleaning or splitting: the same number of triangles.
        EXPECT_EQ(fast.size(), hashed.size()) << name;
        if (HasFailure()) break;
    }
}

// Tile geometry is read as it is, without a copy in doubles; whole numbers
// let it skip the cleaning lap of rings that need none. Each case must keep
// its area and give the same triangles as the same rings in doubles.
TEST(Triangulate, TileGeometryIsReadAsItIs) {
    using navgl::GeometryCollection;
    using navgl::GeometryCoordinates;
    auto coordinates = [](std::initializer_list<std::pair<int16_t, int16_t>> pts) {
        GeometryCoordinates r;
        for (auto [x, y] : pts) r.push_back({x, y});
        return r;
    };
    const struct {
        std::string name;
        GeometryCollection polygon;
    } cases[] = {
        {"clean square", {coordinates({{0, 0}, {4096, 0}, {4096, 4096}, {0, 4096}})}},
        {"clockwise", {coordinates({{0, 0}, {0, 4096}, {4096, 4096}, {4096, 0}})}},
        {"closing point", {coordinates({{0, 0}, {4096, 0}, {4096, 4096}, {0, 4096}, {0, 0}})}},
        {"repeated point", {coordinates({{0, 0}, {4096, 0}, {4096, 0}, {4096, 4096}, {0, 4096}})}},
        {"collinear point", {coordinates({{0, 0}, {2048, 0}, {4096, 0}, {4096, 4096}, {0, 4096}})}},
        {"concave",
         {coordinates({{0, 0}, {3000, 0}, {3000, 3000}, {2000, 1000}, {1500, 3000}, {1000, 1000}, {0, 3000}})}},
        {"concave, clockwise",
         {coordinates({{0, 3000}, {1000, 1000}, {1500, 3000}, {2000, 1000}, {3000, 3000}, {3000, 0}, {0, 0}})}},
        {"concave with a hole",
         {coordinates({{0, 0}, {8192, 0}, {8192, 8192}, {4096, 2048}, {0, 8192}}),
          coordinates({{1000, 500}, {1000, 1500}, {2000, 1500}, {2000, 500}})}},
        {"beyond the tile's edge", {coordinates({{-128, -128}, {8320, -128}, {8320, 8320}, {-128, 8320}})}},
        {"flat", {coordinates({{0, 0}, {100, 100}, {200, 200}})}},
    };
    std::vector<uint32_t> fromTile, fromDoubles;
    for (const auto& c : cases) {
        std::vector<Ring> rings;
        for (const auto& r : c.polygon) {
            rings.emplace_back();
            for (const auto& p : r) rings.back().push_back({double(p.x), double(p.y)});
        }
        triangulate(c.polygon, fromTile);
        triangulate(rings, fromDoubles);
        EXPECT_EQ(fromTile, fromDoubles) << c.name;
        EXPECT_NEAR(trianglesArea(rings, fromTile), polygonArea(rings), 1e-6) << c.name;
    }
}

// Small polygons in whole units are tested in floats, others in doubles.
// Moving a polygon by half a unit changes no difference of positions, so no
// answer of the ear test either: the triangles must be the very same. Spiky
// rings, many of whose ears are blocked by reflex vertices.
TEST(Triangulate, FloatEarTestGivesTheTrianglesOfTheDoubleOne) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<uint32_t> whole, moved;
    for (int iteration = 0; iteration < 4000; ++iteration) {
        const size_t n = 5 + size_t(unit(rng) * 74);
        const double radius = 50 + unit(rng) * 950;
        Ring ring;
        for (size_t i = 0; i < n; ++i) {
            const double a = (double(i) + 0.9 * unit(rng)) * 2 * kPi / double(n);
            const double r = radius * (0.15 + 0.85 * unit(rng));
            ring.push_back({std::round(4096 + r * std::cos(a)), std::round(4096 + r * std::sin(a))});
        }
        Ring shifted = ring;
        for (Vertex& v : shifted) v = {v.x + 0.5, v.y + 0.5};
        triangulate({ring}, whole);
        triangulate({shifted}, moved);
        ASSERT_EQ(whole, moved) << "ring " << iteration << " of " << n << " points";
        EXPECT_NEAR(trianglesArea({ring}, whole), polygonArea({ring}), 1e-6) << "ring " << iteration;
    }
    // Ears are seldom blocked, and then mostly by a vertex early in the
    // list. Here the first ear tested, at the top left corner, is blocked by
    // the tip of a notch alone, which comes after the bumps' tips in the
    // list: at every place in a group of two, four or eight.
    for (int bumps = 0; bumps < 20; ++bumps) {
        Ring ring{{0, 0}};
        for (int k = 0; k < bumps; ++k) {
            ring.push_back({100.0 + 80 * k, 0});
            ring.push_back({140.0 + 80 * k, 40});
        }
        // Less than 2048 units across, to be tested in floats.
        for (const Vertex& v : {Vertex{1800, 0}, Vertex{1800, 2000}, Vertex{1000, 2000}, Vertex{100, 1000},
                                Vertex{600, 2000}, Vertex{400, 1990}, Vertex{0, 2000}})
            ring.push_back(v);
        Ring shifted = ring;
        for (Vertex& v : shifted) v = {v.x + 0.5, v.y + 0.5};
        triangulate({ring}, whole);
        triangulate({shifted}, moved);
        EXPECT_EQ(whole, moved) << bumps << " bumps";
        EXPECT_NEAR(trianglesArea({ring}, whole), polygonArea({ring}), 1e-6) << bumps << " bumps";
        EXPECT_NEAR(trianglesArea({shifted}, moved), polygonArea({shifted}), 1e-6) << bumps << " bumps";
    }
}

// Single small rings of tile geometry, the bulk of a chart tile, are cut on
// a path of their own: it must make the very cuts of the rings in doubles,
// whichever way round, with many reflex vertices or none, and hand anything
// it does not cover (points on a line, rings too wide or too long) on.
TEST(Triangulate, SmallTileRingsAreCutAsInDoubles) {
    using navgl::GeometryCollection;
    std::mt19937 rng(2026);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<uint32_t> fromTile, fromDoubles;
    for (int iteration = 0; iteration < 6000; ++iteration) {
        const int kind = iteration % 3;  // 0 convex, 1 spiky, 2 spiky with points on a line
        const size_t n = 3 + size_t(unit(rng) * 85);
        const double radius = 10 + unit(rng) * 1100;  // some wider than 2048 units
        GeometryCollection polygon(1);
        for (size_t i = 0; i < n; ++i) {
            const double a = (double(i) + 0.9 * unit(rng)) * 2 * kPi / double(n);
            const double r = kind == 0 ? radius : radius * (0.15 + 0.85 * unit(rng));
            polygon[0].push_back({int16_t(std::lround(4096 + r * std::cos(a))), int16_t(std::lround(4096 + r * std::sin(a)))});
            if (kind == 2 && i % 7 == 0) {
                // Half way back to the previous point: on a line with it.
                const auto p = polygon[0][polygon[0].size() - 1], q = polygon[0][polygon[0].size() > 1 ? polygon[0].size() - 2 : 0];
                if ((p.x - q.x) % 2 == 0 && (p.y - q.y) % 2 == 0)
                    polygon[0].insert(polygon[0].end() - 1, {int16_t((p.x + q.x) / 2), int16_t((p.y + q.y) / 2)});
            }
        }
        if (unit(rng) < 0.5) std::reverse(polygon[0].begin(), polygon[0].end());
        std::vector<Ring> rings(1);
        for (const auto& p : polygon[0]) rings[0].push_back({double(p.x), double(p.y)});
        triangulate(polygon, fromTile);
        triangulate(rings, fromDoubles);
        ASSERT_EQ(fromTile, fromDoubles) << "ring " << iteration << " of " << polygon[0].size() << " points";
        // Rounding can make spiky and tiny rings cross themselves, which
        // loses area; large convex ones stay simple.
        if (kind == 0 && radius > 100) {
            EXPECT_NEAR(trianglesArea(rings, fromTile), polygonArea(rings), 1e-6) << "ring " << iteration;
        }
    }
    // The first ear tested, at the top left corner, blocked by the tip of a
    // notch alone, listed after the tips of the bumps: at every place of a
    // group of eight, and with the ring given either way round.
    for (int bumps = 0; bumps < 20; ++bumps) {
        for (const bool clockwise : {false, true}) {
            GeometryCollection polygon(1);
            polygon[0].push_back({0, 0});
            for (int k = 0; k < bumps; ++k) {
                polygon[0].push_back({int16_t(100 + 80 * k), 0});
                polygon[0].push_back({int16_t(140 + 80 * k), 40});
            }
            for (const auto& p : {navgl::GeometryCoordinate{1800, 0}, {1800, 2000}, {1000, 2000}, {100, 1000},
                                  {600, 2000}, {400, 1990}, {0, 2000}})
                polygon[0].push_back(p);
            if (clockwise) std::reverse(polygon[0].begin(), polygon[0].end());
            std::vector<Ring> rings(1);
            for (const auto& p : polygon[0]) rings[0].push_back({double(p.x), double(p.y)});
            triangulate(polygon, fromTile);
            triangulate(rings, fromDoubles);
            EXPECT_EQ(fromTile, fromDoubles) << bumps << " bumps" << (clockwise ? ", clockwise" : "");
            EXPECT_NEAR(trianglesArea(rings, fromTile), polygonArea(rings), 1e-6) << bumps << " bumps";
        }
    }
}

// Small polygons of tile geometry with holes are joined and cut on the same
// path: again the very cuts of the rings in doubles, with holes of every
// kind: several, either way round, with points on a line or repeated, too
// small to keep, sharing the leftmost column or a point with the outline.
TEST(Triangulate, SmallTilePolygonsWithHolesAreCutAsInDoubles) {
    using navgl::GeometryCollection;
    using navgl::GeometryCoordinates;
    std::mt19937 rng(1848);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<uint32_t> fromTile, fromDoubles;
    const auto expectSame = [&](const GeometryCollection& polygon, const std::string& name) {
        std::vector<Ring> rings;
        for (const auto& r : polygon) {
            rings.emplace_back();
            for (const auto& p : r) rings.back().push_back({double(p.x), double(p.y)});
        }
        triangulate(polygon, fromTile);
        triangulate(rings, fromDoubles);
        EXPECT_EQ(fromTile, fromDoubles) << name;
    };
    const auto box = [](int x, int y, int size) {
        return GeometryCoordinates{{int16_t(x), int16_t(y)}, {int16_t(x), int16_t(y + size)},
                                   {int16_t(x + size), int16_t(y + size)}, {int16_t(x + size), int16_t(y)}};
    };
    for (int iteration = 0; iteration < 6000; ++iteration) {
        const size_t n = 8 + size_t(unit(rng) * 40);
        const double cx = 1000 + unit(rng) * 6000, cy = 1000 + unit(rng) * 6000, radius = 60 + unit(rng) * 900;
        const auto star = [&](double x, double y, double r, size_t points, double spikes) {
            GeometryCoordinates ring;
            for (size_t i = 0; i < points; ++i) {
                const double a = (double(i) + 0.8 * unit(rng)) * 2 * kPi / double(points);
                const double d = r * (1 - spikes * unit(rng));
                ring.push_back({int16_t(std::lround(x + d * std::cos(a))), int16_t(std::lround(y + d * std::sin(a)))});
            }
            if (unit(rng) < 0.5) std::reverse(ring.begin(), ring.end());
            return ring;
        };
        GeometryCollection polygon{star(cx, cy, radius, n, iteration % 2 ? 0.5 : 0.1)};
        // Up to four holes, spiky or boxes (some sharing their leftmost
        // column), here and there inside, some overlapping, some with a
        // point on a line or twice, some too small to keep.
        const int holes = 1 + int(unit(rng) * 4);
        const int size = std::max(2, int(radius * 0.12));
        for (int h = 0; h < holes; ++h) {
            const double hx = cx + (unit(rng) - 0.5) * radius * 0.8, hy = cy + (unit(rng) - 0.5) * radius * 0.8;
            GeometryCoordinates hole = unit(rng) < 0.5 ? star(hx, hy, size, 4 + size_t(unit(rng) * 6), 0.6)
                                                       : box(h ? polygon[1][0].x : int(hx), int(hy), size);
            if (unit(rng) < 0.3) hole.insert(hole.begin() + 1, hole[1]);
            if (unit(rng) < 0.3) hole.insert(hole.begin() + 1, {hole[0].x, int16_t(hole[0].y + size / 2)});
            if (unit(rng) < 0.1) hole.resize(2);
            polygon.push_back(hole);
        }
        expectSame(polygon, "polygon " + std::to_string(iteration) + " of " + std::to_string(n) + " points and " +
                                std::to_string(holes) + " holes");
        if (HasFailure()) break;
    }
    // On a grid of 24 by 24 units, where points fall on one another and on
    // lines through others all the time: ties everywhere (a ray to the
    // outline through a vertex, candidates for a bridge at one angle, holes
    // sharing their leftmost point, holes cleaned down to nothing).
    // Rings of grid points taken in the order of their angle around a
    // centre, which keeps most of them simple.
    const auto gridRing = [&](double x, double y, double near, double far, int points) {
        std::vector<std::pair<double, navgl::GeometryCoordinate>> around;
        for (int i = 0; i < points; ++i) {
            const double a = unit(rng) * 2 * kPi, d = near + unit(rng) * (far - near);
            const navgl::GeometryCoordinate p{int16_t(std::lround(x + d * std::cos(a))), int16_t(std::lround(y + d * std::sin(a)))};
            around.push_back({std::atan2(p.y - y, p.x - x), p});
        }
        std::sort(around.begin(), around.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        GeometryCoordinates ring;
        for (const auto& [angle, p] : around) ring.push_back(p);
        if (unit(rng) < 0.5) std::reverse(ring.begin(), ring.end());
        return ring;
    };
    for (int iteration = 0; iteration < 20000; ++iteration) {
        GeometryCollection polygon{gridRing(12, 12, 6, 12, 5 + iteration % 12)};
        for (int h = 0, holes = 1 + iteration % 3; h < holes; ++h)
            polygon.push_back(gridRing(12 + (unit(rng) - 0.5) * 8, 12 + (unit(rng) - 0.5) * 8, 1, 3, 3 + (iteration / 3) % 4));
        expectSame(polygon, "grid polygon " + std::to_string(iteration));
        if (HasFailure()) break;
    }
    // Holes touching the outline, each other, or lying outside it.
    const struct {
        std::string name;
        GeometryCollection polygon;
    } cases[] = {
        {"hole touching the outline", {box(0, 0, 1000), box(0, 400, 200)}},
        {"hole sharing a corner", {box(0, 0, 1000), box(0, 0, 300)}},
        {"holes touching each other", {box(0, 0, 1000), box(100, 100, 200), box(300, 100, 200)}},
        {"holes on one column", {box(0, 0, 1000), box(100, 100, 200), box(100, 500, 200)}},
        {"hole outside", {box(0, 0, 1000), box(1200, 100, 200)}},
        {"hole of the outline's size", {box(0, 0, 1000), box(0, 0, 1000)}},
        {"hole across the outline", {box(0, 0, 1000), box(900, 400, 300)}},
    };
    for (const auto& c : cases) expectSame(c.polygon, c.name);
}

// Appended as 16-bit indices from a first vertex (as a fill bucket keeps
// them): what is there stays, and every index is the 32-bit one moved on,
// on the small polygons' path and on the general one.
TEST(Triangulate, SixteenBitIndicesAreAppendedFromTheFirstVertex) {
    using navgl::GeometryCollection;
    using navgl::GeometryCoordinates;
    const struct {
        std::string name;
        GeometryCollection polygon;
    } cases[] = {
        {"small square", {GeometryCoordinates{{0, 0}, {100, 0}, {100, 100}, {0, 100}}}},
        {"small, with a hole",
         {GeometryCoordinates{{0, 0}, {300, 0}, {300, 300}, {0, 300}},
          GeometryCoordinates{{100, 100}, {100, 200}, {200, 200}, {200, 100}}}},
        {"small, a point on a line", {GeometryCoordinates{{0, 0}, {50, 0}, {100, 0}, {100, 100}, {0, 100}}}},
        {"wide", {GeometryCoordinates{{0, 0}, {4000, 0}, {4000, 4000}, {2000, 1000}, {0, 4000}}}},
        {"too few points", {GeometryCoordinates{{0, 0}, {10, 10}}}},
        {"crossing itself", {GeometryCoordinates{{0, 0}, {100, 100}, {100, 0}, {0, 100}, {50, -20}}}},
    };
    std::vector<uint32_t> wide, scratch;
    for (const auto& c : cases) {
        for (const uint16_t first : {uint16_t(0), uint16_t(1000), uint16_t(60000)}) {
            std::vector<uint16_t> narrow{7, 7, 7};
            triangulate(c.polygon, narrow, first, scratch);
            triangulate(c.polygon, wide);
            std::vector<uint16_t> want{7, 7, 7};
            for (uint32_t i : wide) want.push_back(uint16_t(first + i));
            EXPECT_EQ(narrow, want) << c.name << ", from " << first;
        }
    }
}
