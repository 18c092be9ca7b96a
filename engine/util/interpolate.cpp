/*
 * Turns zoom levels and feature values into what style stops need: an interpolation factor, a
 * categorical key, or a number or number pair. The value conversions try the types a value may
 * hold in turn and return nothing when none fits.
 */
#include "engine/util/categorical_stops.hpp"
#include "engine/util/identity_stops.hpp"
#include "engine/util/interpolate.hpp"

#include <cmath>

namespace navgl {
namespace util {

float interpolationFactor(float base, Range<float> range, float z) {
    const float zoomDiff = range.max - range.min;
    const float zoomProgress = z - range.min;
    // Guards both divisions below against a range of zero width.
    if (zoomDiff == 0) {
        return 0;
    }
    // Base 1 would make the formula below 0 / 0, so it is handled as linear. For range 0 to 2 and
    // z 1 this gives 0.5, while base 2 gives (2 - 1) / (4 - 1), a third.
    if (base == 1.0f) {
        return zoomProgress / zoomDiff;
    }
    return (std::pow(base, zoomProgress) - 1) / (std::pow(base, zoomDiff) - 1);
}

} // namespace util

namespace style {

std::optional<CategoricalValue> categoricalValue(const Value& value) {
    if (auto v = value.getIf<bool>()) {
        return CategoricalValue(*v);
    }
    if (auto v = value.getIf<uint64_t>()) {
        return CategoricalValue(static_cast<int64_t>(*v));
    }
    if (auto v = value.getIf<int64_t>()) {
        return CategoricalValue(*v);
    }
    if (auto v = value.getIf<double>()) {
        // Only doubles whose truncation fits in a signed 64-bit integer have a
        // key; NaN fails both comparisons.
        const double t = std::trunc(*v);
        // The upper bound is exclusive because 2^63 itself does not fit. A fraction is dropped
        // towards zero, so 3.7 and 3 share the key 3.
        if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) {
            return std::nullopt;
        }
        return CategoricalValue(static_cast<int64_t>(t));
    }
    if (auto v = value.getIf<std::string>()) {
        return CategoricalValue(*v);
    }
    return std::nullopt;
}

namespace identity_detail {

std::optional<float> toFloat(const Value& value) {
    if (auto v = value.getIf<double>()) {
        return float(*v);
    }
    if (auto v = value.getIf<int64_t>()) {
        return float(*v);
    }
    if (auto v = value.getIf<uint64_t>()) {
        return float(*v);
    }
    return std::nullopt;
}

std::optional<std::array<float, 2>> toFloatPair(const Value& value) {
    auto list = value.getIf<ValueList>();
    // With the size fixed at two, front and back below are the two elements.
    if (!list || list->size() != 2) {
        return std::nullopt;
    }
    auto first = toFloat(list->front());
    auto second = toFloat(list->back());
    if (!first || !second) {
        return std::nullopt;
    }
    return std::array<float, 2>{ { *first, *second } };
}

} // namespace identity_detail
} // namespace style
} // namespace navgl
