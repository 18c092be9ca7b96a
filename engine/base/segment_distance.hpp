#pragma once

// Distances between points and segments in the plane.

namespace navgl {
namespace geometry {

// The squared distance from (px, py) to the nearest point of the segment
// from a to b (any type with double x and y); a segment of length zero is
// its one point.
template <class P>
double segmentDistanceSquared(double px, double py, const P& a, const P& b) {
    double x = a.x, y = a.y;
    double dx = b.x - x, dy = b.y - y;
    if (dx != 0 || dy != 0) {
        const double t = ((px - x) * dx + (py - y) * dy) / (dx * dx + dy * dy);
        if (t > 1) {
            x = b.x;
            y = b.y;
        } else if (t > 0) {
            x += dx * t;
            y += dy * t;
        }
    }
    dx = px - x;
    dy = py - y;
    return dx * dx + dy * dy;
}

} // namespace geometry
} // namespace navgl
