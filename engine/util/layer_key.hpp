#pragma once

// A small number for each layer id, so that a frame finds a layer's bucket,
// binders and vertex arrays by comparing numbers instead of strings. Equal
// ids have the same key for the life of the process; a key is never given
// to another id. 0 stands for no id.

#include "engine/base/export.hpp"

#include <cstdint>
#include <string>

namespace navgl {

using LayerKey = uint32_t;
constexpr LayerKey noLayerKey = 0;

// The key of a layer id, made on first use. Safe from any thread.
QOV_EXPORT LayerKey layerKeyOf(const std::string& id);
// The key of a layer id that has one, else noLayerKey; makes none.
QOV_EXPORT LayerKey knownLayerKey(const std::string& id);

} // namespace navgl
