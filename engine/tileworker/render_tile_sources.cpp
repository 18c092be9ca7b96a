/*
 * Turns style sources into render sources and keeps the tile pyramids of the tiled ones in step
 * with the style. Once a frame `update` stores the new description, drops or refills tiles whose
 * tileset or document has changed, and hands the pyramid a function that makes the tiles it lacks.
 * While a tiled source has no tileset, document or tile factory, its `update` makes no tiles. Tile
 * events run the other way: the pyramid reports to the render source, which passes them on to its
 * observer, except for a file-only miss, which it settles with the pyramid.
 */
#include "engine/tileworker/render_tile_sources.hpp"

#include "engine/globals/download_grid.hpp"
#include "engine/sources/tile_source.hpp"
#include "engine/tileworker/raster_tile.hpp"
#include "engine/tileworker/render_image_source.hpp"
#include "engine/tileworker/vector_tile.hpp"
#include "engine/util/log.hpp"
#include "engine/util/tile_id_text.hpp"

#include <algorithm>

namespace navgl {

RenderSourceObserver::~RenderSourceObserver() = default;

namespace {
// One shared observer whose methods do nothing. With it in place of null, the `onTile...` methods
// can call `observer` without a check.
RenderSourceObserver& nullRenderSourceObserver() {
    static RenderSourceObserver observer;
    return observer;
}
} // namespace

// `impl->type` alone picks the class, and the static casts for GeoJSON and image sources rely on
// it: the tag must match the impl's real class. Callers have to expect null.
std::unique_ptr<RenderStyleSource> createRenderSource(Immutable<style::Source::Impl> impl) {
    switch (impl->type) {
    case style::SourceType::Vector:
        return std::make_unique<RenderVectorSource>(std::move(impl));
    case style::SourceType::Raster:
        return std::make_unique<RenderRasterSource>(std::move(impl));
    case style::SourceType::GeoJSON:
        return std::make_unique<RenderGeoJSONSource>(staticImmutableCast<style::GeoJSONSource::Impl>(impl));
    case style::SourceType::Image:
        return std::make_unique<RenderImageSource>(staticImmutableCast<style::ImageSource::Impl>(impl));
    default:
        // Annotation tiles join with the annotation manager; video and
        // unknown types have no render source.
        return nullptr;
    }
}

// `enabled` stays false until `update` sets it from `needsRendering`. Tile events can arrive once
// the pyramid knows this object, so the initialiser list puts the null observer in place before
// that.
RenderTiledSource::RenderTiledSource(std::string id_)
    : RenderStyleSource(std::move(id_)), observer(&nullRenderSourceObserver()) {
    enabled = false;
    tilePyramid.setObserver(this);
}

RenderTiledSource::~RenderTiledSource() = default;

// Held as a plain pointer: the observer must outlive this source or be replaced first. Passing
// null brings back the one that does nothing.
void RenderTiledSource::setObserver(RenderSourceObserver* observer_) {
    observer = observer_ ? observer_ : &nullRenderSourceObserver();
}

// A pyramid without tiles counts as loaded, since `all_of` is true for an empty range. A single
// incomplete tile makes the whole source not loaded.
bool RenderTiledSource::isLoaded() const {
    return std::all_of(tilePyramid.tiles.begin(), tilePyramid.tiles.end(),
                       [](const auto& entry) { return entry.second->isComplete(); });
}

std::vector<std::reference_wrapper<RenderTile>> RenderTiledSource::getRenderTiles() {
    return tilePyramid.getRenderTiles();
}

void RenderTiledSource::startRender(PaintParameters& parameters) {
    std::vector<std::reference_wrapper<RenderTile>> all = tilePyramid.getRenderTiles();
    // The generator gets the frame's render tiles together, before the pyramid starts them.
    parameters.clipIDGenerator.update(all);
    tilePyramid.startRender(parameters);
}

void RenderTiledSource::finishRender(PaintParameters& parameters) {
    tilePyramid.finishRender(parameters);
}

void RenderTiledSource::onTileChanged(Tile& tile) {
    observer->onTileChanged(*this, tile.id);
}

void RenderTiledSource::onTileError(Tile& tile, std::exception_ptr error, int32_t reason) {
    // The early return keeps an absent file-only tile from reaching the observer as a failure. One
    // way into that mode is the switch in `tileCacheOptionsForTile`.
    if (reason == TileErrorNotFoundInFileOnlyMode) {
        tilePyramid.markTileMissing(tile);
        return;
    }
    // The observer logs and reports it.
    observer->onTileError(*this, tile.id, std::move(error));
}

// The observer learns only which source it was: the tile, the target and both flags are dropped
// here.
void RenderTiledSource::onTileRedirected(Tile&, const CanonicalTileID&, bool, bool) {
    observer->onTileRedirected(*this);
}

FeaturesByLayer RenderTiledSource::queryRenderedFeatures(const std::vector<ScreenCoordinate>& geometry,
                                                         const TransformState& state,
                                                         const std::vector<const RenderLayer*>& layers,
                                                         const RenderedQueryOptions& options) const {
    return tilePyramid.queryRenderedFeatures(geometry, state, layers, options);
}

std::vector<Feature> RenderTiledSource::querySourceFeatures(const SourceQueryOptions& options) const {
    return tilePyramid.querySourceFeatures(options);
}

void RenderTiledSource::onLowMemory() {
    tilePyramid.cache.clear();
}

void RenderTiledSource::dumpDebugLogs() const {
    tilePyramid.dumpDebugLogs();
}

// Changes nothing but `mode`, and that only from hybrid to file-only. A source without a cache
// record, or in another mode, gets its answer back as it was made.
std::optional<TileCacheOptions> tileCacheOptionsForTile(const style::Source::Impl& impl, const CanonicalTileID& tile) {
    std::optional<TileCacheOptions> options = impl.makeTileCacheOptions();
    if (!options || options->mode != TileCacheOptions::Hybrid) return options;
    // For other source types the key is null, which skips both the comparison and the download
    // lookup below, so their tiles stay hybrid.
    const char* chartKey = impl.type == style::SourceType::Vector   ? "dodiradod"
                           : impl.type == style::SourceType::Raster ? "qovraster"
                                                                    : nullptr;
    // The lookup comes last, so it runs only for a matching key. Tiles of one source can differ:
    // at zoom 9, columns 271 and 272 lie in zoom-7 columns 67 and 68, so one may be file-only
    // while its neighbour stays hybrid.
    if (chartKey && impl.sourceKey == chartKey && isDsnDownloadedForTile(tile.z, tile.x, tile.y)) {
        options->mode = TileCacheOptions::FileOnly;
    }
    return options;
}

// The base is built first, so `impl_->id` is read before `impl_` is moved from.
RenderTilesetSource::RenderTilesetSource(Immutable<style::Source::Impl> impl_)
    : RenderTiledSource(impl_->id), baseImpl(std::move(impl_)) {}

void RenderTilesetSource::update(Immutable<style::Source::Impl> impl_, const LayerImpls& layers,
                                 bool needsRendering, bool needsRelayout, const TileParameters& parameters) {
    baseImpl = std::move(impl_);
    enabled = needsRendering;
    std::optional<Tileset> newTileset = baseImpl->getTileset();
    // With no tileset in the new description, an earlier `tileset` and its tiles are left as they
    // are, though `enabled` has already changed.
    if (!newTileset) return;
    // Compared by value, so an equal tileset handed in every frame keeps the loaded tiles. The
    // first one, or a different one, clears them.
    if (!tileset || !(*tileset == *newTileset)) {
        tileset = std::move(newTileset);
        tilePyramid.clearAll();
    }
    const Tileset& current = *tileset;
    // A template with the ratio token names other tiles for a display above
    // ratio 1: a move across that line fetches them anew.
    const bool denseTiles = parameters.pixelRatio > 1 && !current.tiles.empty() &&
                            current.tiles.front().find("{ratio}") != std::string::npos;
    // Going from ratio 1 to 2 flips `denseTiles` and clears the pyramid; going from 2 to 3 keeps
    // the tiles. On the first pass `fetchedDense` is empty and nothing is cleared.
    if (fetchedDense && *fetchedDense != denseTiles) tilePyramid.clearAll();
    fetchedDense = denseTiles;
    // Both clears come before this call, so the pyramid can ask for new tiles in the same pass.
    // The function holds `parameters` by reference and must not be used after `update` returns.
    tilePyramid.update(layers, needsRendering, needsRelayout, parameters, baseImpl->type, tileSize(),
                       Range<uint8_t>(current.zoomRange.min, current.zoomRange.max),
                       [&](const OverscaledTileID& tileID) { return createTile(tileID, parameters, current); });
}

std::unique_ptr<Tile> RenderVectorSource::createTile(const OverscaledTileID& tileID,
                                                     const TileParameters& parameters, const Tileset& current) {
    return std::make_unique<VectorTile>(tileID, baseImpl->id, parameters, current,
                                        tileCacheOptionsForTile(*baseImpl, tileID.canonical));
}

std::unique_ptr<Tile> RenderRasterSource::createTile(const OverscaledTileID& tileID,
                                                     const TileParameters& parameters, const Tileset& current) {
    return std::make_unique<RasterTile>(tileID, parameters, current,
                                        tileCacheOptionsForTile(*baseImpl, tileID.canonical));
}

// The size goes to the pyramid in `update`. An impl that is not a raster one falls back to 512.
uint16_t RenderRasterSource::tileSize() const {
    if (auto* raster = dynamic_cast<const style::RasterSource::Impl*>(baseImpl.get())) return raster->tileSize;
    return 512;
}

// Calls the pyramid directly, because the base method would also update the clip ids.
void RenderRasterSource::startRender(PaintParameters& parameters) {
    updateTileMasks(tilePyramid.getRenderTiles());
    tilePyramid.startRender(parameters);
}

void RenderGeoJSONSource::update(Immutable<style::Source::Impl> impl_, const LayerImpls& layers,
                                 bool needsRendering, bool needsRelayout, const TileParameters& parameters) {
    update(staticImmutableCast<style::GeoJSONSource::Impl>(impl_), layers, needsRendering, needsRelayout,
           parameters);
}

RenderGeoJSONSource::RenderGeoJSONSource(Immutable<style::GeoJSONSource::Impl> impl_)
    : RenderTiledSource(impl_->id), baseImpl(std::move(impl_)) {}

void RenderGeoJSONSource::update(Immutable<style::GeoJSONSource::Impl> impl_, const LayerImpls& layers,
                                 bool needsRendering, bool needsRelayout, const TileParameters& parameters) {
    baseImpl = std::move(impl_);
    enabled = needsRendering;
    style::GeoJSONData* newData = baseImpl->getData();
    const ZoomRange zoomRange = baseImpl->getZoomRange();
    // The document is compared by address, so the same object counts as unchanged. A new one
    // empties the cache, whose tiles were cut from the old document, while the tiles in use are
    // kept and given the new data.
    if (newData != data) {
        data = newData;
        tilePyramid.cache.clear();
        if (data) {
            for (auto& entry : tilePyramid.tiles) {
                const CanonicalTileID& canonical = entry.first.canonical;
                // The test is on the canonical zoom: with a maximum of 14, a tile of canonical
                // zoom 14 shown at 16 is refilled, and one of canonical zoom 15 is passed over.
                if (canonical.z > zoomRange.max) continue;
                if (auto* tile = dynamic_cast<GeoJSONTile*>(entry.second.get())) {
                    tile->updateData(baseImpl->getSharedData());
                }
            }
        }
    }
    // Without a document both lists are emptied, so no tile of the former one is left to draw, and
    // the pyramid is not updated.
    if (!data) {
        tilePyramid.tiles.clear();
        tilePyramid.renderTiles.clear();
        return;
    }
    // Tiles cut their features on their workers: a new document costs this
    // thread no tiling.
    const std::shared_ptr<style::GeoJSONData>& source = baseImpl->getSharedData();
    // The tile function below captures this local by reference, so it too is good only during the
    // call.
    const std::string sourceID = baseImpl->id;
    tilePyramid.update(layers, needsRendering, needsRelayout, parameters, style::SourceType::GeoJSON, 512,
                       Range<uint8_t>(zoomRange.min, zoomRange.max),
                       [&](const OverscaledTileID& tileID) -> std::unique_ptr<Tile> {
                           return std::make_unique<GeoJSONTile>(tileID, sourceID, parameters, source);
                       });
}

RenderAnnotationSource::RenderAnnotationSource(Immutable<style::Source::Impl> impl_, TileFactory makeTile_)
    : RenderTiledSource(impl_->id), baseImpl(std::move(impl_)), makeTile(std::move(makeTile_)) {}

void RenderAnnotationSource::update(Immutable<style::Source::Impl> impl_, const LayerImpls& layers,
                                    bool needsRendering, bool needsRelayout, const TileParameters& parameters) {
    baseImpl = std::move(impl_);
    enabled = needsRendering;
    // Calling an empty `std::function` would throw, so without a factory the pyramid stays
    // untouched.
    if (!makeTile) return;
    tilePyramid.update(layers, needsRendering, needsRelayout, parameters, style::SourceType::Annotations, 512,
                       Range<uint8_t>(0, 16),
                       [&](const OverscaledTileID& tileID) { return makeTile(tileID, parameters); });
}

} // namespace navgl
