/*
 * Feeds a tile's data, layers and placement values to its worker as numbered messages and installs
 * the buckets, indexes and atlas images that come back. The setters mark the tile pending and
 * send; the on... methods swap in results and tell the observer, and upload then moves the buckets
 * and atlases to the GPU. Layout and placement may arrive separately, so the symbols on screen can
 * be older than the other buckets, and queries are given the data of both.
 */
#include "engine/tileworker/geometry_tile.hpp"

#include "engine/camera/transform_state.hpp"
#include "engine/globals/shared_tile_worker_data.hpp"
#include "engine/gl/context.hpp"
#include "engine/symbols/glyph_manager.hpp"
#include "engine/symbols/image_manager.hpp"
#include "engine/tiledata/feature_filter.hpp"
#include "engine/tiledata/tile_geometry.hpp"
#include "engine/tileworker/geometry_tile_worker.hpp"
#include "engine/util/log.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace navgl {

// Pitch is in radians and is turned into degrees for the threshold. Angle, pitch and debug must be
// exactly equal: at 20 degrees two configs that differ only in camera distance are alike, at 30
// degrees they are not.
bool samePlacement(const PlacementConfig& a, const PlacementConfig& b) {
    if (!(a.angle == b.angle && a.pitch == b.pitch && a.debug == b.debug)) return false;
    if (a.pitch * 57.29577951308232 < 25) return true;
    return a.cameraToCenterDistance == b.cameraToCenterDistance && a.cameraToTileDistance == b.cameraToTileDistance;
}

namespace {

Scheduler& workerSchedulerOf(const TileParameters& parameters) {
    if (!parameters.workerScheduler) throw std::invalid_argument("A geometry tile needs a worker scheduler");
    return *parameters.workerScheduler;
}

// The mailbox is bound to the scheduler of the constructing thread, so the worker's answers run
// there.
Scheduler& currentScheduler() {
    Scheduler* scheduler = Scheduler::GetCurrent();
    if (!scheduler) throw std::logic_error("A geometry tile is made on a thread without a scheduler");
    return *scheduler;
}

} // namespace

// Each input is sent under the lock and numbered once it went out, so the
// worker's mailbox holds the inputs in the order of their ids, whichever
// thread sent them, and an id is never left without its input.
struct GeometryTile::Inputs {
    std::mutex mutex;
    uint64_t last = 0;

    // The callback runs with the mutex held, so it must not call send or current itself. If it
    // throws, last stays as it was and the next input takes the same id.
    template <class Send>
    void send(Send&& sendWithID) {
        std::lock_guard<std::mutex> lock(mutex);
        const uint64_t id = last + 1;
        sendWithID(id);
        last = id;
    }
    uint64_t current() {
        std::lock_guard<std::mutex> lock(mutex);
        return last;
    }
};

GeometryTile::GeometryTile(const OverscaledTileID& id_, std::string sourceID_, const TileParameters& parameters)
    : Tile(id_),
      sourceID(std::move(sourceID_)),
      mailbox(std::make_shared<Mailbox>(currentScheduler())),
      glyphManager(parameters.glyphManager),
      imageManager(parameters.imageManager),
      pixelRatio(parameters.pixelRatio),
      inputs(std::make_shared<Inputs>()) {
    worker = std::make_unique<Actor<GeometryTileWorker>>(workerSchedulerOf(parameters),
                                                         ActorRef<GeometryTile>(*this, mailbox), id, obsolete,
                                                         parameters.mode, parameters.pixelRatio,
                                                         parameters.workerHooks);
}

// The managers forget the tile first, so they hold no requestor that is being destroyed. The flag
// is raised before the worker is released, while a pass may still be running, and the mailbox
// closes last because that pass can post to it until then.
GeometryTile::~GeometryTile() {
    if (glyphManager) glyphManager->removeRequestor(*this);
    if (imageManager) imageManager->removeRequestor(*this);
    obsolete = true;
    // Waits for a pass that is running; no worker message runs afterwards.
    worker.reset();
    mailbox->close();
}

