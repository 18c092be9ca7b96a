#pragma once

// In-memory source layers and symbol layer descriptions for symbol layout
// tests, with a fixed-advance glyph set and its atlas positions.

#include "engine/symbols/symbol_layout.hpp"
#include "engine/symbols/tile_atlases.hpp"

#include "symbol_fixtures.hpp"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace navgl {
namespace testfix {

struct StubFeatureData {
    FeatureType type = FeatureType::Point;
    PropertyMap properties;
    GeometryCollection geometry;
    bool failGeometry = false; // reading the geometry throws, as a malformed feature does
};

class StubFeature final : public GeometryTileFeature {
public:
    explicit StubFeature(StubFeatureData d_) : d(std::move(d_)) {}
    FeatureType getType() const override { return d.type; }
    std::optional<Value> getValue(const std::string& key) const override {
        auto it = d.properties.find(key);
        return it == d.properties.end() ? std::nullopt : std::optional<Value>(it->second);
    }
    PropertyMap getProperties() const override { return d.properties; }
    std::optional<FeatureIdentifier> getID() const override { return std::nullopt; }
    GeometryCollection getGeometries() const override {
        if (d.failGeometry) throw std::runtime_error("geometry command out of bounds");
        return d.geometry;
    }
    StubFeatureData d;
};

class StubLayer final : public GeometryTileLayer {
public:
    explicit StubLayer(std::vector<StubFeatureData> features_) : features(std::move(features_)) {}
    std::size_t featureCount() const override { return features.size(); }
    std::unique_ptr<GeometryTileFeature> getFeature(std::size_t i) const override {
        return std::make_unique<StubFeature>(features.at(i));
    }
    std::string getName() const override { return "marks"; }
    std::vector<StubFeatureData> features;
};

inline StubFeatureData point(int16_t x, int16_t y, const std::string& name) {
    StubFeatureData d;
    d.geometry = {{{x, y}}};
    if (!name.empty()) d.properties["name"] = name;
    return d;
}

inline StubFeatureData lineFeature(GeometryCoordinates line, const std::string& name) {
    StubFeatureData d;
    d.type = FeatureType::LineString;
    d.geometry = {std::move(line)};
    d.properties["name"] = name;
    return d;
}

inline const FontStack& testFont() {
    static const FontStack font{"Test Sans"};
    return font;
}

// A symbol layer labelling "{name}" in the test font; `edit` changes its
// layout.
inline Immutable<style::SymbolLayer::Impl> symbolLayer(
    const std::string& id, const std::function<void(style::SymbolLayoutProperties&)>& edit = {}) {
    auto impl = makeMutable<style::SymbolLayer::Impl>(id, "chart");
    impl->sourceLayer = "marks";
    impl->layout.TextField = std::string("{name}");
    impl->layout.TextFont = testFont();
    if (edit) edit(impl->layout);
    return Immutable<style::SymbolLayer::Impl>(std::move(impl));
}

struct TestGlyphs {
    GlyphMap map;
    GlyphPositions positions;
    TestGlyphs() {
        Glyphs glyphs = fixedGlyphs(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789");
        GlyphPositionMap& p = positions[testFont()];
        uint16_t x = 0;
        for (const auto& g : glyphs) {
            if (!g.second) continue;
            GlyphPosition pos;
            pos.rect = {{x, 0, 16, 20}};
            pos.metrics = (*g.second)->metrics;
            p[g.first] = pos;
            x = uint16_t(x + 16);
        }
        map[testFont()] = std::move(glyphs);
    }
};

// A layout of one layer over the features at tile z/0/0 (overscaled to oz).
struct LayoutRun {
    LayoutRun(Immutable<style::SymbolLayer::Impl> layer, std::vector<StubFeatureData> features,
              uint8_t z = 14, bool still = false)
        : layout(SymbolLayoutParameters{OverscaledTileID(z, 0, 0), still, 1.0f},
                 {SymbolLayerMember{std::move(layer), {}, {}}},
                 std::make_unique<StubLayer>(std::move(features)), imageDependencies, glyphDependencies) {}

    void prepare(const ImageMap& images = {}, const ImagePositions& imagePositions = {}) {
        layout.prepare(glyphs.map, glyphs.positions, images, imagePositions);
    }

    ImageDependencies imageDependencies;
    GlyphDependencies glyphDependencies;
    TestGlyphs glyphs;
    SymbolLayout layout;
};

inline PlacementConfig placementConfig(float angle = 0) {
    PlacementConfig c;
    c.angle = angle;
    c.cameraToCenterDistance = c.cameraToTileDistance = 100;
    return c;
}

// Prepares the layout with the glyphs and images given, each packed into an
// atlas, and places it against a fresh collision tile for a camera at
// `cameraToCenter` (unpitched): the bucket carries the atlases (the glyph
// atlas only when there are glyphs).
inline std::unique_ptr<SymbolBucket> placeWithAtlases(SymbolLayout& layout, const GlyphMap& glyphs,
                                                      const ImageMap& images, double cameraToCenter) {
    GlyphAtlas glyphAtlas = makeGlyphAtlas(glyphs);
    ImageAtlas iconAtlas = makeImageAtlas(images);
    layout.prepare(glyphs, glyphAtlas.positions, images, iconAtlas.positions);
    PlacementConfig config;
    config.cameraToCenterDistance = config.cameraToTileDistance = float(cameraToCenter);
    CollisionTile collision(config);
    std::unique_ptr<SymbolBucket> bucket = layout.place(collision);
    if (!glyphs.empty()) bucket->glyphAtlasImage = std::make_shared<const AlphaImage>(std::move(glyphAtlas.image));
    bucket->iconAtlasImage = std::make_shared<const PremultipliedImage>(std::move(iconAtlas.image));
    return bucket;
}

} // namespace testfix
} // namespace navgl
