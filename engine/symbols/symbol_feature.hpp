#pragma once

// A feature as the symbol layout keeps it: the wrapped tile feature, its own
// copy of the geometry (line merging and clipping rewrite it), the label text
// and the icon name.

#include "engine/tiledata/geometry_tile_data.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace navgl {

class SymbolFeature : public GeometryTileFeature {
public:
    explicit SymbolFeature(std::unique_ptr<GeometryTileFeature> feature_)
        : feature(std::move(feature_)), geometry(feature ? feature->getGeometries() : GeometryCollection{}) {}

    FeatureType getType() const override { return feature ? feature->getType() : FeatureType::Unknown; }
    std::optional<Value> getValue(const std::string& key) const override {
        return feature ? feature->getValue(key) : std::nullopt;
    }
    PropertyMap getProperties() const override { return feature ? feature->getProperties() : PropertyMap{}; }
    std::optional<FeatureIdentifier> getID() const override {
        return feature ? feature->getID() : std::nullopt;
    }
    GeometryCollection getGeometries() const override { return geometry; }

    std::unique_ptr<GeometryTileFeature> feature;
    GeometryCollection geometry;
    std::optional<std::u16string> text;
    std::optional<std::string> icon;
    std::size_t index = 0;
};

} // namespace navgl
