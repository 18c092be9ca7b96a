/*
 * Passes each feature's values, and later the upload, to the binders of every layer in a bucket.
 */
#include "engine/renderer/layer_binders.hpp"

#include "engine/tiledata/geometry_tile_data.hpp"

namespace navgl {

namespace {

// The binders read feature values through this view of the tile feature.
class TileFeatureValues final : public PaintFeature {
public:
    explicit TileFeatureValues(const GeometryTileFeature& feature_) : feature(feature_) {}
    std::optional<Value> getValue(const std::string& key) const override { return feature.getValue(key); }

private:
    // Held by reference, so the view must not outlive the feature; appendFeatureValues keeps it
    // only for its own call.
    const GeometryTileFeature& feature;
};

} // namespace

void appendFeatureValues(LayerBinders& binders, const GeometryTileFeature& feature, std::size_t vertexCount) {
    const TileFeatureValues values(feature);
    for (auto& entry : binders) entry.second.appendFeatureValues(values, vertexCount);
}

void uploadBinders(LayerBinders& binders, gl::Context& context) {
    for (auto& entry : binders) entry.second.upload(context);
}

} // namespace navgl
