#pragma once

// The bucket of fill-extrusion layers: each polygon becomes a prism, a roof
// from its triangulation and one wall quad (two triangles) per ring edge,
// over 12-byte vertices that tell the vertex stage whether a point sits at
// the base or at the top and which way its face looks.
//
// Vertex a_normal: x = floor(nx x 8192) x 2 + t, y = ny x 8192 x 2 (towards
// zero), z = w x 16384, where (nx, ny) is the wall's unit normal (0, 0 on
// the roof), t is 1 at the top and 0 at the base, and w is 1 on the roof.
// A roof vertex therefore reads (1, 0, 16384). a_edgedistance is the
// distance along the ring from its first point in tile units (low 16 bits).
//
// Indices are 16-bit and relative to their segment. A polygon of n points
// takes at most 5n - 4 vertices; one that does not fit into the current
// segment starts a new one, and one too large for any segment (13108 points
// and more) is spread over several, its roof triangles carrying copies of
// the points they use.

#include "engine/base/export.hpp"
#include "engine/gl/paint_property_binder.hpp"
#include "engine/gl/program.hpp"
#include "engine/gl/resources.hpp"
#include "engine/renderer/layer_binders.hpp"
#include "engine/tiles/bucket.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace navgl {

struct FillExtrusionLayoutVertex {
    std::array<int16_t, 2> pos;
    std::array<int16_t, 3> normal;
    int16_t edgeDistance;
};
static_assert(sizeof(FillExtrusionLayoutVertex) == 12, "fill-extrusion vertices are six shorts");

class QOV_EXPORT FillExtrusionBucket : public Bucket {
public:
    static constexpr std::size_t maxSegmentVertices = 65535;
    static constexpr uint32_t maxHoles = 500;

    FillExtrusionBucket() = default;

    // Adds the binders of one layer that shares the bucket, built from its
    // evaluated colour, height and base at the tile's zoom. The first layer
    // of an id keeps its entry.
    void addLayer(const std::string& layerID, const EvaluatedPaintProperties& evaluated, float zoom);

    void addFeature(const GeometryTileFeature&, const GeometryCollection&) override;
    void upload(gl::Context&) override;
    bool hasData() const override;
    // The length of a fill-extrusion layer's translate; 0 for other layers.
    float getQueryRadius(const RenderLayer&) const override;

    // The binders of a layer id, or null.
    PaintPropertyBinders* binders(const std::string& layerID);

    std::vector<FillExtrusionLayoutVertex> vertices;
    std::vector<uint16_t> triangles; // three per triangle
    SegmentVector triangleSegments;

    std::optional<gl::VertexBuffer> vertexBuffer;
    std::optional<gl::IndexBuffer> indexBuffer;

    LayerBinders paintPropertyBinders;

private:
    void addPolygon(const GeometryCollection& polygon, std::size_t points);
    void addLargePolygon(const GeometryCollection& polygon, std::size_t points);
    // The last segment when it can take `count` more vertices, else a new one.
    Segment& segmentWithRoom(std::size_t count);
    // Appends the four vertices and two triangles of the wall from p2 to p1,
    // its first vertex at index `first` of its segment.
    void addWall(std::size_t first, const GeometryCoordinate& p1, const GeometryCoordinate& p2,
                 int32_t& edgeDistance);
};

} // namespace navgl
