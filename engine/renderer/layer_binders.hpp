#pragma once

// The paint property binders of the layers that share one bucket, by layer
// id, and what every bucket does with them: find a layer's, append a
// feature's values to all of them, upload them.

#include "engine/base/export.hpp"
#include "engine/gl/paint_property_binder.hpp"

#include <cstddef>
#include <map>
#include <string>

namespace navgl {

namespace gl {
class Context;
}
class GeometryTileFeature;

using LayerBinders = std::map<std::string, PaintPropertyBinders>;

// The binders of a layer id, or null.
inline PaintPropertyBinders* findBinders(LayerBinders& binders, const std::string& layerID) {
    if (binders.size() == 1) { // most buckets serve one layer
        auto& only = *binders.begin();
        return only.first == layerID ? &only.second : nullptr;
    }
    auto it = binders.find(layerID);
    return it == binders.end() ? nullptr : &it->second;
}
inline const PaintPropertyBinders* findBinders(const LayerBinders& binders, const std::string& layerID) {
    auto it = binders.find(layerID);
    return it == binders.end() ? nullptr : &it->second;
}

// Gives every layer's binders the feature's values for the vertices added
// since the last feature, up to `vertexCount`.
QOV_EXPORT void appendFeatureValues(LayerBinders& binders, const GeometryTileFeature& feature,
                                    std::size_t vertexCount);

QOV_EXPORT void uploadBinders(LayerBinders& binders, gl::Context& context);

} // namespace navgl
