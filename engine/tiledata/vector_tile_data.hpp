#pragma once

// Tile data in the vector tile format over the tile's bytes as received.
//
// Decoding is lazy: the layer table is read on the first getLayer() or
// layerNameList(), a layer's features when the layer is asked for, and a
// feature's properties and geometry when they are asked for. Geometry comes
// in tile units of 8192 per side whatever extent the layer declares; polygons
// of version-1 layers are made valid with fixupPolygons().
//
// Malformed bytes raise vtile::Error from getLayer(), layerNameList() or
// getGeometries(). A data object and what is made from it are used by one
// thread at a time; clones share only the immutable bytes.

#include "engine/tiledata/geometry_tile_data.hpp"
#include "engine/util/vector_tile_reader.hpp"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace navgl {

class VectorTileFeature : public GeometryTileFeature {
public:
    // `layer` must outlive the feature.
    VectorTileFeature(const vtile::Layer& layer, const vtile::FeatureRecord& record);

    FeatureType getType() const override;
    std::optional<Value> getValue(const std::string& key) const override;
    PropertyMap getProperties() const override;
    std::optional<FeatureIdentifier> getID() const override;
    GeometryCollection getGeometries() const override;

private:
    const vtile::Layer& layer;
    vtile::FeatureRecord record;
};

class VectorTileLayer : public GeometryTileLayer {
public:
    VectorTileLayer(std::shared_ptr<const std::string> data, std::string_view message);

    std::size_t featureCount() const override;
    std::unique_ptr<GeometryTileFeature> getFeature(std::size_t index) const override;
    std::string getName() const override;

    uint32_t extent() const { return layer.extent(); }
    uint32_t version() const { return layer.version(); }

private:
    std::shared_ptr<const std::string> data; // keeps the views of `layer` valid
    vtile::Layer layer;
};

class VectorTileData : public GeometryTileData {
public:
    explicit VectorTileData(std::shared_ptr<const std::string> data);

    std::unique_ptr<GeometryTileData> clone() const override;
    std::unique_ptr<GeometryTileLayer> getLayer(const std::string& name) const override;
    std::shared_ptr<const std::vector<std::string>> layerNameList() const override;

private:
    const std::map<std::string, std::string_view>& layerTable() const;

    std::shared_ptr<const std::string> data;
    mutable bool parsed = false;
    mutable std::map<std::string, std::string_view> layers;
};

} // namespace navgl
