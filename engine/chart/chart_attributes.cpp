/*
 * Turns feature attributes and layer templates into the text and numbers the chart builders work
 * with.
 */
#include "engine/chart/chart_attributes.hpp"

#include "engine/globals/leading_number.hpp"
#include "engine/tiledata/geometry_tile_data.hpp"

#include <cmath>

namespace navgl {

AttributeLookup attributeLookup(const GeometryTileFeature& feature) {
    // Captures the feature by reference, so the lookup must not outlive it; expandFor uses it up
    // within one call.
    return [&feature](const std::string& key) { return feature.getValue(key); };
}

std::string expandFor(const std::string& templateText, const GeometryTileFeature& feature) {
    if (templateText.empty()) return {};
    return expandAttributeReferences(templateText, attributeLookup(feature));
}

std::optional<int32_t> leadingInt32(const std::string& text) {
    const auto n = globals_detail::readLeadingInteger(text, 10);
    if (!n) return std::nullopt;
    return globals_detail::toInt32(*n);
}

std::optional<float> leadingFloat(const std::string& text) {
    return globals_detail::readLeadingFloat(text);
}

std::string evaluateText(const style::PropertyValue<std::string>& value, float zoom, const std::string& fallback) {
    if (value.isConstant()) return value.asConstant();
    if (!value.isCameraFunction()) return fallback;
    const auto& function = value.asCameraFunction();
    const float z = function.useIntegerZoom ? std::floor(zoom) : zoom;
    return std::visit(
        [&](const auto& stops) -> std::string {
            if (stops.stops.empty()) return fallback;
            // upper_bound finds the first stop above z, so the stop before it applies. With stops
            // at 10 and 14, zoom 14 takes the stop at 14, zoom 12 the one at 10, and zoom 8, below
            // both, still takes the first.
            auto it = stops.stops.upper_bound(z);
            if (it == stops.stops.begin()) return it->second;
            return std::prev(it)->second;
        },
        function.stops);
}

} // namespace navgl
