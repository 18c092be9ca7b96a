// libFuzzer target over the vector tile reader and what reads through it.
//
// The input is one tile. Every layer is opened, every feature's type,
// identifier, properties and geometry read (polygons of version-1 layers
// are repaired), the feature converted to longitude and latitude, tested
// against a filter and put into a feature index. Malformed input may raise
// the reader's error and nothing else.

#include "engine/tiledata/feature_filter.hpp"
#include "engine/tiledata/feature_index.hpp"
#include "engine/tiledata/tile_geometry.hpp"
#include "engine/tiledata/vector_tile_data.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using namespace navgl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
    const VectorTileData tile(bytes);
    const style::Filter filter = style::AnyFilter{
        {style::EqualsFilter{"name", Value(std::string("x"))}, style::LessThanFilter{"depth", Value(10.0)},
         style::HasIdentifierFilter{}}};
    try {
        const auto names = tile.layerNameList();
        FeatureIndex index;
        for (const auto& name : *names) {
            std::unique_ptr<GeometryTileLayer> layer;
            try {
                layer = tile.getLayer(name);
            } catch (const vtile::Error&) {
                continue; // a bad layer does not stop the others
            }
            for (size_t i = 0; i < layer->featureCount(); ++i) {
                auto feature = layer->getFeature(i);
                (void)evaluate(filter, *feature);
                (void)feature->getValue("name");
                try {
                    const auto rings = feature->getGeometries();
                    if (feature->getType() == FeatureType::Polygon) {
                        for (auto polygon : classifyRings(rings)) limitHoles(polygon, 3);
                    }
                    index.insert(rings, i, name, "bucket");
                    (void)convertFeature(*feature, CanonicalTileID(1, 0, 1));
                } catch (const vtile::Error&) {
                }
            }
        }
    } catch (const vtile::Error&) {
    }
    return 0;
}
