/*
 * Adapts decoded vector tile layers to the engine's tile data interface. VectorTileData finds a
 * layer's bytes in a table read on first use, VectorTileLayer decodes them, and VectorTileFeature
 * answers from one record together with its layer. The shared byte string passes from data to
 * layer, so a layer stays usable after its data object is gone, while a feature refers into the
 * layer that made it.
 */
#include "engine/tiledata/vector_tile_data.hpp"

#include "engine/tiledata/tile_geometry.hpp"

#include <stdexcept>

namespace navgl {

constexpr float tileExtent = 8192.0f;

VectorTileFeature::VectorTileFeature(const vtile::Layer& layer_, const vtile::FeatureRecord& record_)
    : layer(layer_), record(record_) {}

FeatureType VectorTileFeature::getType() const {
    switch (record.type) {
    case 1: return FeatureType::Point;
    case 2: return FeatureType::LineString;
    case 3: return FeatureType::Polygon;
    default: return FeatureType::Unknown;
    }
}

std::optional<Value> VectorTileFeature::getValue(const std::string& key) const {
    return layer.value(record, key);
}

PropertyMap VectorTileFeature::getProperties() const { return layer.properties(record); }

std::optional<FeatureIdentifier> VectorTileFeature::getID() const {
    if (!record.id) return std::nullopt;
    return FeatureIdentifier(*record.id);
}

GeometryCollection VectorTileFeature::getGeometries() const {
    // An extent of 4096 gives a scale of 2, which brings its coordinates to 8192 per side.
    const float scale = tileExtent / float(layer.extent());
    GeometryCollection rings = vtile::readGeometry(record, scale);
    if (layer.version() >= 2 || getType() != FeatureType::Polygon) return rings;
    return fixupPolygons(rings);
}

VectorTileLayer::VectorTileLayer(std::shared_ptr<const std::string> data_, std::string_view message)
    : data(std::move(data_)), layer(message) {}

std::size_t VectorTileLayer::featureCount() const { return layer.features().size(); }

std::unique_ptr<GeometryTileFeature> VectorTileLayer::getFeature(std::size_t index) const {
    // operator[] does not check its index, so the bound is tested here.
    if (index >= layer.features().size()) throw std::out_of_range("invalid vector<T> subscript");
    return std::make_unique<VectorTileFeature>(layer, layer.features()[index]);
}

std::string VectorTileLayer::getName() const { return layer.name(); }

VectorTileData::VectorTileData(std::shared_ptr<const std::string> data_) : data(std::move(data_)) {}

std::unique_ptr<GeometryTileData> VectorTileData::clone() const {
    // The clone starts with `parsed` false and reads the layer table again on its own first use.
    return std::make_unique<VectorTileData>(data);
}

// Fills the mutable cache from const methods. A null `data` gives an empty table that counts as
// parsed, so getLayer() then returns null and layerNameList() an empty list.
const std::map<std::string, std::string_view>& VectorTileData::layerTable() const {
    if (!parsed) {
        // A failed read leaves `parsed` false, so the next call reads again.
        layers = data ? vtile::readLayerTable(*data) : std::map<std::string, std::string_view>();
        parsed = true;
    }
    return layers;
}

std::unique_ptr<GeometryTileLayer> VectorTileData::getLayer(const std::string& name) const {
    const auto& table = layerTable();
    auto it = table.find(name);
    if (it == table.end()) return nullptr;
    return std::make_unique<VectorTileLayer>(data, it->second);
}

std::shared_ptr<const std::vector<std::string>> VectorTileData::layerNameList() const {
    auto names = std::make_shared<std::vector<std::string>>();
    for (const auto& entry : layerTable()) names->push_back(entry.first);
    return names;
}

} // namespace navgl
