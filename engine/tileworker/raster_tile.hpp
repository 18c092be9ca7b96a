#pragma once

// The tiles of raster sources: bytes from the file source, decoded into a
// premultiplied image on the worker pool by the tile's own small worker and
// held in a raster bucket, which the tile uploads and masks.

#include "engine/base/export.hpp"
#include "engine/gl/resources.hpp"
#include "engine/renderer/raster_bucket.hpp"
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

    void onParsed(std::unique_ptr<RasterBucket> bucket, uint64_t correlationID);
    void onError(std::exception_ptr error, uint64_t correlationID);

    bool isPending() const { return pending; }
    const TileLoader<RasterTile>& getLoader() const { return loader; }

private:
    // The worker exists before the loader asks for the first answer.
    std::shared_ptr<Mailbox> mailbox;
    std::unique_ptr<Actor<RasterTileWorker>> worker;
    uint64_t correlationId = 0;
    std::unique_ptr<RasterBucket> bucket;
    TileLoader<RasterTile> loader;
};

} // namespace navgl
