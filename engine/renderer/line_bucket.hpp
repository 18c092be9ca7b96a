#pragma once

// The bucket of line layers: every line (and polygon outline) of a tile's
// features as a triangle strip of extruded vertex pairs, with joins between
// segments and caps at the ends. The vertex shader scales the extrusion by
// the line width; joins are built here once per tile.
//
// A vertex is 12 bytes: the point and two flags in four shorts, then the
// extrusion, the cap direction and the distance along the line in four
// bytes. Indices are 16-bit and relative to their segment; one line whose
// tessellation passes 65535 vertices is spread over several segments.

#include "engine/base/export.hpp"
#include "engine/gl/paint_property_binder.hpp"
#include "engine/gl/program.hpp"
#include "engine/gl/resources.hpp"
#include "engine/renderer/layer_binders.hpp"
#include "engine/style/layers/line_layer_impl.hpp"
#include "engine/tiles/bucket.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace navgl {

struct LineLayoutVertex {
    int16_t x, y;
    int16_t round; // 1 for the vertices of round caps and joins
    int16_t up;    // -1 along the normal, +1 against it
    std::array<uint8_t, 4> data;
};
static_assert(sizeof(LineLayoutVertex) == 12, "line vertices are 12 bytes");

// The line layout evaluated at a tile's zoom. The join may stay a function
// of the feature.
struct LineLayoutEvaluated {
    float roundLimit = 1.0f;
    float miterLimit = 2.0f;
    style::DataDrivenPropertyValue<style::LineJoinType> join{style::LineJoinType::Miter};
    style::LineCapType cap = style::LineCapType::Butt;
    std::string iconInstruction, lpriority, color, dlen, dgap, width;
};
QOV_EXPORT LineLayoutEvaluated evaluateLineLayout(const style::LineLayoutProperties&, float zoom);

// The join of one feature: constants and zoom functions as they are, feature
// functions through their stops; miter when nothing matches.
QOV_EXPORT style::LineJoinType evaluateLineJoin(const style::DataDrivenPropertyValue<style::LineJoinType>&,
                                                const GeometryTileFeature&, float zoom);

class QOV_EXPORT LineBucket : public Bucket {
public:
    static constexpr std::size_t maxSegmentVertices = 65535;
    static constexpr double lineDistanceRestart = 16384;

    LineBucket(const style::LineLayoutProperties& layout, uint32_t overscaling, float zoom);
    // The default layout, no binders (chart buckets add their own).
    LineBucket(uint32_t overscaling, uint8_t zoom);

    // The binders of one layer that shares the bucket; the first of an id
    // stays.
    void addLayer(const std::string& layerID, const EvaluatedPaintProperties& evaluated, float zoom);
    PaintPropertyBinders* binders(const std::string& layerID);
    const PaintPropertyBinders* binders(const std::string& layerID) const;

    void addFeature(const GeometryTileFeature&, const GeometryCollection&) override;
    void addGeometry(const GeometryCoordinates& line, const GeometryTileFeature& feature);
    void upload(gl::Context&) override;
    bool hasData() const override;
    // |offset| + line width / 2 + translate length, for line layers.
    float getQueryRadius(const RenderLayer&) const override;

    LineLayoutEvaluated layout;
    std::vector<LineLayoutVertex> vertices;
    std::vector<uint16_t> triangles; // three per triangle
    SegmentVector segments;
    std::optional<gl::VertexBuffer> vertexBuffer;
    std::optional<gl::IndexBuffer> indexBuffer;
    LayerBinders paintPropertyBinders;

    const uint32_t overscaling;
    const float zoom;

private:
    struct Vec {
        double x = 0, y = 0;
    };
    void addCurrentVertex(const GeometryCoordinate& p, double& distance, Vec normal, double endLeft, double endRight,
                          bool round);
    void addPieSliceVertex(const GeometryCoordinate& p, double distance, Vec extrude, bool lineTurnsLeft);
    void addVertex(const GeometryCoordinate& p, bool round, int16_t up, Vec extrude, int direction, double distance);
    void addTriangle();
    void storeTriangles(std::size_t startVertex);

    void addTriangleIndices(int64_t a, int64_t b, int64_t c);

    // Scratch state of one addGeometry.
    int64_t e1 = -1, e2 = -1, e3 = -1;
    std::size_t startVertex = 0;
    std::vector<std::array<uint32_t, 3>> triangleStore;
    // A line short enough to fit one segment whatever its joins writes its
    // indices straight into `triangles`, relative to the segment it most
    // likely joins (`directBase`); storeTriangles corrects them if it starts
    // another. Longer lines go through triangleStore.
    bool directTriangles = false;
    uint16_t directBase = 0;
    std::size_t triangleStart = 0;
};

} // namespace navgl
