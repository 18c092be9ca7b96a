#pragma once

// Polygon triangulation by ear clipping.
//
// A polygon is a list of rings: the first is the outer ring, the others are
// holes. Neither the orientation of the rings nor a closing point matters.
// Holes are joined to the outer ring by bridges (to the nearest visible
// vertex, holes taken from left to right), and the ring that results is cut
// into triangles ear by ear. Rings of more than 80 vertices keep their
// vertices in a z-order list so that the test of an ear only looks at the
// vertices near it.
//
// Real chart data is not always clean: duplicate and collinear points are
// dropped, holes may touch the outer ring or each other, and a ring may
// touch itself. When no ear can be found the ring is cleaned up, then small
// self-intersections are cut off, then the ring is split along a diagonal
// and both halves are done on their own. The work is done without recursion,
// so no input can exhaust the stack.
//
// The result is a list of vertex indices, three per triangle, into the
// polygon's vertices counted ring after ring (the first vertex of the second
// ring follows the last vertex of the first).

#include <cstdint>
#include <vector>

namespace navgl {

struct GeometryCollection;

namespace tessellate {

struct Vertex {
    double x = 0;
    double y = 0;
};

using Ring = std::vector<Vertex>;

// Indices of the triangles, three per triangle.
std::vector<uint32_t> triangulate(const std::vector<Ring>& rings);

// The same into `out` (emptied first), whose memory can be kept from one
// polygon to the next.
void triangulate(const std::vector<Ring>& rings, std::vector<uint32_t>& out);

// The same with every ring searched through its z-order list, whatever its
// size (the way large rings are done): the reference that the faster search
// of small rings is checked against.
void triangulateHashed(const std::vector<Ring>& rings, std::vector<uint32_t>& out);

// The same for a polygon of tile geometry, read as it is.
void triangulate(const GeometryCollection& polygon, std::vector<uint32_t>& out);

// The same appended to `out` as 16-bit indices counted from `first` (as a
// fill bucket's segment has them: no index plus `first` may pass 65535).
// `scratch` is working memory.
void triangulate(const GeometryCollection& polygon, std::vector<uint16_t>& out, uint16_t first,
                 std::vector<uint32_t>& scratch);

// The same for any ring type whose points have `x` and `y` members (the tile
// geometry's integer points, for example). `rings` is working memory, kept
// by callers that do many polygons.
template <class Polygon>
void triangulatePolygon(const Polygon& polygon, std::vector<uint32_t>& out, std::vector<Ring>& rings) {
    rings.resize(polygon.size());
    std::size_t k = 0;
    for (const auto& ring : polygon) {
        Ring& r = rings[k++];
        r.clear();
        r.reserve(ring.size());
        for (const auto& p : ring) r.push_back({double(p.x), double(p.y)});
    }
    triangulate(rings, out);
}

template <class Polygon>
std::vector<uint32_t> triangulatePolygon(const Polygon& polygon) {
    std::vector<uint32_t> out;
    std::vector<Ring> rings;
    triangulatePolygon(polygon, out, rings);
    return out;
}

// Twice the signed area of a ring (positive when counter-clockwise in a y-up
// frame), by the shoelace formula.
double signedArea2(const Ring& ring);

} // namespace tessellate
} // namespace navgl
