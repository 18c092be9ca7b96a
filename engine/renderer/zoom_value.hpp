#pragma once

// A paint value that depends on the zoom only (no feature functions): a
// constant, or the stops of a camera function at the zoom (rounded down when
// the function asks for integer zooms); an unset value gives the fallback.

#include "engine/style/function.hpp"
#include "engine/style/property_value.hpp"
#include "engine/util/interpolate.hpp"

#include <cmath>
#include <iterator>
#include <type_traits>

namespace navgl {
namespace zoomvalue {

inline float blend(float a, float b, float t) { return a + (b - a) * t; }
inline Color blend(const Color& a, const Color& b, float t) {
    return {blend(a.r, b.r, t), blend(a.g, b.g, t), blend(a.b, b.b, t), blend(a.a, b.a, t)};
}

template <class T>
T evaluate(const style::PropertyValue<T>& value, float zoom, const T& fallback) {
    if (value.isConstant()) return value.asConstant();
    if (!value.isCameraFunction()) return fallback;
    const auto& function = value.asCameraFunction();
    const float z = function.useIntegerZoom ? std::floor(zoom) : zoom;
    return std::visit(
        [&](const auto& s) -> T {
            if (s.stops.empty()) return fallback;
            auto upper = s.stops.upper_bound(z);
            if (upper == s.stops.begin()) return upper->second;
            auto lower = std::prev(upper);
            if constexpr (std::is_same_v<std::decay_t<decltype(s)>, style::ExponentialStops<T>>) {
                if (upper == s.stops.end()) return lower->second;
                const float t = util::interpolationFactor(s.base, {lower->first, upper->first}, z);
                return blend(lower->second, upper->second, t);
            } else {
                return lower->second;
            }
        },
        function.stops);
}

} // namespace zoomvalue
} // namespace navgl
