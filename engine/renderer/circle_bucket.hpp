#pragma once

// The bucket of circle layers: each point a quad of four vertices at the
// point, each vertex carrying its corner in the low bit of its doubled
// coordinates; the circle shader pushes the corners out by radius and
// stroke width.

#include "engine/base/export.hpp"
#include "engine/gl/paint_property_binder.hpp"
#include "engine/gl/program.hpp"
#include "engine/gl/resources.hpp"
#include "engine/renderer/layer_binders.hpp"
#include "engine/tiles/bucket.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace navgl {

struct CircleLayoutVertex {
    int16_t x, y;
};
static_assert(sizeof(CircleLayoutVertex) == 4, "circle vertices are two shorts");

class QOV_EXPORT CircleBucket : public Bucket {
public:
    static constexpr std::size_t maxSegmentVertices = 65535;

    // mapMode 1 (still images) keeps points outside the tile.
    explicit CircleBucket(uint32_t mapMode_ = 0) : mode(mapMode_) {}

    void addLayer(const std::string& layerID, const EvaluatedPaintProperties& evaluated, float zoom);
    PaintPropertyBinders* binders(const std::string& layerID);
    const PaintPropertyBinders* binders(const std::string& layerID) const;

    void addFeature(const GeometryTileFeature&, const GeometryCollection&) override;
    void upload(gl::Context&) override;
    bool hasData() const override;
    // The largest radius plus the translate length, for circle layers.
    float getQueryRadius(const RenderLayer&) const override;

    std::vector<CircleLayoutVertex> vertices;
    std::vector<uint16_t> triangles;
    SegmentVector segments;
    std::optional<gl::VertexBuffer> vertexBuffer;
    std::optional<gl::IndexBuffer> indexBuffer;
    LayerBinders paintPropertyBinders;
    const uint32_t mode;
};

} // namespace navgl
