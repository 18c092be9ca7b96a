#pragma once

// Fill-extrusion layer descriptions and buckets for renderer tests.

#include "renderer_support.hpp"

#include "engine/renderer/fill_extrusion_bucket.hpp"
#include "engine/renderer/render_fill_extrusion_layer.hpp"
#include "engine/style/layers/fill_extrusion_layer_impl.hpp"

#include <memory>
#include <string>
#include <vector>

namespace rendertest {

// A fill-extrusion layer description with its paint values set by `edit`.
template <class Edit>
Immutable<style::FillExtrusionLayer::Impl> extrusion(const std::string& id, Edit edit) {
    auto impl = makeMutable<style::FillExtrusionLayer::Impl>(id, "chart");
    edit(impl->paint);
    return Immutable<style::FillExtrusionLayer::Impl>(std::move(impl));
}

// A feature whose properties are given (numbers only).
struct ValuesFeature : GeometryTileFeature {
    std::map<std::string, double> values;
    FeatureType getType() const override { return FeatureType::Polygon; }
    std::optional<Value> getValue(const std::string& key) const override {
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return Value(it->second);
    }
    PropertyMap getProperties() const override { return {}; }
    std::optional<FeatureIdentifier> getID() const override { return std::nullopt; }
    GeometryCollection getGeometries() const override { return {}; }
};

// A bucket of polygons (each a list of rings, one feature each) for a layer,
// with the layer's binders.
inline std::unique_ptr<FillExtrusionBucket> extrusionBucket(const Immutable<style::FillExtrusionLayer::Impl>& impl,
                                                            float zoom,
                                                            const std::vector<GeometryCollection>& polygons,
                                                            const ValuesFeature& feature = ValuesFeature()) {
    RenderFillExtrusionLayer layer(impl);
    PropertyEvaluationParameters parameters;
    parameters.z = zoom;
    layer.evaluate(parameters);
    auto bucket = layer.createBucket(zoom);
    for (const auto& p : polygons) bucket->addFeature(feature, p);
    return bucket;
}

} // namespace rendertest