uint64_t GeometryTile::currentCorrelationID() const { return inputs->current(); }

// The returned function may run on another thread, so it leaves pending and the other members
// alone; handedOffDataTaken sets them later on the tile's own thread.
GeometryTile::DataHandOff GeometryTile::dataHandOff() const {
    // Copies of the worker's address and of the id sequence: the tile may go
    // meanwhile, and its worker's mailbox with it, which drops the message.
    return [inputs = inputs, worker = worker->self()](std::unique_ptr<const GeometryTileData> data) {
        inputs->send([&](uint64_t id) { worker.invoke(&GeometryTileWorker::setData, std::move(data), id); });
    };
}

// If the hand-off took id 4 and the worker's answer to 4 is already in, the ids match and the tile
// is complete; otherwise it stays pending until answered sees the newest id.
void GeometryTile::handedOffDataTaken() {
    // No image offer goes with it: the offer would reach the worker after the
    // data. A tile's loader hands off only its first answer, before any
    // layout asked for images.
    pending = answeredCorrelationId != inputs->current();
}

// With inputs 5 and 6 sent, the answer to 5 leaves the tile pending and only the answer to 6
// completes it.
void GeometryTile::answered(uint64_t resultCorrelationID) {
    if (resultCorrelationID != inputs->current()) return;
    pending = false;
    answeredCorrelationId = resultCorrelationID;
}

void GeometryTile::cancel() {
    obsolete.exchange(true);
}

void GeometryTile::setError(std::exception_ptr error, int32_t reason) {
    // A tile whose data failed waits for nothing more: without this a still
    // image over a store that lacks some tiles never completes.
    loaded = true;
    pending = false;
    // Counts the newest input as answered, so a later handedOffDataTaken with no input in between
    // does not make the tile pending again.
    answeredCorrelationId = inputs->current();
    observer->onTileError(*this, std::move(error), reason);
}

void GeometryTile::setData(std::unique_ptr<const GeometryTileData> data_) {
    pending = true;
    ImageMap images;
    // The needs are those of the worker's last image request; before the first one there is
    // nothing to offer.
    if (imageManager && !lastImageNeeds.empty()) images = imageManager->currentImages(lastImageNeeds);
    inputs->send([&](uint64_t id) {
        // The offer goes just before its data: no hand-off comes between.
        if (!images.empty()) worker->invoke(&GeometryTileWorker::offerImages, std::move(images));
        worker->invoke(&GeometryTileWorker::setData, std::move(data_), id);
    });
}

void GeometryTile::setLayers(const LayerImpls& layers) {
    pending = true;
    LayerImpls kept;
    const double z = id.overscaledZ;
    for (const auto& layer : layers) {
        if (layer->type == style::LayerType::Background || layer->type == style::LayerType::Custom) continue;
        if (layer->source != sourceID) continue;
        // A tile of zoom z also serves fractional zooms up to z + 1, so the limits are widened to
        // whole levels: at z 14 a minZoom of 14.6 is kept, a maxZoom of 14.2 is kept, and a
        // maxZoom of 14 is dropped.
        if (std::floor(layer->minZoom) > z) continue;
        if (!(z < std::ceil(layer->maxZoom))) continue;
        if (layer->visibility != style::VisibilityType::Visible) continue;
        kept.push_back(layer);
    }
    // Sent without an id, as it asks for no answer of its own, and ahead of the layers so that the
    // worker has it when they arrive.
    worker->invoke(&GeometryTileWorker::setSharedData,
                   std::shared_ptr<const navglh::SharedTileWorkderData>(navglh::SharedTileWorkderData::get()));
    inputs->send(
        [&](uint64_t id) { worker->invoke(&GeometryTileWorker::setLayers, std::move(kept), pixelRatio, id); });
}

