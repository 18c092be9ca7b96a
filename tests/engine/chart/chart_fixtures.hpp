/*
 * Stands in for decoded tile data: a test lists features in memory, and the builders read them
 * through the usual layer and feature interfaces. ScriptedData holds layers by name, ScriptedLayer
 * holds features, and ScriptedFeature answers queries about one of them. Objects handed out own
 * copies, so they stay valid when the source changes or goes away.
 */
#pragma once

// Scripted tile layers and features for the chart builders' tests.

#include "engine/tiledata/geometry_tile_data.hpp"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace charttest {

using namespace navgl;

struct Feature {
    FeatureType type = FeatureType::Polygon;
    std::map<std::string, Value> properties;
    GeometryCollection geometry;
};

class ScriptedFeature : public GeometryTileFeature {
public:
    explicit ScriptedFeature(charttest::Feature f) : f_(std::move(f)) {}
    FeatureType getType() const override { return f_.type; }
    std::optional<Value> getValue(const std::string& key) const override {
        auto it = f_.properties.find(key);
        // A missing key gives no value at all, which differs from a key that holds an empty
        // string.
        if (it == f_.properties.end()) return std::nullopt;
        return it->second;
    }
    PropertyMap getProperties() const override {
        PropertyMap m;
        for (const auto& p : f_.properties) m.emplace(p.first, p.second);
        return m;
    }
    std::optional<FeatureIdentifier> getID() const override { return std::nullopt; }
    GeometryCollection getGeometries() const override { return f_.geometry; }

private:
    charttest::Feature f_;
};

class ScriptedLayer : public GeometryTileLayer {
public:
    explicit ScriptedLayer(std::string name = "layer") : name_(std::move(name)) {}
    // Returns the layer itself so that calls can be chained.
    ScriptedLayer& add(charttest::Feature f) {
        features.push_back(std::move(f));
        return *this;
    }
    std::size_t featureCount() const override { return features.size(); }
    std::unique_ptr<GeometryTileFeature> getFeature(std::size_t i) const override {
        // An index past the end throws std::out_of_range from at() instead of reading beyond the
        // vector.
        return std::make_unique<ScriptedFeature>(features.at(i));
    }
    std::string getName() const override { return name_; }
    std::vector<charttest::Feature> features;

private:
    std::string name_;
};

class ScriptedData : public GeometryTileData {
public:
    std::unique_ptr<GeometryTileData> clone() const override { return std::make_unique<ScriptedData>(*this); }
    std::unique_ptr<GeometryTileLayer> getLayer(const std::string& name) const override {
        auto it = layers.find(name);
        // An unknown name gives a null pointer, not an empty layer.
        if (it == layers.end()) return nullptr;
        // The map key wins over the name the stored layer was built with: a default-built layer
        // under "depare" reports "depare", not "layer".
        auto layer = std::make_unique<ScriptedLayer>(name); // named by its key
        layer->features = it->second.features;
        return layer;
    }
    std::shared_ptr<const std::vector<std::string>> layerNameList() const override {
        auto names = std::make_shared<std::vector<std::string>>();
        // Names come out in the map's sorted order, not in the order of insertion.
        for (const auto& l : layers) names->push_back(l.first);
        return names;
    }
    std::map<std::string, ScriptedLayer> layers;
};

// A square ring (closed) of tile units.
inline GeometryCoordinates ring(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    // Five points for four corners: the last repeats the first.
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

// Without a geometry the area is a square of 100 x 100 units at the tile's origin, for tests where
// just the attributes matter.
inline charttest::Feature area(std::map<std::string, Value> props, GeometryCollection g = {ring(0, 0, 100, 100)}) {
    return charttest::Feature{FeatureType::Polygon, std::move(props), std::move(g)};
}

} // namespace charttest
