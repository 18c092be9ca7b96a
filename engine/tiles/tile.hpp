#pragma once

// The base of every tile a render source shows (vector, raster, GeoJSON and
// annotation tiles): its identity, timestamps and state flags, the observers
// it reports to, and the operations the tile pyramid calls.
//
// States seen from the pyramid: loading (not loaded), loaded without data
// (loaded, not renderable), renderable; complete when loaded and no newer
// worker answer is pending.

#include "engine/base/export.hpp"
#include "engine/base/geometry.hpp"
#include "engine/base/tile_id.hpp"
#include "engine/base/value.hpp"
#include "engine/style/immutable.hpp"
#include "engine/style/layer_impl.hpp"
#include "engine/tiles/clip_id.hpp"
#include "engine/tiles/tile_render_types.hpp"
#include "engine/util/chrono.hpp"
#include "engine/util/layer_key.hpp"
#include "engine/util/noncopyable.hpp"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace navgl {

class Tile;
class TransformState;

// Error reasons that come with a tile error: the file source's response
// reasons, and one for errors raised on a tile's worker.
enum TileErrorReason : int32_t {
    TileErrorSuccess = 1,
    TileErrorNotFound = 2,
    TileErrorServer = 3,
    TileErrorConnection = 4,
    TileErrorRateLimit = 5,
    TileErrorOther = 6,
    // In file-only loading neither the tile nor a stored ancestor exists:
    // recorded as a missing tile, not reported.
    TileErrorNotFoundInFileOnlyMode = 7,
    TileErrorWorker = -9999,
};

// The camera values a tile hands its worker for symbol placement.
struct PlacementConfig {
    float angle = 0;
    float pitch = 0;
    float cameraToCenterDistance = 0;
    float cameraToTileDistance = 0;
    bool debug = false;

    friend bool operator==(const PlacementConfig& a, const PlacementConfig& b) {
        return a.angle == b.angle && a.pitch == b.pitch && a.cameraToCenterDistance == b.cameraToCenterDistance &&
               a.cameraToTileDistance == b.cameraToTileDistance && a.debug == b.debug;
    }
    friend bool operator!=(const PlacementConfig& a, const PlacementConfig& b) { return !(a == b); }
};

using LayerImpls = std::vector<Immutable<style::Layer::Impl>>;
using FeaturesByLayer = std::unordered_map<std::string, std::vector<Feature>>;

class QOV_EXPORT TileObserver {
public:
    virtual ~TileObserver();
    virtual void onTileChanged(Tile&) {}
    virtual void onTileError(Tile&, std::exception_ptr, int32_t /*reason*/) {}
    // A redirect or missing notice passed on by the pyramid.
    virtual void onTileRedirected(Tile&, const CanonicalTileID&, bool /*missing*/, bool /*mark*/) {}

    // One process-wide observer that does nothing.
    static TileObserver& null();
};

class QOV_EXPORT TileRedirectObserver {
public:
    // The tile's answer named another tile to use (missing false), or said
    // that `target` does not exist (missing true; with mark, the zoom-7 cell).
    virtual void onTileRedirect(Tile&, const CanonicalTileID& /*target*/, bool /*missing*/, bool /*mark*/) {}
    virtual ~TileRedirectObserver();

    static TileRedirectObserver& null();
};

class QOV_EXPORT Tile : private util::noncopyable {
public:
    explicit Tile(OverscaledTileID id);
    virtual ~Tile();

    virtual void setNecessity(TileNecessity) {}
    virtual void cancel() = 0;
    virtual void upload(gl::Context&) = 0;
    virtual Bucket* getBucket(const style::Layer::Impl&) const = 0;
    virtual Bucket* getBucket(const std::string& layerID) const = 0;
    // The same for a layer whose id has the key `key` (see layerKeyOf):
    // tiles that index their buckets by key answer without comparing ids.
    virtual Bucket* findBucket(const style::Layer::Impl& layer, LayerKey) const { return getBucket(layer); }
    virtual void setPlacementConfig(const PlacementConfig&) {}
    virtual void setLayers(const LayerImpls&) {}
    // The device pixel ratio the tile's next layout is made for (the window
    // went to a screen of another scale); the buckets laid out at the old
    // one stay drawn until setLayers brings the new ones.
    virtual void setPixelRatio(float) {}
    virtual void setMask(TileMask&&) {}
    virtual void queryRenderedFeatures(FeaturesByLayer& result, const GeometryCoordinates& queryGeometry,
                                       const TransformState&, const std::vector<const RenderLayer*>& layers,
                                       const RenderedQueryOptions& options);
    virtual void querySourceFeatures(std::vector<Feature>& result, const SourceQueryOptions& options);
    // The vertical stretch the last symbol placement gave the collision boxes.
    virtual float collisionYStretch() const { return 1.0f; }
    virtual const GeometryTileData* getData() const { return nullptr; }

    void setObserver(TileObserver* observer);
    void setRedirectObserver(TileRedirectObserver* observer);

    // The first answer of the cache lookup arrived.
    void markTriedCache();
    bool hasTriedCache() const { return triedCache; }
    bool isRenderable() const { return renderable; }
    bool isLoaded() const { return loaded; }
    bool isComplete() const { return loaded && !pending; }

    void setTimestamps(std::optional<Timestamp> modified, std::optional<Timestamp> expires);

    // Passes a redirect or missing notice to the redirect observer; a
    // missing tile counts as loaded (so that its parents may be fetched).
    void notifyRedirect(const CanonicalTileID& target, bool missing, bool mark);

    // Info records: the id, whether renderable, whether complete.
    void dumpDebugLogs() const;

    const OverscaledTileID id;
    std::optional<Timestamp> modified;
    std::optional<Timestamp> expires;
    std::unique_ptr<DebugBucket> debugBucket;

protected:
    bool triedCache = false;
    bool renderable = false;
    bool pending = false;
    bool loaded = false;

    TileObserver* observer;
    TileRedirectObserver* redirectObserver;
};

} // namespace navgl
