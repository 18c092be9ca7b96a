#pragma once

// The live tiles of one tiled render source, its tile cache and the render
// tiles drawn this frame.
//
// Once per frame `update` takes the tile cover of the camera, replaces
// redirected ideal tiles by their targets and drops missing ones, creates or
// revives the tiles needed, keeps renderable children or parents in place
// of ideal tiles still loading, builds the render tiles, moves tiles no
// longer needed into the cache and hands every live tile the current
// placement values. On a relayout (new layers, images of another ratio or
// a new display ratio) the cache goes and the tiles kept are laid out again
// at the parameters' ratio; each draws its old buckets until the new ones
// are in.
//
// Render thread only; no locks.

#include "engine/base/export.hpp"
#include "engine/base/tile_id.hpp"
#include "engine/camera/geo.hpp"
#include "engine/style/types.hpp"
#include "engine/tiles/render_parameters.hpp"
#include "engine/tiles/render_tile.hpp"
#include "engine/tiles/tile.hpp"
#include "engine/tiles/tile_cache.hpp"
#include "engine/tiles/tile_redirects.hpp"
#include "engine/util/range.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace navgl {

class QOV_EXPORT TilePyramid : public TileRedirectObserver {
public:
    using CreateTile = std::function<std::unique_ptr<Tile>(const OverscaledTileID&)>;

    TilePyramid();
    ~TilePyramid() override;
    TilePyramid(const TilePyramid&) = delete;
    TilePyramid& operator=(const TilePyramid&) = delete;

    void update(const LayerImpls& layers, bool needsRendering, bool needsRelayout,
                const TileParameters& parameters, style::SourceType type, uint16_t tileSize,
                Range<uint8_t> zoomRange, CreateTile createTile);

    void startRender(PaintParameters& parameters);
    void finishRender(PaintParameters& parameters);
    std::vector<std::reference_wrapper<RenderTile>> getRenderTiles();

    // Screen points y down.
    FeaturesByLayer queryRenderedFeatures(const std::vector<ScreenCoordinate>& geometry,
                                          const TransformState& state,
                                          const std::vector<const RenderLayer*>& layers,
                                          const RenderedQueryOptions& options) const;
    std::vector<Feature> querySourceFeatures(const SourceQueryOptions& options) const;

    void setCacheSize(uint64_t count) { cache.setSize(count); }
    void setCacheEnabled(bool enabled) { cache.setEnabled(enabled); }
    void setObserver(TileObserver* observer);
    void dumpDebugLogs() const;

    // Redirect and missing notices of the pyramid's tiles.
    void onTileRedirect(Tile& tile, const CanonicalTileID& target, bool missing, bool mark) override;
    // A tile that failed because it exists neither locally nor as an ancestor.
    void markTileMissing(Tile& tile);

    // The first render tile with this canonical id (any world copy), or null.
    Tile* findRenderTile(uint32_t x, uint32_t y, uint8_t z) const;

    // A source's new tileset: every tile, render tile, cached tile, redirect
    // and missing record is dropped.
    void clearAll();

    std::map<OverscaledTileID, std::unique_ptr<Tile>> tiles;
    TileCache cache;
    std::vector<RenderTile> renderTiles;
    RedirectedTiles redirects;
    MissingTiles missing;

private:
    TileObserver* observer;
};

} // namespace navgl
