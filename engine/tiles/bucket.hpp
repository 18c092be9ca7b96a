#pragma once

// The drawable data of one style layer (or of several layers that share one
// layout) in one tile. A tile worker fills a bucket from the tile's features;
// the render thread uploads it once and draws it every frame through the
// layer's render layer.

#include "engine/base/export.hpp"
#include "engine/base/geometry.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace navgl {

namespace gl {
class Context;
}
class GeometryTileFeature;
class RenderLayer;

class QOV_EXPORT Bucket {
public:
    Bucket() = default;
    Bucket(const Bucket&) = delete;
    Bucket& operator=(const Bucket&) = delete;
    virtual ~Bucket() = default;

    virtual void addFeature(const GeometryTileFeature&, const GeometryCollection&) {}
    // Sends the data to the GPU and sets `uploaded`.
    virtual void upload(gl::Context&) = 0;
    virtual bool hasData() const = 0;
    virtual float getQueryRadius(const RenderLayer&) const { return 0; }
    // Composite chart buckets hold several parts, each drawn in a depth slot
    // of its own.
    virtual std::size_t getPartCount() const { return 1; }
    virtual bool togglePartStyle(int /*partIndex*/) { return false; }

    std::atomic<bool> uploaded{false};
    // Renewed (newDrawStamp) by buckets whose draws a layer's draw list may
    // keep, at each upload; 0: never kept. Read on the render thread.
    uint64_t drawStamp = 0;
};

} // namespace navgl
