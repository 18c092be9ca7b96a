/*
 * Holds a raster tile's image and mask geometry on the CPU side and turns them into GL objects in
 * `upload`. The two halves change independently: `setMask` rebuilds the quads and keeps the
 * texture, `setImage` drops the texture and keeps the quads. Either one clears `uploaded`, so
 * `upload` has to run again before drawing.
 */
#include "engine/renderer/raster_bucket.hpp"

#include "engine/gl/context.hpp"

namespace navgl {

RasterBucket::RasterBucket(PremultipliedImage image_)
    : image(std::make_shared<PremultipliedImage>(std::move(image_))) {}

RasterBucket::RasterBucket(std::shared_ptr<const PremultipliedImage> image_) : image(std::move(image_)) {}

bool RasterBucket::hasData() const {
    return bool(image);
}

void RasterBucket::upload(gl::Context& context) {
    if (!hasData()) return;
    if (!texture) texture = context.createTextureFromImage(*image, 0);
    // No segments means the whole-tile mask, which needs no buffers of its own.
    if (!segments.empty()) {
        vertexBuffer = context.createVertexBuffer(vertices);
        indexBuffer = context.createIndexBuffer(indices);
    }
    uploaded = true;
}

void RasterBucket::clear() {
    vertexBuffer.reset();
    indexBuffer.reset();
    segments.clear();
    vertices.clear();
    indices.clear();
    uploaded = false;
}

void RasterBucket::setImage(std::shared_ptr<const PremultipliedImage> image_) {
    image = std::move(image_);
    // `upload` makes a texture only when there is none, so the old one must go or it would stay in
    // use.
    texture.reset();
    uploaded = false;
}

void RasterBucket::setMask(TileMask mask_) {
    if (mask == mask_) return;
    mask = std::move(mask_);
    clear();
    if (mask == TileMask{CanonicalTileID(0, 0, 0)}) return;

    // One segment even for an empty mask, so that buffers are made.
    segments.emplace_back(0, 0);
    for (const CanonicalTileID& id : mask) {
        // Indices are 16 bits wide and count from the segment's first vertex, so a segment takes
        // at most 16383 quads (65532 vertices).
        if (segments.back().vertexLength + 4 > 65535) {
            segments.emplace_back(vertices.size(), indices.size());
        }
        Segment& segment = segments.back();
        // Tile units covered by a sub-tile: for (z 2, x 3, y 1) the side is 8192 >> 2 = 2048,
        // giving x from 6144 to 8192 and y from 2048 to 4096.
        const int32_t extent = 8192 >> id.z;
        const int32_t x0 = int32_t(id.x) * extent;
        const int32_t y0 = int32_t(id.y) * extent;
        const int16_t l = int16_t(x0), t = int16_t(y0), r = int16_t(x0 + extent), b = int16_t(y0 + extent);
        vertices.push_back({l, t, uint16_t(l), uint16_t(t)});
        vertices.push_back({r, t, uint16_t(r), uint16_t(t)});
        vertices.push_back({l, b, uint16_t(l), uint16_t(b)});
        vertices.push_back({r, b, uint16_t(r), uint16_t(b)});
        const uint16_t offset = uint16_t(segment.vertexLength);
        indices.insert(indices.end(), {offset, uint16_t(offset + 1), uint16_t(offset + 2), uint16_t(offset + 1),
                                       uint16_t(offset + 2), uint16_t(offset + 3)});
        segment.vertexLength += 4;
        segment.indexLength += 6;
    }
}

} // namespace navgl
