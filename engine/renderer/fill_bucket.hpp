#pragma once

// The bucket of fill layers: polygon interiors as triangles (from our own
// triangulator) and polygon outlines as line pieces, over one list of 4-byte
// vertices. Indices are 16-bit and relative to their segment's first vertex,
// so no segment addresses more than 65535 vertices; a polygon too large for
// one segment is split over several.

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

struct FillLayoutVertex {
    int16_t x;
    int16_t y;
};
static_assert(sizeof(FillLayoutVertex) == 4, "fill vertices are two shorts");

// Aligned to a cache line, with what a draw reads in its first lines: a frame
// draws thousands of buckets that lie far apart in memory.
class QOV_EXPORT __attribute__((aligned(64))) FillBucket : public Bucket {
public:
    // The GL names of the three buffers, kept by upload() for the draws.
    struct BufferIds {
        bool uploaded = false;
        uint32_t vertices = 0;
        uint32_t triangles = 0;
        uint32_t lines = 0;
    };

private:
    // The key and binders of the only layer added, while it is the only one.
    LayerKey onlyKey = noLayerKey;
    PaintPropertyBinders* onlyBinders = nullptr;
    BufferIds ids;

public:
    static constexpr std::size_t maxSegmentVertices = 65535;
    static constexpr uint32_t maxHoles = 500;

    FillBucket() = default;

    // Adds the binders of one layer that shares the bucket, built from its
    // evaluated fill properties at the tile's zoom. The first layer of an id
    // keeps its entry.
    void addLayer(const std::string& layerID, const EvaluatedPaintProperties& evaluated, float zoom);

    void addFeature(const GeometryTileFeature&, const GeometryCollection&) override;
    void upload(gl::Context&) override;
    bool hasData() const override;
    // The length of a fill layer's translate; 0 for other layers.
    float getQueryRadius(const RenderLayer&) const override;

    // The binders of a layer id, or null.
    PaintPropertyBinders* binders(const std::string& layerID);
    // The same, for the id whose key is `key`: a bucket that serves that one
    // layer answers without comparing ids.
    PaintPropertyBinders* binders(LayerKey key, const std::string& layerID) {
        if (key == onlyKey && holdsOnlyBinders()) return onlyBinders;
        return binders(layerID);
    }
    // The key of a layer id; the bucket's only layer's without asking the
    // key table.
    LayerKey keyOf(const std::string& layerID) const {
        if (holdsOnlyBinders() && paintPropertyBinders.begin()->first == layerID) return onlyKey;
        return layerKeyOf(layerID);
    }
    // What upload() made; not uploaded before it.
    const BufferIds& bufferIds() const { return ids; }

    SegmentVector triangleSegments;
    SegmentVector lineSegments;
    LayerBinders paintPropertyBinders;
    std::optional<gl::VertexBuffer> vertexBuffer;
    std::optional<gl::IndexBuffer> indexBuffer;
    std::optional<gl::IndexBuffer> lineIndexBuffer;

    std::vector<FillLayoutVertex> vertices;
    std::vector<uint16_t> lines;     // two per outline piece
    std::vector<uint16_t> triangles; // three per triangle

private:
    // Whether the only layer's binders are still the first entry: nothing
    // was erased before them since. (The end is compared, not the size,
    // which lies a cache line further.)
    bool holdsOnlyBinders() const {
        const auto first = paintPropertyBinders.begin();
        return onlyBinders && first != paintPropertyBinders.end() && &first->second == onlyBinders;
    }
    void addPolygon(const GeometryCollection& polygon);
    void addLargePolygon(const GeometryCollection& polygon, const std::vector<uint32_t>& indices);
};

} // namespace navgl
