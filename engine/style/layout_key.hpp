#pragma once

// The layout key of a layer: one JSON text that is equal for layers whose
// tiles can be laid out together (same type, source, source layer, zoom
// range, visibility, filter and layout; paint and id do not count).

#include "engine/base/export.hpp"
#include "engine/style/json_writer.hpp"
#include "engine/style/layer_impl.hpp"

#include <string>
#include <unordered_map>
#include <vector>

namespace navgl {

// Appends the filter in its style-document form (null for the null filter).
QOV_EXPORT void writeFilterJson(style::JSONWriter& writer, const style::Filter& filter);

QOV_EXPORT std::string layerLayoutKey(const style::Layer::Impl& impl);

// Groups layers by their layout key, keeping their relative order in each
// group; `implOf(layer)` gives the layer's record. No order of groups.
template <class L, class ImplOf>
std::vector<std::vector<L*>> groupLayersByLayoutKey(const std::vector<L*>& layers, ImplOf implOf) {
    std::unordered_map<std::string, std::vector<L*>> map;
    for (L* layer : layers) map[layerLayoutKey(implOf(*layer))].push_back(layer);
    std::vector<std::vector<L*>> groups;
    groups.reserve(map.size());
    for (auto& entry : map) groups.push_back(std::move(entry.second));
    return groups;
}

} // namespace navgl
