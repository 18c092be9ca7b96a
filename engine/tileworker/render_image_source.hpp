#pragma once

// The render source of an image source: one georeferenced picture drawn as
// a textured quad in the coordinates of the tile that best fits it, and in
// every world copy where that tile is on screen. Render thread only.

#include "engine/base/export.hpp"
#include "engine/camera/matrix.hpp"
#include "engine/renderer/raster_bucket.hpp"
#include "engine/renderer/render_source.hpp"
#include "engine/sources/image_source.hpp"
#include "engine/tileworker/render_tile_sources.hpp"
#include "engine/tiles/render_parameters.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace navgl {

// One corner of the quad: position in tile units, texture position.
struct ImageQuadVertex {
    std::array<int16_t, 2> position;
    std::array<uint16_t, 2> texture;
};

class QOV_EXPORT RenderImageSource : public RenderStyleSource {
public:
    explicit RenderImageSource(Immutable<style::ImageSource::Impl> impl);

    void update(Immutable<style::ImageSource::Impl> impl, bool needsRendering, const TileParameters& parameters);
    void update(Immutable<style::Source::Impl> impl, const LayerImpls& layers, bool needsRendering,
                bool needsRelayout, const TileParameters& parameters) override;

    bool isLoaded() const override { return bool(bucket); }
    bool isImage() const override { return true; }
    RasterBucket* getImageBucket() override { return bucket.get(); }
    const std::vector<mat4>& getImageMatrices() const override { return matrices; }
    std::vector<std::reference_wrapper<RenderTile>> getRenderTiles() override { return {}; }
    void startRender(PaintParameters&) override;
    void finishRender(PaintParameters&) override;
    // Its id and whether its image is loaded.
    void dumpDebugLogs() const override;

    const std::vector<UnwrappedTileID>& getTileIDs() const { return tileIds; }
    const std::vector<mat4>& getMatrices() const { return matrices; }
    const RasterBucket* getBucket() const { return bucket.get(); }
    const std::vector<ImageQuadVertex>& getVertices() const { return vertices; }
    const std::vector<uint16_t>& getIndices() const { return indices; }
    const style::ImageSource::Impl& impl() const { return *baseImpl; }

private:
    Immutable<style::ImageSource::Impl> baseImpl;
    std::vector<UnwrappedTileID> tileIds;
    std::unique_ptr<RasterBucket> bucket;
    std::vector<ImageQuadVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<mat4> matrices;
};

} // namespace navgl
