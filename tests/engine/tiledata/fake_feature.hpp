/*
 * Keeps layers, features and geometry in plain public containers behind the tile data interfaces,
 * so a test fills the fields and the code under test reads them through virtual calls. Layers and
 * features are handed out as owned copies, so a result can outlive its source and later edits to
 * the source do not reach it. Absent properties and unknown layers come back as empty results.
 */
#pragma once

// Tile data built in memory for tests of code that reads features.

#include "engine/tiledata/geometry_tile_data.hpp"

#include <map>
#include <stdexcept>

namespace tiletest {

struct FakeFeature : navgl::GeometryTileFeature {
    navgl::FeatureType type = navgl::FeatureType::Point;
    navgl::PropertyMap properties;
    std::optional<navgl::FeatureIdentifier> id;
    navgl::GeometryCollection geometries;
    // Mutable so that the const getValue can count. A copy from getFeature starts at its source's
    // count and then counts on its own.
    mutable int lookups = 0;

    navgl::FeatureType getType() const override { return type; }
    std::optional<navgl::Value> getValue(const std::string& key) const override {
        ++lookups;
        auto it = properties.find(key);
        if (it == properties.end()) return std::nullopt;
        return it->second;
    }
    navgl::PropertyMap getProperties() const override { return properties; }
    std::optional<navgl::FeatureIdentifier> getID() const override { return id; }
    navgl::GeometryCollection getGeometries() const override { return geometries; }
};

struct FakeLayer : navgl::GeometryTileLayer {
    std::string name;
    std::vector<FakeFeature> features;
    size_t featureCount() const override { return features.size(); }
    std::unique_ptr<navgl::GeometryTileFeature> getFeature(size_t i) const override {
        // at() throws std::out_of_range for an index past the end; there is no null result.
        return std::make_unique<FakeFeature>(features.at(i));
    }
    std::string getName() const override { return name; }
};

struct FakeData : navgl::GeometryTileData {
    std::map<std::string, FakeLayer> layers;
    std::unique_ptr<navgl::GeometryTileData> clone() const override { return std::make_unique<FakeData>(*this); }
    std::unique_ptr<navgl::GeometryTileLayer> getLayer(const std::string& name) const override {
        auto it = layers.find(name);
        if (it == layers.end()) return nullptr;
        return std::make_unique<FakeLayer>(it->second);
    }
    std::shared_ptr<const std::vector<std::string>> layerNameList() const override { return nullptr; }
};

} // namespace tiletest
