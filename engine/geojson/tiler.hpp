#pragma once

// Cuts GeoJSON into vector tiles on demand.
//
// The input is projected to the unit square of the spherical Mercator world,
// simplified per zoom (Douglas-Peucker), clipped with a buffer and wrapped
// across the antimeridian. Tiles down to `indexMaxZoom` are cut up front
// (stopping early for tiles with few points); deeper tiles are cut from their
// nearest ancestor when they are first asked for. Output coordinates are tile
// units: 0 to `extent` across the tile, plus the buffer on each side.

#include "engine/base/export.hpp"
#include "engine/geojson/geojson.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace navgl {
namespace geojson {

struct TilerOptions {
    uint8_t maxZoom = 18;           // no tile is cut deeper than this
    uint8_t indexMaxZoom = 5;       // tiles are cut up front down to this zoom ...
    uint32_t indexMaxPoints = 100000; // ... unless they hold no more points than this
    double tolerance = 3;           // simplification tolerance, in tile units
    uint16_t extent = 8192;         // tile extent
    uint16_t buffer = 64;           // buffer around each tile, in tile units
    // When set, every line is kept as a feature of its own, and each piece of
    // it in a tile carries the properties "clip_start" and "clip_end": the
    // fractions of the whole line's length at which the piece starts and ends.
    bool lineMetrics = false;
};

struct TileFeature {
    geometry::geometry<int16_t> geometry;
    // Shared with the feature it was cut from until changed.
    CompactPropertyMap properties;
    std::optional<FeatureIdentifier> id;
};

struct TileFeatures : std::vector<TileFeature> {
    using std::vector<TileFeature>::vector;
};

class QOV_EXPORT GeoJSONTiler {
public:
    explicit GeoJSONTiler(const GeoJSON& data, const TilerOptions& options = {});
    ~GeoJSONTiler();
    GeoJSONTiler(const GeoJSONTiler&) = delete;
    GeoJSONTiler& operator=(const GeoJSONTiler&) = delete;

    // The features of tile z/x/y. Columns wrap around the world; rows outside
    // it and zooms above the maximum zoom give an empty tile. The reference is
    // valid until the next call.
    const TileFeatures& getTile(uint8_t z, uint32_t x, uint32_t y);

    // Number of tiles cut so far.
    std::size_t tileCount() const;

    const TilerOptions& options() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// The tiles GeoJSONTiler cuts, each cut on its own from the features that
// reach it and not kept: the data is converted once, when this is made, and
// then any number of threads may cut tiles at once without waiting for each
// other. Properties are shared with the document rather than copied; the
// document itself is not kept.
class QOV_EXPORT GeoJSONTileCutter {
public:
    GeoJSONTileCutter(std::shared_ptr<const GeoJSON> data, const TilerOptions& options = {});
    // A document of its own: each feature's geometry is let go as soon as it
    // is converted.
    GeoJSONTileCutter(GeoJSON&& data, const TilerOptions& options = {});
    ~GeoJSONTileCutter();
    GeoJSONTileCutter(const GeoJSONTileCutter&) = delete;
    GeoJSONTileCutter& operator=(const GeoJSONTileCutter&) = delete;

    // The features of tile z/x/y, as GeoJSONTiler::getTile gives them.
    TileFeatures getTile(uint8_t z, uint32_t x, uint32_t y) const;

    const TilerOptions& options() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace geojson
} // namespace navgl