void GeometryTile::setPlacementConfig(const PlacementConfig& config) {
    // Compares with the config last sent, not the one last placed, so repeating a config whose
    // answer is still due sends nothing.
    if (requestedConfig && samePlacement(*requestedConfig, config)) return;
    pending = true;
    requestedConfig = config;
    inputs->send([&](uint64_t id) { worker->invoke(&GeometryTileWorker::setPlacementConfig, config, id); });
}

void GeometryTile::onGlyphsAvailable(GlyphMap glyphs) {
    worker->invoke(&GeometryTileWorker::onGlyphsAvailable, std::move(glyphs));
}

void GeometryTile::onImagesAvailable(ImageMap images, uint64_t imageCorrelationID) {
    worker->invoke(&GeometryTileWorker::onImagesAvailable, std::move(images), imageCorrelationID);
}

// Leaves pending alone: a layout by itself does not complete the tile, its placement does.
void GeometryTile::onLayoutResult(LayoutResult result, uint64_t) {
    loaded = true;
    renderable = true;
    nonSymbolBuckets = std::move(result.buckets);
    nonSymbolIndex.assign(nonSymbolBuckets);
    nonSymbolBucketsUploaded = false;
    featureIndex = std::move(result.featureIndex);
    // The symbols drawn stay those of the last placement until the next one
    // comes in, and so does their collision tile: a query answers for what
    // is drawn, read from the data it was placed from.
    if (collisionTile && !placedData) placedData = std::move(data);
    data = std::move(result.tileData);
    observer->onTileChanged(*this);
}

void GeometryTile::onPlacementResult(PlacementResult result, uint64_t resultCorrelationID) {
    loaded = true;
    renderable = true;
    // Done before the observer is called, so that it sees the up-to-date pending state.
    answered(resultCorrelationID);
    symbolBuckets = std::move(result.symbolBuckets);
    symbolIndex.assign(symbolBuckets);
    collisionTile = std::move(result.collisionTile);
    placedData.reset();
    // A result without an atlas image leaves the earlier one in place, whether it still waits for
    // upload or is already a texture.
    if (result.glyphAtlasImage) glyphAtlasImage = std::move(result.glyphAtlasImage);
    if (result.iconAtlasImage) iconAtlasImage = std::move(result.iconAtlasImage);
    if (collisionTile) lastYStretch = collisionTile->yStretch;
    observer->onTileChanged(*this);
}

void GeometryTile::onLayoutAndPlacementResult(LayoutResult layout, PlacementResult placement,
                                              uint64_t resultCorrelationID) {
    // The layout has to go first. In the other order the new collision tile would be in place when
    // the layout arrives, and the old data would be set aside as the source of the new symbols.
    onLayoutResult(std::move(layout), resultCorrelationID);
    onPlacementResult(std::move(placement), resultCorrelationID);
}

// Does not touch renderable: a tile that had nothing to draw still has nothing.
void GeometryTile::onDataUnchanged(uint64_t resultCorrelationID) {
    loaded = true;
    answered(resultCorrelationID);
    observer->onTileChanged(*this);
}

void GeometryTile::onWorkerError(std::exception_ptr error, uint64_t resultCorrelationID) {
    loaded = true;
    answered(resultCorrelationID);
    observer->onTileError(*this, std::move(error), TileErrorWorker);
}

void GeometryTile::requestGlyphs(GlyphDependencies dependencies) {
    if (glyphManager) glyphManager->getGlyphs(*this, std::move(dependencies));
}

void GeometryTile::requestImages(ImageDependencies dependencies, uint64_t imageCorrelationID) {
    // Copied before the dependencies are moved into the request; setData uses the copy to offer
    // images along with new data.
    lastImageNeeds = dependencies;
    if (imageManager) imageManager->getImages(*this, {std::move(dependencies), imageCorrelationID});
}

