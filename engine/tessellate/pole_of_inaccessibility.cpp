/*
 * Cell construction does the measuring: it calls signedDistance, which walks the edges of all
 * rings, so the cost is the number of cells times the number of edges. poleOfInaccessibility first
 * settles empty, non-finite and flat input, then seeds its best point from two zero-size cells,
 * the outer ring's centroid and the box centre. After that it pops cells in ByMax order, raising
 * the best or splitting the cell in four.
 */
#include "engine/tessellate/pole_of_inaccessibility.hpp"

#include "engine/base/segment_distance.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

namespace navgl {
namespace tessellate {

namespace {

// Distance from the point to the nearest edge, positive inside the polygon
// (even-odd over all rings), negative outside.
double signedDistance(double px, double py, const std::vector<Ring>& polygon) {
    bool inside = false;
    double best = std::numeric_limits<double>::infinity();
    for (const Ring& ring : polygon) {
        const size_t n = ring.size();
        for (size_t i = 0, j = n ? n - 1 : 0; i < n; j = i++) {
            const Vertex& a = ring[i];
            const Vertex& b = ring[j];
            // The half-open comparison of y counts a vertex on the ray once and skips horizontal
            // edges, so the division never meets zero.
            if ((a.y > py) != (b.y > py) && px < (b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x) inside = !inside;
            best = std::min(best, geometry::segmentDistanceSquared(px, py, a, b));
        }
    }
    // Rings without a vertex leave the distance infinite.
    if (!std::isfinite(best)) return 0;
    return (inside ? 1 : -1) * std::sqrt(best);
}

struct Cell {
    // Moving by some length changes the distance by no more than that length, so max bounds the
    // whole square: d = 1 and h = 2 give about 3.83.
    double x, y, h, d, max;
    Cell(double x_, double y_, double h_, const std::vector<Ring>& polygon)
        : x(x_), y(y_), h(h_), d(signedDistance(x_, y_, polygon)), max(d + h_ * std::sqrt(2.0)) {}
};

struct ByMax {
    bool operator()(const Cell& a, const Cell& b) const { return a.max < b.max; }
};

Cell centroidCell(const std::vector<Ring>& polygon) {
    const Ring& ring = polygon[0];
    double area = 0, x = 0, y = 0;
    const size_t n = ring.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const Vertex& a = ring[i];
        const Vertex& b = ring[j];
        const double f = a.x * b.y - b.x * a.y;
        x += (a.x + b.x) * f;
        y += (a.y + b.y) * f;
        // Summing 3f gives six times the signed area, which the centroid formula divides by; its
        // sign cancels, so either ring direction works. Holes are ignored.
        area += f * 3;
    }
    if (area == 0) return Cell(ring[0].x, ring[0].y, 0, polygon);
    return Cell(x / area, y / area, 0, polygon);
}

} // namespace

LabelPoint poleOfInaccessibility(const std::vector<Ring>& polygon, double precision) {
    if (polygon.empty() || polygon[0].empty()) return {};
    for (const Ring& ring : polygon)
        for (const Vertex& v : ring)
            if (!std::isfinite(v.x) || !std::isfinite(v.y)) return {polygon[0][0], 0};
    double minX = polygon[0][0].x, minY = polygon[0][0].y, maxX = minX, maxY = minY;
    for (const Vertex& v : polygon[0]) {
        minX = std::min(minX, v.x);
        minY = std::min(minY, v.y);
        maxX = std::max(maxX, v.x);
        maxY = std::max(maxY, v.y);
    }
    const double width = maxX - minX, height = maxY - minY;
    const double cellSize = std::min(width, height);
    if (cellSize <= 0) return {{minX, minY}, 0};
    if (!(precision > 0)) precision = cellSize * 1e-6;
    // A floor on the precision keeps the queue finite for huge coordinates.
    precision = std::max(precision, std::max(width, height) * 1e-9);

    std::priority_queue<Cell, std::vector<Cell>, ByMax> queue;
    const double h = cellSize / 2;
    // Cells may overhang the far side: a 10 by 4 box gets three, starting at 0, 4 and 8.
    for (double x = minX; x < maxX; x += cellSize)
        for (double y = minY; y < maxY; y += cellSize) queue.emplace(x + h, y + h, h, polygon);

    Cell best = centroidCell(polygon);
    const Cell boxCentre(minX + width / 2, minY + height / 2, 0, polygon);
    if (boxCentre.d > best.d) best = boxCentre;

    while (!queue.empty()) {
        const Cell cell = queue.top();
        queue.pop();
        if (cell.d > best.d) best = cell;
        // Since cell.d cannot exceed best.d here, cells with h times the root of 2 within the
        // precision are never split, which ends the search.
        if (cell.max - best.d <= precision) continue;
        const double ch = cell.h / 2;
        queue.emplace(cell.x - ch, cell.y - ch, ch, polygon);
        queue.emplace(cell.x + ch, cell.y - ch, ch, polygon);
        queue.emplace(cell.x - ch, cell.y + ch, ch, polygon);
        queue.emplace(cell.x + ch, cell.y + ch, ch, polygon);
    }
    return {{best.x, best.y}, best.d};
}

} // namespace tessellate
} // namespace navgl
