#pragma once

// In-memory vector data of one annotation tile. Layers and features are
// shared immutable records: `clone` shares them, and a tile's data is never
// changed after it was handed over; the manager gives a tile new data
// instead.

#include "engine/annotation/annotation.hpp"
#include "engine/base/export.hpp"
#include "engine/tiledata/geometry_tile_data.hpp"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace navgl {

struct AnnotationTileFeatureData {
    AnnotationTileFeatureData(AnnotationID id_, FeatureType type_, GeometryCollection&& geometries_,
                              std::unordered_map<std::string, std::string>&& properties_)
        : id(id_), type(type_), geometries(std::move(geometries_)), properties(std::move(properties_)) {}

    const AnnotationID id;
    const FeatureType type;
    const GeometryCollection geometries;
    const std::unordered_map<std::string, std::string> properties;
};

struct AnnotationTileLayerData {
    explicit AnnotationTileLayerData(std::string name_) : name(std::move(name_)) {}
    const std::string name;
    std::vector<std::shared_ptr<const AnnotationTileFeatureData>> features;
};

class QOV_EXPORT AnnotationTileFeature : public GeometryTileFeature {
public:
    explicit AnnotationTileFeature(std::shared_ptr<const AnnotationTileFeatureData> data);
    ~AnnotationTileFeature() override;

    FeatureType getType() const override;
    std::optional<Value> getValue(const std::string& key) const override;
    // Annotation features answer single-key look-ups only: always empty.
    PropertyMap getProperties() const override;
    std::optional<FeatureIdentifier> getID() const override;
    GeometryCollection getGeometries() const override;

private:
    std::shared_ptr<const AnnotationTileFeatureData> data;
};

class QOV_EXPORT AnnotationTileLayer : public GeometryTileLayer {
public:
    explicit AnnotationTileLayer(std::shared_ptr<AnnotationTileLayerData> layer);
    ~AnnotationTileLayer() override;

    std::size_t featureCount() const override;
    // Throws std::out_of_range past the end.
    std::unique_ptr<GeometryTileFeature> getFeature(std::size_t index) const override;
    std::string getName() const override;

    void addFeature(AnnotationID id, FeatureType type, GeometryCollection geometries,
                    std::unordered_map<std::string, std::string> properties);

private:
    std::shared_ptr<AnnotationTileLayerData> layer;
};

class QOV_EXPORT AnnotationTileData : public GeometryTileData {
public:
    AnnotationTileData();
    ~AnnotationTileData() override;

    std::unique_ptr<GeometryTileData> clone() const override;
    std::unique_ptr<GeometryTileLayer> getLayer(const std::string& name) const override;
    std::shared_ptr<const std::vector<std::string>> layerNameList() const override;

    // The layer of that name, made empty when there is none. Only while the
    // data is being built.
    std::unique_ptr<AnnotationTileLayer> addLayer(const std::string& name);

private:
    std::unordered_map<std::string, std::shared_ptr<AnnotationTileLayerData>> layers;
};

} // namespace navgl
