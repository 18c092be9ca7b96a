#pragma once

// The tiles of raster sources: bytes from the file source, decoded into a
// premultiplied image on the worker pool by the tile's own small worker.
//
// `RasterImageBucket` stands in for the renderer's raster bucket (image,
// texture and mask) until that bucket is built; the raster tile and the
// image source only create, upload and mask it.

#include "engine/base/export.hpp"
#include "engine/gl/resources.hpp"
#include "engine/renderer/bucket.hpp"
#include "engine/tileworker/tile_loader.hpp"
#include "engine/tiles/clip_id.hpp"
#include "engine/tiles/tile.hpp"
#include "engine/util/actor.hpp"
#include "engine/util/image.hpp"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace navgl {

class QOV_EXPORT RasterImageBucket : public Bucket {
public:
    explicit RasterImageBucket(std::shared_ptr<const PremultipliedImage> image);
    void upload(gl::Context&) override;
    bool hasData() const override;
    void setMask(TileMask&& mask_) { mask = std::move(mask_); }
    // A new image: uploaded again on the next upload.
    void setImage(std::shared_ptr<const PremultipliedImage> image);

    std::shared_ptr<const PremultipliedImage> image;
    std::optional<gl::Texture> texture;
    TileMask mask;
};

class RasterTile;

class QOV_EXPORT RasterTileWorker {
public:
    RasterTileWorker(ActorRef<RasterTileWorker> self, ActorRef<RasterTile> parent);
    // Null bytes: the tile has no image.
    void parse(std::shared_ptr<const std::string> bytes, uint64_t correlationID);

private:
    ActorRef<RasterTile> parent;
};

class QOV_EXPORT RasterTile : public Tile {
public:
    RasterTile(const OverscaledTileID& id, const TileParameters& parameters, const Tileset& tileset,
               const std::optional<TileCacheOptions>& cacheOptions = std::nullopt);
    ~RasterTile() override;

    void setNecessity(TileNecessity) override;
    void cancel() override {}
    void upload(gl::Context&) override;
    Bucket* getBucket(const style::Layer::Impl&) const override { return bucket.get(); }
    Bucket* getBucket(const std::string&) const override { return bucket.get(); }
    void setMask(TileMask&& mask) override;

    void setError(std::exception_ptr error, int32_t reason);
    void setData(std::shared_ptr<const std::string> bytes);

    void onParsed(std::unique_ptr<RasterImageBucket> bucket, uint64_t correlationID);
    void onError(std::exception_ptr error, uint64_t correlationID);

    bool isPending() const { return pending; }
    const TileLoader<RasterTile>& getLoader() const { return loader; }

private:
    // The worker exists before the loader asks for the first answer.
    std::shared_ptr<Mailbox> mailbox;
    std::unique_ptr<Actor<RasterTileWorker>> worker;
    uint64_t correlationId = 0;
    std::unique_ptr<RasterImageBucket> bucket;
    TileLoader<RasterTile> loader;
};

} // namespace navgl
