#pragma once

// The bucket of one raster tile (or of an image source): its decoded image,
// uploaded as a texture, and, when only parts of the tile are to be drawn,
// the quads of those parts (the mask, as sub-tiles in the tile's own
// coordinates). With the whole-tile mask {(0, 0, 0)} the bucket has no
// vertices and the renderer's shared raster quad is drawn instead.
//
// Made on a worker thread; masks, images and uploads change on the render
// thread only.

#include "engine/base/export.hpp"
#include "engine/gl/program.hpp"
#include "engine/gl/resources.hpp"
#include "engine/renderer/render_static_data.hpp"
#include "engine/tiles/bucket.hpp"
#include "engine/tiles/clip_id.hpp"
#include "engine/util/image.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace navgl {

class QOV_EXPORT RasterBucket final : public Bucket {
public:
    explicit RasterBucket(PremultipliedImage image);
    explicit RasterBucket(std::shared_ptr<const PremultipliedImage> image);

    void upload(gl::Context&) override;
    bool hasData() const override;

    // Drops the vertex data and the buffers; the next upload remakes them.
    void clear();
    // A new image: the next upload makes a new texture.
    void setImage(std::shared_ptr<const PremultipliedImage> image);
    void setMask(TileMask mask);
    // Has data that has not been uploaded yet.
    bool needsUpload() const { return hasData() && !uploaded; }

    std::shared_ptr<const PremultipliedImage> image;
    std::optional<gl::Texture> texture;
    TileMask mask{CanonicalTileID(0, 0, 0)};

    std::vector<RasterLayoutVertex> vertices;
    std::vector<uint16_t> indices;
    SegmentVector segments;

    std::optional<gl::VertexBuffer> vertexBuffer;
    std::optional<gl::IndexBuffer> indexBuffer;
};

} // namespace navgl
