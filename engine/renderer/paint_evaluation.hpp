#pragma once

// Evaluation of paint values at the frame's zoom: constants as they are,
// zoom functions at the zoom (rounded down when the function asks for
// integer zooms), feature functions kept for the binders; an unset value
// gives the property's default. And the rule by which a value in transition
// blends from its earlier one.

#include "engine/gl/paint_property_binder.hpp"
#include "engine/style/property_value.hpp"
#include "engine/style/transitioning.hpp"
#include "engine/util/chrono.hpp"
#include "engine/util/interpolate.hpp"

#include <array>
#include <cmath>
#include <iterator>
#include <utility>

namespace navgl {
namespace paintvalues {

inline float blend(float a, float b, float t) { return a + (b - a) * t; }
inline Color blend(const Color& a, const Color& b, float t) {
    return {blend(a.r, b.r, t), blend(a.g, b.g, t), blend(a.b, b.b, t), blend(a.a, b.a, t)};
}
inline std::array<float, 2> blend(const std::array<float, 2>& a, const std::array<float, 2>& b, float t) {
    return {{blend(a[0], b[0], t), blend(a[1], b[1], t)}};
}

// The default blend of exponential stops; callers whose values blend
// otherwise (or not at all) pass their own.
struct Blend {
    template <class T>
    T operator()(const T& a, const T& b, float t) const {
        return blend(a, b, t);
    }
};

template <class T, class B = Blend>
T evaluateStops(const style::IntervalStops<T>& s, float zoom, const T& fallback, const B& = B{}) {
    if (s.stops.empty()) return fallback;
    auto it = s.stops.upper_bound(zoom);
    if (it == s.stops.begin()) return it->second;
    return std::prev(it)->second;
}

template <class T, class B = Blend>
T evaluateStops(const style::ExponentialStops<T>& s, float zoom, const T& fallback, const B& mix = B{}) {
    if (s.stops.empty()) return fallback;
    auto upper = s.stops.upper_bound(zoom);
    if (upper == s.stops.begin()) return upper->second;
    if (upper == s.stops.end()) return std::prev(upper)->second;
    auto lower = std::prev(upper);
    const float t = util::interpolationFactor(s.base, {lower->first, upper->first}, zoom);
    return mix(lower->second, upper->second, t);
}

template <class T, class B = Blend>
T evaluateCamera(const style::CameraFunction<T>& f, float zoom, const T& fallback, const B& mix = B{}) {
    const float z = f.useIntegerZoom ? std::floor(zoom) : zoom;
    return std::visit([&](const auto& stops) { return evaluateStops(stops, z, fallback, mix); }, f.stops);
}

template <class T, class B = Blend>
T evaluate(const style::PropertyValue<T>& v, float zoom, const T& fallback, const B& mix = B{}) {
    if (v.isConstant()) return v.asConstant();
    if (v.isCameraFunction()) return evaluateCamera(v.asCameraFunction(), zoom, fallback, mix);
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

// Whether a value is a feature function (only data-driven ones can be).
template <class T>
bool isFeatureFunction(const style::PropertyValue<T>&) {
    return false;
}
template <class T>
bool isFeatureFunction(const style::DataDrivenPropertyValue<T>& v) {
    return v.isDataDriven();
}

// A value on its way from earlier ones: its own evaluation once there is no
// prior, once the transition has ended, or for a feature function (the
// priors are dropped then); the prior's before the transition begins; else
// `mix(earlier, final, easedProgress)`.
template <class V, class Evaluate, class Mix>
auto evaluateTransitioning(style::Transitioning<V>& v, TimePoint now, const Evaluate& evaluate, const Mix& mix)
    -> decltype(evaluate(v.value)) {
    auto final = evaluate(v.value);
    if (!v.prior) return final;
    if (now >= v.end || isFeatureFunction(v.value)) {
        v.prior.reset();
        return final;
    }
    auto earlier = evaluateTransitioning(*v.prior, now, evaluate, mix);
    if (now < v.begin) return earlier;
    return mix(earlier, final, v.easedProgress(now));
}

// How values in transition mix: numbers, colours and pairs blend, constant
// paint values blend when both ends are constants, and everything else
// (enumerations, dash lists, pattern names, functions) keeps the earlier
// value until the transition ends.
struct TransitionMix {
    float operator()(float a, float b, float t) const { return blend(a, b, t); }
    Color operator()(const Color& a, const Color& b, float t) const { return blend(a, b, t); }
    std::array<float, 2> operator()(const std::array<float, 2>& a, const std::array<float, 2>& b, float t) const {
        return blend(a, b, t);
    }
    template <class T>
    EvaluatedPaintValue<T> operator()(const EvaluatedPaintValue<T>& a, const EvaluatedPaintValue<T>& b,
                                      float t) const {
        const T* from = std::get_if<T>(&a);
        const T* to = std::get_if<T>(&b);
        if (from && to) return blend(*from, *to, t);
        return a;
    }
    template <class T>
    T operator()(const T& a, const T&, float) const {
        return a;
    }
};

// The style's value of a property replacing the current one at `now`, with
// its own transition options, else the style's. A value that stays as it
// was, with nothing in transition, starts no transition.
template <class V>
style::Transitioning<V> transitioned(const style::Transitionable<V>& styleValue, style::Transitioning<V>&& current,
                                     const style::TransitionOptions& defaults, TimePoint now) {
    if (!current.hasPrior() && current.value == styleValue.value) return std::move(current);
    return style::Transitioning<V>(styleValue.value, std::move(current), styleValue.options, defaults, now);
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
