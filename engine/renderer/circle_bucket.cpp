/*
 * Turns the points of a tile's features into quads of four vertices and six indices, cut into
 * segments that 16-bit indices can address. addFeature appends to the lists and then extends the
 * binders that addLayer has registered by then, so layers come first. upload makes the GPU buffers
 * from the finished lists, and getQueryRadius reads the same binders back.
 */
#include "engine/renderer/circle_bucket.hpp"

#include "engine/gl/context.hpp"
#include "engine/gl/program_types.hpp"
#include "engine/renderer/render_circle_layer.hpp"
#include "engine/tiledata/geometry_tile_data.hpp"

#include <cmath>

namespace navgl {

void CircleBucket::addLayer(const std::string& layerID, const EvaluatedPaintProperties& evaluated, float zoom) {
    paintPropertyBinders.try_emplace(layerID, programs::circleProperties(), evaluated, zoom);
}

PaintPropertyBinders* CircleBucket::binders(const std::string& layerID) {
    return findBinders(paintPropertyBinders, layerID);
}

const PaintPropertyBinders* CircleBucket::binders(const std::string& layerID) const {
    return findBinders(paintPropertyBinders, layerID);
}

void CircleBucket::addFeature(const GeometryTileFeature& feature, const GeometryCollection& geometry) {
    for (const auto& points : geometry) {
        for (const auto& p : points) {
            // The range is half open: x = 0 is kept and x = 8192 is not.
            if (mode != 1 && (p.x < 0 || p.x >= 8192 || p.y < 0 || p.y >= 8192)) continue;
            // A point whose doubled coordinates leave 16 bits cannot be
            // encoded; such points lie far outside any tile's buffer.
            if (p.x < -16384 || p.x > 16383 || p.y < -16384 || p.y > 16383) continue;
            // A segment holds at most 16383 quads, 65532 vertices; one more would make 65536 and
            // starts a new segment.
            if (segments.empty() || segments.back().vertexLength + 4 > maxSegmentVertices) {
                segments.emplace_back(vertices.size(), triangles.size());
            }
            // The doubled point with the corner in the low bit.
            const auto x = int16_t(p.x * 2), y = int16_t(p.y * 2);
            // Point (3, 5) gives (6, 10), (7, 10), (7, 11) and (6, 11).
            vertices.push_back({x, y});
            vertices.push_back({int16_t(x + 1), y});
            vertices.push_back({int16_t(x + 1), int16_t(y + 1)});
            vertices.push_back({x, int16_t(y + 1)});
            Segment& segment = segments.back();
            // Indices count from the segment's first vertex, not from the start of the list.
            const auto index = uint16_t(segment.vertexLength);
            for (uint16_t v : {0, 1, 2, 0, 3, 2}) triangles.push_back(uint16_t(index + v));
            segment.vertexLength += 4;
            segment.indexLength += 6;
        }
    }
    // Passes the total vertex count so far, not the number this feature added.
    appendFeatureValues(paintPropertyBinders, feature, vertices.size());
}

void CircleBucket::upload(gl::Context& context) {
    vertexBuffer = context.createVertexBuffer(vertices);
    indexBuffer = context.createIndexBuffer(triangles);
    uploadBinders(paintPropertyBinders, context);
    uploaded = true;
}

bool CircleBucket::hasData() const {
    return !segments.empty();
}

float CircleBucket::getQueryRadius(const RenderLayer& layer) const {
    const auto* circle = dynamic_cast<const RenderCircleLayer*>(&layer);
    if (!circle) return 0;
    float radius = 5;
    const PaintPropertyBinders* b = binders(layer.getID());
    // Relies on the radius being the first of the circle properties.
    const auto* binder = b && b->size() > 0 ? std::get_if<std::unique_ptr<PaintPropertyBinder<float>>>(&b->binder(0))
                                            : nullptr;
    if (binder && *binder && (*binder)->largestValue) {
        radius = *(*binder)->largestValue;
    } else if (const float* c = std::get_if<float>(&circle->evaluated.radius)) {
        radius = *c;
    }
    const auto& t = circle->evaluated.translate;
    // Radius 5 with translate (3, 4) gives 10.
    return radius + std::hypot(t[0], t[1]);
}

} // namespace navgl
