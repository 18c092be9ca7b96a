#pragma once

// Layer-id prefixes that mark chart layers, compared at the start of the id,
// case-sensitive.

#include <string>

namespace navgl {
namespace style {

constexpr const char* compositeLayerMarker = "__comp__";
constexpr const char* instructionLayerMarker = "__carc__";
constexpr const char* interpHeatmapLayerMarker = "__ihmap__";

inline bool layerIdHasMarker(const std::string& id, const char* marker) {
    return id.compare(0, std::char_traits<char>::length(marker), marker) == 0;
}

} // namespace style
} // namespace navgl
