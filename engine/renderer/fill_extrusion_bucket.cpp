/*
 * Turns polygon features into prisms, held in vertex and index arrays that are cut into segments
 * within reach of 16-bit indices. addFeature sorts the rings into polygons and sends each to
 * addPolygon, or to addLargePolygon when one segment cannot hold it; both append wall quads
 * through addWall and then the roof triangles. segmentWithRoom picks the segment, and its callers
 * keep that segment's lengths in step with what they append. Layers come first, then features, and
 * upload last, because it takes the arrays as they stand.
 */
#include "engine/renderer/fill_extrusion_bucket.hpp"

#include "engine/gl/context.hpp"
#include "engine/gl/program_types.hpp"
#include "engine/renderer/render_fill_extrusion_layer.hpp"
#include "engine/tessellate/triangulate.hpp"
#include "engine/tiledata/geometry_tile_data.hpp"
#include "engine/tiledata/tile_geometry.hpp"
#include "engine/util/log.hpp"

#include <cmath>
#include <unordered_map>

namespace navgl {

namespace {

constexpr double normalScale = 8192.0;

// Flooring before doubling leaves the lowest bit of normal x free for t. With nx = -0.6 at the
// top, -4915.2 floors to -4916, and -9832 + 1 gives -9831.
FillExtrusionLayoutVertex vertex(const GeometryCoordinate& p, double nx, double ny, int t, int w,
                                 int32_t edgeDistance) {
    return {{{p.x, p.y}},
            {{int16_t(std::floor(nx * normalScale) * 2 + t), int16_t(ny * normalScale * 2), int16_t(w * 8192 * 2)}},
            int16_t(uint16_t(uint32_t(edgeDistance) & 0xFFFFu))};
}

FillExtrusionLayoutVertex roofVertex(const GeometryCoordinate& p, int32_t edgeDistance) {
    return vertex(p, 0, 0, 1, 1, edgeDistance);
}

// The largest polygon that fits into one segment: 5n - 4 <= 65535.
constexpr std::size_t maxSingleSegmentPoints = (FillExtrusionBucket::maxSegmentVertices + 4) / 5;

} // namespace

// Has to run before the first addFeature, which gives values only to the binders present at that
// moment.
void FillExtrusionBucket::addLayer(const std::string& layerID, const EvaluatedPaintProperties& evaluated,
                                   float zoom) {
    paintPropertyBinders.try_emplace(layerID, programs::fillExtrusionProperties(), evaluated, zoom);
}

PaintPropertyBinders* FillExtrusionBucket::binders(const std::string& layerID) {
    return findBinders(paintPropertyBinders, layerID);
}

// A new segment takes the current array sizes as its offsets, so this must be called before the
// vertices and indices it is meant for are pushed. The caller adds to the lengths itself. The
// reference lasts only until the next call, since a new segment may move the vector.
Segment& FillExtrusionBucket::segmentWithRoom(std::size_t count) {
    if (triangleSegments.empty() || triangleSegments.back().vertexLength + count > maxSegmentVertices) {
        triangleSegments.emplace_back(vertices.size(), triangles.size());
    }
    return triangleSegments.back();
}

void FillExtrusionBucket::addFeature(const GeometryTileFeature& feature, const GeometryCollection& geometry) {
    for (auto& polygon : classifyRings(geometry)) {
        limitHoles(polygon, maxHoles);
        // Counted after limitHoles, so that the vertex budget matches the rings that are really
        // drawn.
        std::size_t points = 0;
        for (const auto& ring : polygon) points += ring.size();
        if (points == 0) continue;
        if (points > maxSingleSegmentPoints) {
            // 5n - 4 vertices would pass what 16-bit indices reach: spread
            // the prism over several segments instead of losing the tile.
            Log::record(EventSeverity::Info, Event::Render,
                        "Splitting an extruded polygon of %zu points over several segments", points);
            addLargePolygon(polygon, points);
        } else {
            addPolygon(polygon, points);
        }
    }
    // One call covers all polygons of the feature, including the roof copies of a split one,
    // because it goes by the final vertex count.
    appendFeatureValues(paintPropertyBinders, feature, vertices.size());
}

void FillExtrusionBucket::addWall(std::size_t first, const GeometryCoordinate& p1, const GeometryCoordinate& p2,
                                  int32_t& edgeDistance) {
    const double dx = double(p1.x) - double(p2.x);
    const double dy = double(p1.y) - double(p2.y);
    // The unit of perp(p1 - p2) = (-dy, dx); a zero-length edge keeps (0, 0).
    const double length = std::sqrt(dx * dx + dy * dy);
    const double nx = length > 0 ? -dy / length : 0.0;
    const double ny = length > 0 ? dx / length : 0.0;
    vertices.push_back(vertex(p1, nx, ny, 0, 0, edgeDistance));
    vertices.push_back(vertex(p1, nx, ny, 1, 0, edgeDistance));
    // The length is cut to whole tile units, so an edge of 7.9 adds 7. The caller's running
    // distance changes here, between the two pairs of vertices.
    edgeDistance += int32_t(length);
    vertices.push_back(vertex(p2, nx, ny, 0, 0, edgeDistance));
    vertices.push_back(vertex(p2, nx, ny, 1, 0, edgeDistance));
    const auto r = uint16_t(first);
    // The vertices are p1 base, p1 top, p2 base and p2 top; the two triangles share the diagonal
    // from r + 1 to r + 2.
    for (uint16_t i : {r, uint16_t(r + 1), uint16_t(r + 2), uint16_t(r + 1), uint16_t(r + 2), uint16_t(r + 3)}) {
        triangles.push_back(i);
    }
}

void FillExtrusionBucket::addPolygon(const GeometryCollection& polygon, std::size_t points) {
    // 5n - 4 is exact for one ring: n roof points and 4 vertices for each of n - 1 edges. Every
    // further ring has one edge fewer than points, so the request is then an upper bound.
    Segment& segment = segmentWithRoom(5 * points - 4);
    std::size_t next = segment.vertexLength;
    // Maps a point's number across all rings to its index in the segment, because wall vertices
    // lie between the roof points. In an empty segment the first four points of a ring get 0, 1, 6
    // and 11.
    std::vector<uint16_t> flatIndices;
    flatIndices.reserve(points);
    for (const auto& ring : polygon) {
        int32_t edgeDistance = 0;
        for (std::size_t i = 0; i < ring.size(); ++i) {
            vertices.push_back(roofVertex(ring[i], edgeDistance));
            flatIndices.push_back(uint16_t(next));
            ++next;
            // Walls join consecutive points only, so a ring is closed only if it repeats its first
            // point at the end.
            if (i == 0) continue;
            addWall(next, ring[i], ring[i - 1], edgeDistance);
            next += 4;
            segment.vertexLength += 4;
            segment.indexLength += 6;
        }
    }
    const std::vector<uint32_t> indices = tessellate::triangulatePolygon(polygon);
    for (uint32_t index : indices) triangles.push_back(flatIndices[index]);
    // The roof points are added only now; until then next, not vertexLength, is the true end of
    // the segment.
    segment.vertexLength += points;
    segment.indexLength += indices.size();
}

void FillExtrusionBucket::addLargePolygon(const GeometryCollection& polygon, std::size_t points) {
    // Walls first, each quad whole in one segment; the running distance of
    // every point is kept for its roof copies.
    std::vector<GeometryCoordinate> flat;
    std::vector<int32_t> distances;
    flat.reserve(points);
    distances.reserve(points);
    for (const auto& ring : polygon) {
        int32_t edgeDistance = 0;
        for (std::size_t i = 0; i < ring.size(); ++i) {
            flat.push_back(ring[i]);
            distances.push_back(edgeDistance);
            if (i == 0) continue;
            // Fetched anew for every edge, as the previous segment may be full.
            Segment& segment = segmentWithRoom(4);
            addWall(segment.vertexLength, ring[i], ring[i - 1], edgeDistance);
            segment.vertexLength += 4;
            segment.indexLength += 6;
        }
    }

    // Roof triangles in order, each segment with its own copies of the
    // points its triangles use.
    const std::vector<uint32_t> indices = tessellate::triangulatePolygon(polygon);
    // Point number to index within the current roof segment.
    std::unordered_map<uint32_t, uint16_t> local;
    std::size_t segmentIndex = triangleSegments.size(); // none yet
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        // Counts the vertices this triangle would add. At 65533 vertices a triangle with two new
        // points still fits, while one with three needs another segment.
        std::size_t fresh = 3;
        if (segmentIndex < triangleSegments.size()) {
            fresh = 0;
            for (std::size_t k = 0; k < 3; ++k) fresh += local.count(indices[t + k]) ? 0 : 1;
        }
        if (segmentIndex >= triangleSegments.size() ||
            triangleSegments[segmentIndex].vertexLength + fresh > maxSegmentVertices) {
            // For the first triangle this may return the last wall segment and use its spare room.
            // Later it makes a new segment, since the old one lacked room for at most three.
            segmentWithRoom(3);
            segmentIndex = triangleSegments.size() - 1;
            // The stored indices are relative to the segment just left, so shared points must be
            // copied again.
            local.clear();
        }
        Segment& segment = triangleSegments[segmentIndex];
        for (std::size_t k = 0; k < 3; ++k) {
            const uint32_t index = indices[t + k];
            auto it = local.find(index);
            if (it == local.end()) {
                it = local.emplace(index, uint16_t(segment.vertexLength)).first;
                vertices.push_back(roofVertex(flat[index], distances[index]));
                segment.vertexLength += 1;
            }
            triangles.push_back(it->second);
        }
        segment.indexLength += 3;
    }
}

void FillExtrusionBucket::upload(gl::Context& context) {
    vertexBuffer = context.createVertexBuffer(vertices);
    indexBuffer = context.createIndexBuffer(triangles);
    uploadBinders(paintPropertyBinders, context);
    uploaded = true;
}

bool FillExtrusionBucket::hasData() const {
    return !triangleSegments.empty();
}

float FillExtrusionBucket::getQueryRadius(const RenderLayer& layer) const {
    const auto* extrusion = dynamic_cast<const RenderFillExtrusionLayer*>(&layer);
    if (!extrusion) return 0;
    const auto& t = extrusion->evaluated.translate;
    return std::sqrt(t[0] * t[0] + t[1] * t[1]);
}

} // namespace navgl
