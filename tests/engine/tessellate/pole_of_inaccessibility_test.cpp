/*
 * Checks the label point found for a polygon against shapes with a known answer, degenerate input
 * and random rings. A slow reference measures the signed distance to the outline directly, and a
 * grid search over it gives a value the result must nearly reach. The tests ask two things: that
 * the reported distance is true at the returned point, and that it is close enough to the best.
 */
#include "engine/tessellate/pole_of_inaccessibility.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace navgl::tessellate;

namespace {

Ring rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// Distance to the nearest edge, positive inside (even-odd), by brute force.
double bruteDistance(double px, double py, const std::vector<Ring>& polygon) {
    bool inside = false;
    double best = 1e300;
    // Each ring flips the same flag, so a point in a hole is flipped twice and counts as outside.
    // j trails i and starts at the last vertex, which covers the closing edge.
    for (const Ring& r : polygon)
        for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
            const Vertex &a = r[i], &b = r[j];
            // The first test also rules out a.y == b.y, so the division is never by zero.
            if ((a.y > py) != (b.y > py) && px < (b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x) inside = !inside;
            const double dx = b.x - a.x, dy = b.y - a.y;
            double t = ((px - a.x) * dx + (py - a.y) * dy) / (dx * dx + dy * dy);
            t = std::clamp(t, 0.0, 1.0);
            best = std::min(best, std::hypot(px - (a.x + t * dx), py - (a.y + t * dy)));
        }
    return inside ? best : -best;
}

// Samples lie on the outer ring's bounding box, so the result can fall short of the true best but
// not exceed it, rounding aside.
double bestOnGrid(const std::vector<Ring>& polygon, double step) {
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (const Vertex& v : polygon[0]) {
        minX = std::min(minX, v.x), minY = std::min(minY, v.y), maxX = std::max(maxX, v.x), maxY = std::max(maxY, v.y);
    }
    double best = -1e300;
    for (double x = minX; x <= maxX; x += step)
        for (double y = minY; y <= maxY; y += step) best = std::max(best, bruteDistance(x, y, polygon));
    return best;
}

} // namespace

TEST(PoleOfInaccessibility, KnownShapes) {
    const LabelPoint square = poleOfInaccessibility({rect(0, 0, 100, 100)}, 1);
    EXPECT_NEAR(square.point.x, 50, 1);
    EXPECT_NEAR(square.point.y, 50, 1);
    EXPECT_NEAR(square.distance, 50, 1);

    // A square with a square hole in the middle: the label sits in a corner
    // of the frame, on the diagonal where the outer edges and the hole's
    // corner are equally far: x = sqrt(2) (30 - x), x = 17.57.
    const std::vector<Ring> frame{rect(0, 0, 100, 100), rect(30, 30, 70, 70)};
    const LabelPoint f = poleOfInaccessibility(frame, 0.5);
    EXPECT_GT(f.distance, 17.57 - 0.5);
    EXPECT_LE(f.distance, 17.58);
    EXPECT_NEAR(bruteDistance(f.point.x, f.point.y, frame), f.distance, 1e-9);

    // An L: the pole lies in the larger arm, not at the centroid in the notch.
    const std::vector<Ring> ell{{{0, 0}, {100, 0}, {100, 20}, {20, 20}, {20, 100}, {0, 100}}};
    const LabelPoint l = poleOfInaccessibility(ell, 0.5);
    // The distance is negative outside, so this also proves the point is not in the notch.
    EXPECT_GT(bruteDistance(l.point.x, l.point.y, ell), 9);
}

TEST(PoleOfInaccessibility, DegenerateInput) {
    EXPECT_EQ(poleOfInaccessibility({}, 16).distance, 0);
    EXPECT_EQ(poleOfInaccessibility({Ring{}}, 16).distance, 0);
    // With no area to label, the first vertex is expected back, at distance 0.
    const LabelPoint line = poleOfInaccessibility({{{5, 5}, {10, 5}, {20, 5}}}, 16);
    EXPECT_EQ(line.point.x, 5);
    EXPECT_EQ(line.distance, 0);
    const LabelPoint nan = poleOfInaccessibility({{{1, 2}, {NAN, 5}, {20, 5}}}, 16);
    EXPECT_EQ(nan.point.x, 1);
    // A precision of zero still ends.
    EXPECT_NEAR(poleOfInaccessibility({rect(0, 0, 8192, 8192)}, 0).distance, 4096, 0.01);
}

TEST(PoleOfInaccessibility, RandomPolygonsComeWithinThePrecisionOfTheBest) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int k = 0; k < 12; ++k) {
        const size_t n = 5 + size_t(unit(rng) * 40);
        Ring ring;
        for (size_t i = 0; i < n; ++i) {
            // The jitter stays below one step, so angles increase and the ring cannot cross
            // itself. With 5 points the widest gap is under 1.8 / 5 of a turn, 129.6 degrees,
            // which keeps the centre inside.
            const double a = (double(i) + 0.8 * unit(rng)) * 2 * M_PI / double(n);
            const double r = 1000 + unit(rng) * 3000;
            ring.push_back({4096 + r * std::cos(a), 4096 + r * std::sin(a)});
        }
        const std::vector<Ring> polygon{ring};
        const double precision = 16;
        const LabelPoint p = poleOfInaccessibility(polygon, precision);
        EXPECT_NEAR(bruteDistance(p.point.x, p.point.y, polygon), p.distance, 1e-6);
        // If the grid finds 900, at least 884 is required.
        EXPECT_GE(p.distance, bestOnGrid(polygon, 32) - precision - 1e-9) << k;
    }
}
