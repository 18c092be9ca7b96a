/*
 * Dispatches a style value by its kind and searches its stops for the result. atZoom and
 * forFeature are the entry points; they hand functions to evaluateCamera, evaluateSource or
 * evaluateComposite, which unpack the stop variant and share atStops for the search and blend for
 * the mixing. An empty optional passes upwards when nothing matches: a function's own default is
 * tried first for feature functions, then the caller's fallback. The functions keep no state
 * between calls.
 */
#pragma once

// Evaluation of symbol layer values: at a zoom (constants and zoom
// functions) and for a feature (property and zoom-and-property functions).
// A value that yields nothing gives the caller's default.

#include "engine/base/value.hpp"
#include "engine/style/property_value.hpp"
#include "engine/style/color.hpp"
#include "engine/util/categorical_stops.hpp"
#include "engine/util/interpolate.hpp"

#include <array>
#include <map>

#include <cmath>
#include <iterator>
#include <optional>
#include <type_traits>

namespace navgl {
namespace symbolvalues {

// The branches are chosen at compile time, since the arithmetic of one type need not compile for
// another. Colors are mixed channel by channel through the float case.
template <class T>
T blend(const T& a, const T& b, float t) {
    if constexpr (std::is_same<T, float>::value) {
        return a + (b - a) * t;
    } else if constexpr (std::is_same<T, std::array<float, 2>>::value ||
                         std::is_same<T, std::array<float, 4>>::value) {
        T r = a;
        for (std::size_t i = 0; i < r.size(); ++i) r[i] = a[i] + (b[i] - a[i]) * t;
        return r;
    } else if constexpr (std::is_same<T, Color>::value) {
        return {blend(a.r, b.r, t), blend(a.g, b.g, t), blend(a.b, b.b, t), blend(a.a, b.a, t)};
    } else {
        // Types without a mix switch over as a whole: the lower value holds until t reaches 1.
        return t < 1 ? a : b;
    }
}

// Stops 0 → 10 and 10 → 30 at x = 5 give 20 for t = 0.5, or 10 without interpolation. An x equal
// to a stop's key selects that stop as the lower one. Outside the stops the nearest end value
// holds.
template <class T>
std::optional<T> atStops(const std::map<float, T>& stops, float x, bool interpolate, float base) {
    if (stops.empty()) return std::nullopt;
    auto upper = stops.upper_bound(x);
    if (upper == stops.begin()) return upper->second;
    auto lower = std::prev(upper);
    // The end test must come before upper->first is read, as past the last stop there is no upper
    // entry.
    if (!interpolate || upper == stops.end()) return lower->second;
    const float t = util::interpolationFactor(base, {lower->first, upper->first}, x);
    return blend(lower->second, upper->second, t);
}

template <class T>
std::optional<T> evaluateCamera(const style::CameraFunction<T>& f, float zoom) {
    // With integer zoom, 7.9 is evaluated as 7, so the value changes only at whole zoom levels.
    const float z = f.useIntegerZoom ? std::floor(zoom) : zoom;
    return std::visit(
        [&](const auto& s) -> std::optional<T> {
            using S = std::decay_t<decltype(s)>;
            // Only the exponential branch may read s.base; interval stops pass a base of 1 that
            // atStops does not use.
            if constexpr (std::is_same<S, style::ExponentialStops<T>>::value) return atStops(s.stops, z, true, s.base);
            else return atStops(s.stops, z, false, 1);
        },
        f.stops);
}

// Strings, booleans and other non-numeric values give nothing rather than being converted. Large
// integers lose precision as float: 16777217 becomes 16777216.
inline std::optional<float> number(const Value& v) {
    if (auto d = v.getIf<double>()) return float(*d);
    if (auto i = v.getIf<int64_t>()) return float(*i);
    if (auto u = v.getIf<uint64_t>()) return float(*u);
    return std::nullopt;
}

template <class T, class Feature>
std::optional<T> evaluateSource(const style::SourceFunction<T>& f, const Feature& feature) {
    const std::optional<Value> v = feature.getValue(f.property);
    std::optional<T> r;
    // A feature without the property skips the stops and goes straight to the function's default.
    if (v) {
        r = std::visit(
            [&](const auto& s) -> std::optional<T> {
                using S = std::decay_t<decltype(s)>;
                if constexpr (std::is_same<S, style::ExponentialStops<T>>::value) {
                    auto x = number(*v);
                    return x ? atStops(s.stops, *x, true, s.base) : std::nullopt;
                } else if constexpr (std::is_same<S, style::IntervalStops<T>>::value) {
                    auto x = number(*v);
                    return x ? atStops(s.stops, *x, false, 1) : std::nullopt;
                } else {
                    // The remaining stop kind matches the raw value itself, so it needs no number.
                    return s.evaluate(*v);
                }
            },
            f.stops);
    }
    return r ? r : f.defaultValue;
}

// Zoom stops are not blended with each other here: with stops at 7 and 8, zoom 7.5 uses the inner
// stops of 7 alone. Interpolation happens only along the property value.
template <class T, class Feature>
std::optional<T> evaluateComposite(const style::CompositeFunction<T>& f, const Feature& feature, float zoom) {
    const std::optional<Value> v = feature.getValue(f.property);
    std::optional<T> r;
    if (v) {
        r = std::visit(
            [&](const auto& s) -> std::optional<T> {
                using S = std::decay_t<decltype(s)>;
                // The iterator below is dereferenced without an end test, which is valid only for
                // a non-empty map.
                if (s.stops.empty()) return std::nullopt;
                // The inner stops of the zoom stop at or below the zoom.
                auto it = s.stops.upper_bound(zoom);
                // A zoom before the first stop keeps the first one.
                if (it != s.stops.begin()) --it;
                const auto& inner = it->second;
                if constexpr (std::is_same<S, style::CompositeCategoricalStops<T>>::value) {
                    auto key = style::categoricalValue(*v);
                    if (!key) return std::nullopt;
                    // Categories need an exact match; an unlisted one falls through to the
                    // function's default.
                    auto found = inner.find(*key);
                    return found == inner.end() ? std::nullopt : std::optional<T>(found->second);
                } else {
                    auto x = number(*v);
                    if (!x) return std::nullopt;
                    if constexpr (std::is_same<S, style::CompositeExponentialStops<T>>::value) {
                        return atStops(inner, *x, true, s.base);
                    } else {
                        return atStops(inner, *x, false, 1);
                    }
                }
            },
            f.stops);
    }
    return r ? r : f.defaultValue;
}

// A plain value at the zoom.
template <class T>
T atZoom(const style::PropertyValue<T>& v, float zoom, const T& fallback) {
    if (v.isConstant()) return v.asConstant();
    if (v.isCameraFunction()) {
        // A camera function without stops yields nothing and ends at the fallback.
        if (auto r = evaluateCamera(v.asCameraFunction(), zoom)) return *r;
    }
    return fallback;
}

// A data-driven value for one feature at the zoom.
template <class T, class Feature>
T forFeature(const style::DataDrivenPropertyValue<T>& v, const Feature& feature, float zoom, const T& fallback) {
    std::optional<T> r;
    // Constants return before the feature is looked at.
    if (v.isConstant()) return v.asConstant();
    if (v.isCameraFunction()) r = evaluateCamera(v.asCameraFunction(), zoom);
    else if (v.isSourceFunction()) r = evaluateSource(v.asSourceFunction(), feature);
    else if (v.isCompositeFunction()) r = evaluateComposite(v.asCompositeFunction(), feature, zoom);
    return r ? *r : fallback;
}

} // namespace symbolvalues
} // namespace navgl
