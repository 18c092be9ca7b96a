/*
 * Answers whether points, lines and polygon rings on the integer tile grid touch, optionally
 * within a radius. The polygon tests loop over parts and combine three primitives: even-odd
 * containment, point-to-segment distance and segment crossing. The cheaper point tests mostly run
 * first, and the first hit ends the search. Distances stay squared, so no square root is taken.
 * Nothing is stored between calls, and empty geometry yields false.
 */
#include "engine/tiles/geometry_tests.hpp"

namespace navgl {
namespace util {

namespace {

float sqDist(float ax, float ay, float bx, float by) {
    const float dx = ax - bx;
    const float dy = ay - by;
    return dx * dx + dy * dy;
}

// Compares the two halves of a cross product, widened to 64 bits before multiplying so that the
// products do not overflow. Collinear points give false: a (0, 0), b (1, 0), c (0, 1) gives 0 < 1,
// true, but c (2, 0) gives 0 < 0.
bool ccw(const GeometryCoordinate& a, const GeometryCoordinate& b, const GeometryCoordinate& c) {
    return (int64_t(c.x) - a.x) * (int64_t(b.y) - a.y) < (int64_t(c.y) - a.y) * (int64_t(b.x) - a.x);
}

} // namespace

bool polygonContainsPoint(const GeometryCoordinates& ring, const GeometryCoordinate& p) {
    bool c = false;
    if (ring.empty()) {
        return c;
    }
    // j trails i and starts at the last point, so the closing edge is tested even if the ring does
    // not repeat its first point.
    for (auto i = ring.begin(), j = ring.end() - 1; i != ring.end(); j = i++) {
        // An edge counts only when its ends lie on different sides of p.y, which also keeps
        // horizontal edges from dividing by zero.
        if (((i->y > p.y) != (j->y > p.y)) &&
            (float(p.x) < float(j->x - i->x) * float(p.y - i->y) / float(j->y - i->y) + float(i->x))) {
            c = !c;
        }
    }
    return c;
}

float distToSegmentSquared(const GeometryCoordinate& p, const GeometryCoordinate& v, const GeometryCoordinate& w) {
    // A zero-length segment would make l2 zero and t undefined.
    if (v == w) {
        return sqDist(p.x, p.y, v.x, v.y);
    }
    const float l2 = sqDist(v.x, v.y, w.x, w.y);
    // t is where p projects onto the segment, 0 at v and 1 at w. For p (3, 4), v (0, 0), w (10, 0)
    // it is 30 / 100 = 0.3, so the nearest point is (3, 0) and the result 16.
    const float t = (float(p.x - v.x) * float(w.x - v.x) + float(p.y - v.y) * float(w.y - v.y)) / l2;
    if (t < 0) return sqDist(p.x, p.y, v.x, v.y);
    if (t > 1) return sqDist(p.x, p.y, w.x, w.y);
    return sqDist(p.x, p.y, float(v.x) + t * float(w.x - v.x), float(v.y) + t * float(w.y - v.y));
}

bool pointIntersectsBufferedLine(const GeometryCoordinate& p, const GeometryCoordinates& line, float radius) {
    const float radiusSquared = radius * radius;
    if (line.empty()) {
        return false;
    }
    if (line.size() == 1) {
        return radiusSquared > sqDist(p.x, p.y, line[0].x, line[0].y);
    }
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (radiusSquared > distToSegmentSquared(p, line[i - 1], line[i])) {
            return true;
        }
    }
    return false;
}

bool lineSegmentIntersectsLineSegment(const GeometryCoordinate& p0, const GeometryCoordinate& p1,
                                      const GeometryCoordinate& q0, const GeometryCoordinate& q1) {
    // Each segment must separate the other's ends. Collinear overlapping segments give false
    // throughout and do not count as crossing.
    return ccw(p0, q0, q1) != ccw(p1, q0, q1) && ccw(p0, p1, q0) != ccw(p0, p1, q1);
}

bool lineIntersectsLine(const GeometryCoordinates& lineA, const GeometryCoordinates& lineB) {
    if (lineA.empty() || lineB.empty()) {
        return false;
    }
    for (std::size_t i = 0; i + 1 < lineA.size(); ++i) {
        for (std::size_t j = 0; j + 1 < lineB.size(); ++j) {
            if (lineSegmentIntersectsLineSegment(lineA[i], lineA[i + 1], lineB[j], lineB[j + 1])) {
                return true;
            }
        }
    }
    return false;
}

bool lineIntersectsBufferedLine(const GeometryCoordinates& lineA, const GeometryCoordinates& lineB, float radius) {
    if (lineA.size() > 1) {
        if (lineIntersectsLine(lineA, lineB)) {
            return true;
        }
        // Lines that do not cross are closest at a vertex of one of them, so checking the vertices
        // of both against the other is enough.
        for (const auto& p : lineB) {
            if (pointIntersectsBufferedLine(p, lineA, radius)) {
                return true;
            }
        }
    }
    for (const auto& p : lineA) {
        if (pointIntersectsBufferedLine(p, lineB, radius)) {
            return true;
        }
    }
    return false;
}

bool polygonIntersectsBufferedMultiPoint(const GeometryCoordinates& polygon, const GeometryCollection& points,
                                         float radius) {
    for (const auto& part : points) {
        for (const auto& p : part) {
            if (polygonContainsPoint(polygon, p)) return true;
            if (pointIntersectsBufferedLine(p, polygon, radius)) return true;
        }
    }
    return false;
}

bool polygonIntersectsBufferedMultiLine(const GeometryCoordinates& polygon, const GeometryCollection& lines,
                                        float radius) {
    for (const auto& line : lines) {
        if (polygon.size() >= 3) {
            for (const auto& p : line) {
                if (polygonContainsPoint(polygon, p)) return true;
            }
        }
        if (lineIntersectsBufferedLine(polygon, line, radius)) return true;
    }
    return false;
}

bool polygonIntersectsPolygon(const GeometryCoordinates& polygonA, const GeometryCoordinates& polygonB) {
    for (const auto& p : polygonA) {
        if (polygonContainsPoint(polygonB, p)) return true;
    }
    // Either ring may lie wholly inside the other, so containment is tried both ways. Rings that
    // cross like a plus sign have no vertex inside each other and are left to the edge test.
    for (const auto& p : polygonB) {
        if (polygonContainsPoint(polygonA, p)) return true;
    }
    return lineIntersectsLine(polygonA, polygonB);
}

bool polygonIntersectsMultiPolygon(const GeometryCoordinates& polygon, const GeometryCollection& multiPolygon) {
    for (const auto& ring : multiPolygon) {
        if (polygonIntersectsPolygon(polygon, ring)) return true;
    }
    return false;
}

} // namespace util
} // namespace navgl
