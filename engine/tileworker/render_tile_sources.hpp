#pragma once

// The render sources that own a tile pyramid: vector (and chart) sources
// whose tiles load through the file source, and GeoJSON sources whose tiles
// are cut by the source's tiler. Render thread only.
//
// A vector source's tiles of downloaded chart cells are switched from
// hybrid to file-only loading: each tile gets its own copy of the source's
// cache record, so the switch never touches what the source or other tiles
// hold.

#include "engine/base/export.hpp"
#include "engine/renderer/render_source.hpp"
#include "engine/sources/geojson_source.hpp"
#include "engine/sources/source.hpp"
#include "engine/sources/tileset.hpp"
#include "engine/tiles/tile_pyramid.hpp"

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>

namespace navgl {

class QOV_EXPORT RenderSourceObserver {
public:
    virtual ~RenderSourceObserver();
    virtual void onTileChanged(RenderSource&, const OverscaledTileID&) {}
    virtual void onTileError(RenderSource&, const OverscaledTileID&, std::exception_ptr) {}
    virtual void onTileRedirected(RenderSource&) {}
};

// A render source that follows a style source: once a frame, before it is
// drawn, its owner hands it the source's current description, the layers
// that use it and the frame's tile parameters.
class QOV_EXPORT RenderStyleSource : public RenderSource {
public:
    using RenderSource::RenderSource;
    // `impl` is of the source's own type (the one `createRenderSource` was
    // given).
    virtual void update(Immutable<style::Source::Impl> impl, const LayerImpls& layers, bool needsRendering,
                        bool needsRelayout, const TileParameters& parameters) = 0;
    // The features loaded in the source's tiles; none by default.
    virtual std::vector<Feature> querySourceFeatures(const SourceQueryOptions&) const { return {}; }
    // Drops what can be loaded again (cached tiles).
    virtual void onLowMemory() {}
    // Logs the source's state at info level.
    virtual void dumpDebugLogs() const = 0;
};

// The render source of a style source by its type: vector, raster, GeoJSON
// and image sources; null for the other types.
QOV_EXPORT std::unique_ptr<RenderStyleSource> createRenderSource(Immutable<style::Source::Impl> impl);

// A tiled render source: the pyramid's tiles report to it.
class QOV_EXPORT RenderTiledSource : public RenderStyleSource, public TileObserver {
public:
    explicit RenderTiledSource(std::string id);
    ~RenderTiledSource() override;

    void setObserver(RenderSourceObserver* observer);

    bool isLoaded() const override;
    std::vector<std::reference_wrapper<RenderTile>> getRenderTiles() override;
    void startRender(PaintParameters&) override;
    void finishRender(PaintParameters&) override;

    void onTileChanged(Tile&) override;
    // Reason 7 (absent from local storage in file-only loading) makes the
    // tile a missing tile; every other error goes to the observer. A tile's
    // error is logged once: the same error of the same tile again (its cache
    // answer and its refresh both failing) goes unlogged.
    void onTileError(Tile&, std::exception_ptr, int32_t reason) override;
    void onTileRedirected(Tile&, const CanonicalTileID&, bool, bool) override;

    // Screen points y down. Raster sources answer nothing.
    virtual FeaturesByLayer queryRenderedFeatures(const std::vector<ScreenCoordinate>& geometry,
                                                  const TransformState& state,
                                                  const std::vector<const RenderLayer*>& layers,
                                                  const RenderedQueryOptions& options) const;
    std::vector<Feature> querySourceFeatures(const SourceQueryOptions& options) const override;
    // Empties the tile cache.
    void onLowMemory() override;
    // Each tile's state.
    void dumpDebugLogs() const override;

