#pragma once

// Evaluation of paint values at the frame's zoom: constants as they are,
// zoom functions at the zoom (rounded down when the function asks for
// integer zooms), feature functions kept for the binders; an unset value
// gives the property's default.

#include "engine/gl/paint_property_binder.hpp"
#include "engine/style/property_value.hpp"
#include "engine/util/interpolate.hpp"

#include <array>
#include <cmath>
#include <iterator>

namespace navgl {
namespace paintvalues {

inline float blend(float a, float b, float t) { return a + (b - a) * t; }
inline Color blend(const Color& a, const Color& b, float t) {
    return {blend(a.r, b.r, t), blend(a.g, b.g, t), blend(a.b, b.b, t), blend(a.a, b.a, t)};
}
inline std::array<float, 2> blend(const std::array<float, 2>& a, const std::array<float, 2>& b, float t) {
    return {{blend(a[0], b[0], t), blend(a[1], b[1], t)}};
}

template <class T>
T evaluateStops(const style::IntervalStops<T>& s, float zoom, const T& fallback) {
    if (s.stops.empty()) return fallback;
    auto it = s.stops.upper_bound(zoom);
    if (it == s.stops.begin()) return it->second;
    return std::prev(it)->second;
}

template <class T>
T evaluateStops(const style::ExponentialStops<T>& s, float zoom, const T& fallback) {
    if (s.stops.empty()) return fallback;
    auto upper = s.stops.upper_bound(zoom);
    if (upper == s.stops.begin()) return upper->second;
    if (upper == s.stops.end()) return std::prev(upper)->second;
    auto lower = std::prev(upper);
    const float t = util::interpolationFactor(s.base, {lower->first, upper->first}, zoom);
    return blend(lower->second, upper->second, t);
}

template <class T>
T evaluateCamera(const style::CameraFunction<T>& f, float zoom, const T& fallback) {
    const float z = f.useIntegerZoom ? std::floor(zoom) : zoom;
    return std::visit([&](const auto& stops) { return evaluateStops(stops, z, fallback); }, f.stops);
}

template <class T>
T evaluate(const style::PropertyValue<T>& v, float zoom, const T& fallback) {
    if (v.isConstant()) return v.asConstant();
    if (v.isCameraFunction()) return evaluateCamera(v.asCameraFunction(), zoom, fallback);
    return fallback;
}

template <class T>
EvaluatedPaintValue<T> evaluate(const style::DataDrivenPropertyValue<T>& v, float zoom, const T& fallback) {
    if (v.isConstant()) return v.asConstant();
    if (v.isCameraFunction()) return evaluateCamera(v.asCameraFunction(), zoom, fallback);
    if (v.isSourceFunction()) return v.asSourceFunction();
    if (v.isCompositeFunction()) return v.asCompositeFunction();
    return fallback;
}

// The constant of an evaluated value, or `otherwise` for a feature function.
template <class T>
T constantOr(const EvaluatedPaintValue<T>& v, const T& otherwise) {
    if (const T* c = std::get_if<T>(&v)) return *c;
    return otherwise;
}

// A number for one feature at a zoom: the constant, the source function of
// the feature's property, or the composite function at the zoom; a feature
// without the property takes the function's default, else `fallback`.
inline float forFeature(const EvaluatedPaintValue<float>& v, const PaintFeature& feature, float zoom,
                        float fallback) {
    if (const float* c = std::get_if<float>(&v)) return *c;
    if (const auto* f = std::get_if<style::SourceFunction<float>>(&v)) {
        return evaluateSourceFunction(*f, feature, fallback);
    }
    const auto& f = std::get<style::CompositeFunction<float>>(v);
    return evaluateCompositeFunction(f, coveringRange(f, zoom), feature, fallback);
}

} // namespace paintvalues
} // namespace navgl
