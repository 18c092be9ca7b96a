/*
 * Has raster bytes decoded on the worker scheduler and keeps the answer as a bucket. setData
 * raises `correlationId` and sends the bytes to the worker's parse, which answers with onParsed or
 * onError; both mark the tile loaded and tell the observer. The id shows whether an answer is for
 * the newest bytes, so only that one ends `pending`.
 */
#include "engine/tileworker/raster_tile.hpp"

#include "engine/gl/context.hpp"

#include <stdexcept>

namespace navgl {

RasterTileWorker::RasterTileWorker(ActorRef<RasterTileWorker>, ActorRef<RasterTile> parent_)
    : parent(std::move(parent_)) {}

void RasterTileWorker::parse(std::shared_ptr<const std::string> bytes, uint64_t correlationID) {
    if (!bytes) {
        // Answered like a decoded image but with no bucket, so the tile ends loaded and not
        // renderable, without an error.
        parent.invoke(&RasterTile::onParsed, std::unique_ptr<RasterBucket>(), correlationID);
        return;
    }
    try {
        auto image = std::make_shared<const PremultipliedImage>(decodeImage(*bytes));
        parent.invoke(&RasterTile::onParsed, std::make_unique<RasterBucket>(std::move(image)), correlationID);
    } catch (...) {
        parent.invoke(&RasterTile::onError, std::current_exception(), correlationID);
    }
}

namespace {
Scheduler& schedulerOrThrow(Scheduler* scheduler, const char* what) {
    if (!scheduler) throw std::logic_error(what);
    return *scheduler;
}
} // namespace

// Members are made in the order the class declares them: the mailbox is needed for the worker's
// ActorRef, and the loader comes after the worker and `correlationId`, which setData uses.
RasterTile::RasterTile(const OverscaledTileID& id_, const TileParameters& parameters, const Tileset& tileset,
                       const std::optional<TileCacheOptions>& cacheOptions)
    : Tile(id_),
      mailbox(std::make_shared<Mailbox>(
          schedulerOrThrow(Scheduler::GetCurrent(), "A raster tile is made on a thread without a scheduler"))),
      worker(std::make_unique<Actor<RasterTileWorker>>(
          schedulerOrThrow(parameters.workerScheduler, "A raster tile needs a worker scheduler"),
          ActorRef<RasterTile>(*this, mailbox))),
      loader(*this, id_, parameters, tileset, cacheOptions) {}

RasterTile::~RasterTile() {
    bucket.reset();
    worker.reset(); // waits for a decode under way
    mailbox->close();
    // The loader goes last and cancels its request.
}

void RasterTile::setNecessity(TileNecessity necessity) {
    loader.setNecessity(necessity);
}

void RasterTile::upload(gl::Context& context) {
    if (bucket && bucket->hasData() && !bucket->uploaded) bucket->upload(context);
}

void RasterTile::setMask(TileMask&& mask) {
    if (bucket) bucket->setMask(std::move(mask));
}

void RasterTile::setError(std::exception_ptr error, int32_t reason) {
    loaded = true;
    observer->onTileError(*this, std::move(error), reason);
}

void RasterTile::setData(std::shared_ptr<const std::string> bytes) {
    pending = true;
    ++correlationId;
    worker->invoke(&RasterTileWorker::parse, std::move(bytes), correlationId);
}

void RasterTile::onParsed(std::unique_ptr<RasterBucket> bucket_, uint64_t resultCorrelationID) {
    bucket = std::move(bucket_);
    loaded = true;
    // After two setData calls the ids are 1 and 2. Answer 1 is taken at once but leaves `pending`
    // set; answer 2 replaces it and ends the wait.
    if (resultCorrelationID == correlationId) pending = false;
    renderable = bool(bucket);
    observer->onTileChanged(*this);
}

// `bucket` and `renderable` are left alone, so a picture decoded earlier stays.
void RasterTile::onError(std::exception_ptr error, uint64_t resultCorrelationID) {
    loaded = true;
    if (resultCorrelationID == correlationId) pending = false;
    observer->onTileError(*this, std::move(error), TileErrorWorker);
}

} // namespace navgl