void GeometryTile::upload(gl::Context& context) {
    auto uploadAll = [&](const BucketMap& map) {
        bool all = true;
        for (const auto& entry : map) {
            Bucket& bucket = *entry.second;
            if (bucket.hasData() && !bucket.uploaded) bucket.upload(context);
            // A bucket without data counts as done, while one still not uploaded after the call
            // keeps the result false, so the next frame tries again.
            all = all && (bucket.uploaded || !bucket.hasData());
        }
        return all;
    };
    // The tile is asked every frame: once its layout's buckets are all on
    // the GPU they are not visited again until the next layout.
    if (!nonSymbolBucketsUploaded) nonSymbolBucketsUploaded = uploadAll(nonSymbolBuckets);
    // The result is ignored, so symbol buckets are visited on every call.
    uploadAll(symbolBuckets);
    if (glyphAtlasImage) {
        glyphAtlasTexture = context.createAlphaTexture(*glyphAtlasImage, 0);
        // Dropping the image once the texture exists keeps the next frame from uploading it again.
        glyphAtlasImage.reset();
    }
    if (iconAtlasImage) {
        iconAtlasTexture = context.createTextureFromImage(*iconAtlasImage, 0);
        iconAtlasImage.reset();
    }
}

Bucket* GeometryTile::getBucket(const style::Layer::Impl& layer) const {
    return (layer.type == style::LayerType::Symbol ? symbolIndex : nonSymbolIndex).find(layer.id);
}

// Asks only the index of the layout's buckets; symbol buckets are reached through the overloads
// that take a layer.
Bucket* GeometryTile::getBucket(const std::string& layerID) const {
    return nonSymbolIndex.find(layerID);
}

Bucket* GeometryTile::findBucket(const style::Layer::Impl& layer, LayerKey key) const {
    return (layer.type == style::LayerType::Symbol ? symbolIndex : nonSymbolIndex).find(key);
}

// Widens the search by the largest query radius among the layers that have a bucket here, so that
// one pass over the index serves them all.
void GeometryTile::queryRenderedFeatures(FeaturesByLayer& result, const GeometryCoordinates& queryGeometry,
                                         const TransformState& state, const std::vector<const RenderLayer*>& layers,
                                         const RenderedQueryOptions& options) {
    if (!featureIndex || !data) return;
    float additionalRadius = 0;
    for (const RenderLayer* layer : layers) {
        if (!layer) continue;
        if (Bucket* bucket = getBucket(layer->impl())) {
            additionalRadius = std::max(additionalRadius, bucket->getQueryRadius(*layer));
        }
    }
    std::vector<const QueryRenderLayer*> queryLayers;
    for (const RenderLayer* layer : layers) {
        if (auto* queryLayer = dynamic_cast<const QueryRenderLayer*>(layer)) queryLayers.push_back(queryLayer);
    }
    // Overscaling enlarges the tile: overscaled zoom 16 over canonical zoom 14 gives 512 * 4 =
    // 2048. At camera zoom 17 the scale is then 2.
    const double tileSize = 512.0 * std::pow(2.0, id.overscaledZ - id.canonical.z);
    const double scale = std::pow(2.0, state.getZoom() - id.overscaledZ);
    featureIndex->query(result, queryGeometry, state.getAngle(), tileSize, scale, options, *data, id.canonical,
                        queryLayers, collisionTile.get(), additionalRadius, placedData.get());
}

// Names the data lacks are skipped, a name listed twice yields its features twice, and without a
// filter every feature of the layer is taken.
void GeometryTile::querySourceFeatures(std::vector<Feature>& result, const SourceQueryOptions& options) {
    if (!data) return;
    if (!options.sourceLayers) {
        Log::record(EventSeverity::Warning, Event::General, "At least one sourceLayer required");
        return;
    }
    for (const auto& name : *options.sourceLayers) {
        auto layer = data->getLayer(name);
        if (!layer) continue;
        for (std::size_t i = 0; i < layer->featureCount(); ++i) {
            auto feature = layer->getFeature(i);
            if (options.filter && !evaluate(*options.filter, *feature)) continue;
            result.push_back(convertFeature(*feature, id.canonical));
        }
    }
}

} // namespace navgl
