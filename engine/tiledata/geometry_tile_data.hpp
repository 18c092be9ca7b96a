#pragma once

// The engine's view of one tile's decoded data: layers by name, features by
// position, each feature with its type, properties, identifier and geometry in
// tile units (8192 per tile side, signed 16-bit points).
//
// Vector tiles implement these interfaces in vector_tile_data.hpp; GeoJSON and
// annotation tiles implement them with their own data.

#include "engine/base/geometry.hpp"
#include "engine/base/value.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace navgl {

class GeometryTileFeature {
public:
    virtual ~GeometryTileFeature() = default;
    // Point, LineString or Polygon; Unknown for anything else.
    virtual FeatureType getType() const = 0;
    virtual std::optional<Value> getValue(const std::string& key) const = 0;
    virtual PropertyMap getProperties() const = 0;
    virtual std::optional<FeatureIdentifier> getID() const = 0;
    // Rings, lines or the group of points, in tile units of 8192 per side.
    virtual GeometryCollection getGeometries() const = 0;
};

class GeometryTileLayer {
public:
    virtual ~GeometryTileLayer() = default;
    virtual std::size_t featureCount() const = 0;
    // Throws std::out_of_range for an index not below featureCount().
    virtual std::unique_ptr<GeometryTileFeature> getFeature(std::size_t index) const = 0;
    virtual std::string getName() const = 0;
};

class GeometryTileData {
public:
    virtual ~GeometryTileData() = default;
    virtual std::unique_ptr<GeometryTileData> clone() const = 0;
    // Null when the tile has no layer of that name.
    virtual std::unique_ptr<GeometryTileLayer> getLayer(const std::string& name) const = 0;
    // The layer names in ascending byte order; an empty handle for tile data
    // that has no layer names of its own (GeoJSON and annotation tiles).
    virtual std::shared_ptr<const std::vector<std::string>> layerNameList() const = 0;
    // True only when `other` is known to hold the same features as this, so
    // that a layout of either is a layout of both. May read both datas in full.
    virtual bool sameContent(const GeometryTileData& /*other*/) const { return false; }
};

} // namespace navgl
