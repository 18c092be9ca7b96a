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

// The properties of a tile feature, read like a PropertyMap. A tile's
// features share the map of the feature they were cut from instead of each
// holding a copy; a change (operator[], mutate) makes the feature its own
// copy first, so no other feature sees it.
class QOV_EXPORT SharedPropertyMap {
public:
    using const_iterator = PropertyMap::const_iterator;

    SharedPropertyMap() = default;
    explicit SharedPropertyMap(std::shared_ptr<const PropertyMap> shared) : map(std::move(shared)) {}
    SharedPropertyMap(PropertyMap own) : map(std::make_shared<PropertyMap>(std::move(own))), owned(true) {}
    SharedPropertyMap(const SharedPropertyMap& other) : map(other.map) {}
    SharedPropertyMap(SharedPropertyMap&& other) noexcept : map(std::move(other.map)), owned(other.owned) {
        other.owned = false;
    }
    SharedPropertyMap& operator=(const SharedPropertyMap& other) {
        map = other.map;
        owned = false;
        return *this;
    }
    SharedPropertyMap& operator=(SharedPropertyMap&& other) noexcept {
        map = std::move(other.map);
        owned = other.owned;
        other.owned = false;
        return *this;
    }

    const PropertyMap& get() const { return map ? *map : none(); }
    operator const PropertyMap&() const { return get(); }
    // The map that is shared, or null when the feature has no properties.
    const std::shared_ptr<const PropertyMap>& shared() const { return map; }

    const_iterator begin() const { return get().begin(); }
    const_iterator end() const { return get().end(); }
    const_iterator find(const std::string& key) const { return get().find(key); }
    std::size_t count(const std::string& key) const { return get().count(key); }
    const Value& at(const std::string& key) const { return get().at(key); }
    std::size_t size() const { return get().size(); }
    bool empty() const { return get().empty(); }

    // The feature's own map, copied from the shared one first.
    PropertyMap& mutate();
    Value& operator[](const std::string& key) { return mutate()[key]; }

    friend bool operator==(const SharedPropertyMap& a, const SharedPropertyMap& b) {
        return a.map == b.map || a.get() == b.get();
    }
    friend bool operator!=(const SharedPropertyMap& a, const SharedPropertyMap& b) { return !(a == b); }

private:
    static const PropertyMap& none();
    std::shared_ptr<const PropertyMap> map;
    // The map was made here as a mutable one and is not shared out.
    bool owned = false;
};

struct TileFeature {
    geometry::geometry<int16_t> geometry;
    SharedPropertyMap properties;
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
// other. Properties are shared with the document rather than copied: a
// shared document is kept, one given to the cutter only for its properties.
class QOV_EXPORT GeoJSONTileCutter {
public:
    GeoJSONTileCutter(std::shared_ptr<const GeoJSON> data, const TilerOptions& options = {});
    // A document of its own: only its properties are kept, not its geometry.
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