    TilePyramid& getTilePyramid() { return tilePyramid; }

protected:
    TilePyramid tilePyramid;
    RenderSourceObserver* observer;
};

// The loading mode a tile of the source gets: "file_only" for a hybrid
// source with the chart key ("dodiradod" for vector sources, "qovraster"
// for raster sources) when the tile's zoom-7 cell is downloaded.
QOV_EXPORT std::optional<TileCacheOptions> tileCacheOptionsForTile(const style::Source::Impl& impl,
                                                                   const CanonicalTileID& tile);

// The sources that load their tiles from a tileset: vector (and chart)
// sources and raster sources.
class QOV_EXPORT RenderTilesetSource : public RenderTiledSource {
public:
    explicit RenderTilesetSource(Immutable<style::Source::Impl> impl);

    void update(Immutable<style::Source::Impl> impl, const LayerImpls& layers, bool needsRendering,
                bool needsRelayout, const TileParameters& parameters) override;

    const style::Source::Impl& impl() const { return *baseImpl; }
    // The tileset's maximum zoom once it is known.
    std::optional<uint8_t> getMaxZoom() const override {
        if (!tileset) return std::nullopt;
        return tileset->zoomRange.max;
    }

protected:
    virtual std::unique_ptr<Tile> createTile(const OverscaledTileID& id, const TileParameters& parameters,
                                             const Tileset& tileset) = 0;
    virtual uint16_t tileSize() const = 0;

    Immutable<style::Source::Impl> baseImpl;
    std::optional<Tileset> tileset;
    // Whether the tiles were asked for in their "@2x" form.
    std::optional<bool> fetchedDense;
};

class QOV_EXPORT RenderVectorSource : public RenderTilesetSource {
public:
    using RenderTilesetSource::RenderTilesetSource;

protected:
    std::unique_ptr<Tile> createTile(const OverscaledTileID& id, const TileParameters& parameters,
                                     const Tileset& tileset) override;
    uint16_t tileSize() const override { return 512; }
};

class QOV_EXPORT RenderRasterSource : public RenderTilesetSource {
public:
    using RenderTilesetSource::RenderTilesetSource;
    // Tile masks instead of clip ids.
    void startRender(PaintParameters&) override;
    FeaturesByLayer queryRenderedFeatures(const std::vector<ScreenCoordinate>&, const TransformState&,
                                          const std::vector<const RenderLayer*>&,
                                          const RenderedQueryOptions&) const override {
        return {};
    }
    std::vector<Feature> querySourceFeatures(const SourceQueryOptions&) const override { return {}; }

protected:
    std::unique_ptr<Tile> createTile(const OverscaledTileID& id, const TileParameters& parameters,
                                     const Tileset& tileset) override;
    uint16_t tileSize() const override;
};

class QOV_EXPORT RenderGeoJSONSource : public RenderTiledSource {
public:
    explicit RenderGeoJSONSource(Immutable<style::GeoJSONSource::Impl> impl);

    void update(Immutable<style::GeoJSONSource::Impl> impl, const LayerImpls& layers, bool needsRendering,
                bool needsRelayout, const TileParameters& parameters);
    void update(Immutable<style::Source::Impl> impl, const LayerImpls& layers, bool needsRendering,
                bool needsRelayout, const TileParameters& parameters) override;

private:
    Immutable<style::GeoJSONSource::Impl> baseImpl;
    style::GeoJSONData* data = nullptr;
};

// The render source of the map's runtime annotations. Its tiles come from
// the annotation manager, which fills each with the annotations of its
// tile; the manager hands in how to make one.
class QOV_EXPORT RenderAnnotationSource : public RenderTiledSource {
public:
    using TileFactory = std::function<std::unique_ptr<Tile>(const OverscaledTileID&, const TileParameters&)>;

    RenderAnnotationSource(Immutable<style::Source::Impl> impl, TileFactory makeTile);

    // Annotation tiles exist down to zoom 16 whatever the style allows.
    void update(Immutable<style::Source::Impl> impl, const LayerImpls& layers, bool needsRendering,
                bool needsRelayout, const TileParameters& parameters) override;

private:
    Immutable<style::Source::Impl> baseImpl;
    TileFactory makeTile;
};

} // namespace navgl
