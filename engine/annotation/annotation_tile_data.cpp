/*
 * Keeps the layers and features of an annotation tile in shared records and reads them through
 * small objects made on request. addLayer finds or makes a layer record by name and addFeature
 * appends to it; getLayer and getFeature later wrap the same records. Each wrapper holds a
 * shared_ptr, so it stays usable after the tile data is gone.
 */
#include "engine/annotation/annotation_tile_data.hpp"

#include <stdexcept>

namespace navgl {

AnnotationTileFeature::AnnotationTileFeature(std::shared_ptr<const AnnotationTileFeatureData> data_)
    : data(std::move(data_)) {}
AnnotationTileFeature::~AnnotationTileFeature() = default;

FeatureType AnnotationTileFeature::getType() const { return data->type; }

// Properties are stored as strings, so a hit comes back as text even when it holds digits; a
// missing key gives nullopt.
std::optional<Value> AnnotationTileFeature::getValue(const std::string& key) const {
    const auto it = data->properties.find(key);
    if (it == data->properties.end()) return std::nullopt;
    return Value(it->second);
}

PropertyMap AnnotationTileFeature::getProperties() const { return {}; }

std::optional<FeatureIdentifier> AnnotationTileFeature::getID() const {
    return FeatureIdentifier(uint64_t(data->id));
}

GeometryCollection AnnotationTileFeature::getGeometries() const { return data->geometries; }

AnnotationTileLayer::AnnotationTileLayer(std::shared_ptr<AnnotationTileLayerData> layer_) : layer(std::move(layer_)) {}
AnnotationTileLayer::~AnnotationTileLayer() = default;

std::size_t AnnotationTileLayer::featureCount() const { return layer->features.size(); }

std::unique_ptr<GeometryTileFeature> AnnotationTileLayer::getFeature(std::size_t index) const {
    return std::make_unique<AnnotationTileFeature>(layer->features.at(index));
}

std::string AnnotationTileLayer::getName() const { return layer->name; }

void AnnotationTileLayer::addFeature(AnnotationID id, FeatureType type, GeometryCollection geometries,
                                     std::unordered_map<std::string, std::string> properties) {
    layer->features.push_back(
        std::make_shared<const AnnotationTileFeatureData>(id, type, std::move(geometries), std::move(properties)));
}

AnnotationTileData::AnnotationTileData() = default;
AnnotationTileData::~AnnotationTileData() = default;

std::unique_ptr<GeometryTileData> AnnotationTileData::clone() const {
    auto copy = std::make_unique<AnnotationTileData>();
    // Copies the map but not the layer records it points to: a feature added to an existing layer
    // through one copy would show in the other.
    copy->layers = layers;
    return copy;
}

std::unique_ptr<GeometryTileLayer> AnnotationTileData::getLayer(const std::string& name) const {
    const auto it = layers.find(name);
    if (it == layers.end()) return nullptr;
    return std::make_unique<AnnotationTileLayer>(it->second);
}

// A null pointer, not an empty list, so it has to be tested before it is read.
std::shared_ptr<const std::vector<std::string>> AnnotationTileData::layerNameList() const { return {}; }

std::unique_ptr<AnnotationTileLayer> AnnotationTileData::addLayer(const std::string& name) {
    // For a new name operator[] puts in a null pointer, which the next line fills; a known name
    // gives its old record, and features are appended to it.
    auto& record = layers[name];
    if (!record) record = std::make_shared<AnnotationTileLayerData>(name);
    return std::make_unique<AnnotationTileLayer>(record);
}

} // namespace navgl
