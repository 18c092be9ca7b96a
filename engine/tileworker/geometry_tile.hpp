#pragma once

// The render-thread half of a tile whose features are laid out into
// buckets (vector and chart tiles, GeoJSON tiles). It keeps its worker on
// the worker pool supplied with data, layers and placement values, and
// holds the buckets, atlases and indexes of the worker's answers.
//
// Every input that invalidates earlier work takes the next correlation id;
// only the answer that carries the newest id clears `pending`. Inputs go to
// the worker in the order of their ids, also data handed to it from another
// thread (dataHandOff), so the answer to an id includes every input up to
// it. The tile and its worker share only the atomic `obsolete` flag.

#include "engine/base/export.hpp"
#include "engine/gl/resources.hpp"
#include "engine/style/image_types.hpp"
#include "engine/symbols/collision_tile.hpp"
#include "engine/symbols/glyph.hpp"
#include "engine/tiles/bucket.hpp"
#include "engine/tiles/bucket_index.hpp"
#include "engine/tiles/render_parameters.hpp"
#include "engine/tiles/tile.hpp"
#include "engine/tileworker/tile_worker_hooks.hpp"
#include "engine/util/actor.hpp"
#include "engine/util/image.hpp"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace navgl {

class GeometryTileWorker;
class GlyphManager;
class ImageManager;

using BucketMap = std::unordered_map<std::string, std::shared_ptr<Bucket>>;

// Whether the two configs place symbols alike: below 25 degrees of pitch
// the camera distances do not count.
QOV_EXPORT bool samePlacement(const PlacementConfig& a, const PlacementConfig& b);

class QOV_EXPORT GeometryTile : public Tile, public GlyphRequestor, public ImageRequestor {
public:
    GeometryTile(const OverscaledTileID& id, std::string sourceID, const TileParameters& parameters);
    ~GeometryTile() override;

    void setError(std::exception_ptr error, int32_t reason);
    // Null data: the tile has none (it is loaded without drawable data).
    void setData(std::unique_ptr<const GeometryTileData> data);

    void cancel() override;
    void upload(gl::Context&) override;
    Bucket* getBucket(const style::Layer::Impl&) const override;
    Bucket* getBucket(const std::string& layerID) const override;
    Bucket* findBucket(const style::Layer::Impl&, LayerKey) const override;
    void setPlacementConfig(const PlacementConfig&) override;
    void setLayers(const LayerImpls&) override;
    void setPixelRatio(float ratio) override { pixelRatio = ratio; }
    void queryRenderedFeatures(FeaturesByLayer& result, const GeometryCoordinates& queryGeometry,
                               const TransformState&, const std::vector<const RenderLayer*>& layers,
                               const RenderedQueryOptions& options) override;
    void querySourceFeatures(std::vector<Feature>& result, const SourceQueryOptions& options) override;
    float collisionYStretch() const override { return lastYStretch; }
    const GeometryTileData* getData() const override { return data.get(); }

    void onGlyphsAvailable(GlyphMap) override;
    void onImagesAvailable(ImageMap, uint64_t correlationID) override;

    struct LayoutResult {
        BucketMap buckets;
        std::unique_ptr<FeatureIndex> featureIndex;
        std::unique_ptr<GeometryTileData> tileData;
    };
    struct PlacementResult {
        BucketMap symbolBuckets;
        std::unique_ptr<CollisionTile> collisionTile;
        std::optional<AlphaImage> glyphAtlasImage;
        std::optional<PremultipliedImage> iconAtlasImage;
    };

    // Answers of the worker, run from the tile's mailbox.
    void onLayoutResult(LayoutResult, uint64_t correlationID);
    void onPlacementResult(PlacementResult, uint64_t correlationID);
    void onLayoutAndPlacementResult(LayoutResult, PlacementResult, uint64_t correlationID);
    void onWorkerError(std::exception_ptr, uint64_t correlationID);
    // New data with the features of the data laid out already: the tile's
    // buckets and symbols stand.
    void onDataUnchanged(uint64_t correlationID);
    void requestGlyphs(GlyphDependencies);
    void requestImages(ImageDependencies, uint64_t imageCorrelationID);

    uint64_t currentCorrelationID() const;
    bool isPending() const { return pending; }
    // Atlas images received and not yet uploaded.
    bool hasGlyphAtlasImage() const { return glyphAtlasImage.has_value(); }
    const CollisionTile* getCollisionTile() const { return collisionTile.get(); }

    const std::string sourceID;

    // The answer whose data went out through a hand-off reached the tile's
    // thread: the tile is pending until the worker's answer to that data (or
    // to a later input) is in, and complete at once if it is.
    void handedOffDataTaken();

protected:
    // Sends data of this tile to the worker as setData does, from any thread
    // (a local store's answer on the thread that read it), as the tile's next
    // input; once the tile is gone it sends nothing. The tile's thread calls
    // handedOffDataTaken() when it takes the same answer.
    using DataHandOff = std::function<void(std::unique_ptr<const GeometryTileData>)>;
    DataHandOff dataHandOff() const;

    std::atomic<bool> obsolete{false};

private:
    // An answer to the input `correlationID` came in: the tile is complete
    // once the answer to its newest input is.
    void answered(uint64_t correlationID);

    std::shared_ptr<Mailbox> mailbox;
    std::unique_ptr<Actor<GeometryTileWorker>> worker;
    GlyphManager* glyphManager;
    ImageManager* imageManager;
    // The display's pixel ratio that the layouts sent to the worker are for.
    float pixelRatio;
    // The images the worker asked for last: sent with new data, so that a
    // layout needing no others does not wait for an answer.
    ImageDependencies lastImageNeeds;

    // The ids of the inputs sent to the worker, shared with the hand-offs.
    struct Inputs;
    std::shared_ptr<Inputs> inputs;
    // The id of the last answer that cleared `pending`.
    uint64_t answeredCorrelationId = 0;
    std::optional<PlacementConfig> requestedConfig;

    BucketMap nonSymbolBuckets;
    BucketIndex nonSymbolIndex; // over nonSymbolBuckets, for the frame's lookups
    bool nonSymbolBucketsUploaded = false;
    std::unique_ptr<FeatureIndex> featureIndex;
    std::unique_ptr<const GeometryTileData> data;

    std::optional<AlphaImage> glyphAtlasImage;
    std::optional<PremultipliedImage> iconAtlasImage;
    BucketMap symbolBuckets;
    BucketIndex symbolIndex; // over symbolBuckets
    std::unique_ptr<CollisionTile> collisionTile;
    // The data the drawn symbols were placed from, while a newer layout
    // waits for its placement; empty otherwise.
    std::unique_ptr<const GeometryTileData> placedData;
    float lastYStretch = 1.0f;
    std::optional<gl::Texture> glyphAtlasTexture;
    std::optional<gl::Texture> iconAtlasTexture;
};

} // namespace navgl
