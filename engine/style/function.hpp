#pragma once

// Zoom functions, feature-property functions and zoom-and-property functions
// of style properties, with their stop kinds. These are plain values: they
// are built by the style parser and evaluated by the renderer and the tile
// workers; here they are stored, copied and compared.

#include "engine/style/color.hpp"
#include "engine/style/position.hpp"
#include "engine/util/categorical_stops.hpp"
#include "engine/util/identity_stops.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace navgl {
namespace style {

// Value types whose functions may interpolate between stops (exponential
// stops). Every other value type takes interval stops only.
template <class T>
struct Interpolatable : std::false_type {};
template <>
struct Interpolatable<float> : std::true_type {};
template <>
struct Interpolatable<Color> : std::true_type {};
template <>
struct Interpolatable<Position> : std::true_type {};
template <>
struct Interpolatable<std::array<float, 2>> : std::true_type {};
template <>
struct Interpolatable<std::array<float, 4>> : std::true_type {};

// GCC 12 at -O2 reports the base of an exponential stop set as maybe
// uninitialised when a variant holding another alternative is moved; the
// base is always initialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

template <class T>
class ExponentialStops {
public:
    using Stops = std::map<float, T>;

    Stops stops;
    float base = 1.0f;

    ExponentialStops() = default;
    explicit ExponentialStops(Stops stops_, float base_ = 1.0f) : stops(std::move(stops_)), base(base_) {}

    friend bool operator==(const ExponentialStops& a, const ExponentialStops& b) {
        return a.base == b.base && a.stops == b.stops;
    }
    friend bool operator!=(const ExponentialStops& a, const ExponentialStops& b) { return !(a == b); }
};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

template <class T>
class IntervalStops {
public:
    using Stops = std::map<float, T>;

    Stops stops;

    IntervalStops() = default;
    explicit IntervalStops(Stops stops_) : stops(std::move(stops_)) {}

    friend bool operator==(const IntervalStops& a, const IntervalStops& b) { return a.stops == b.stops; }
    friend bool operator!=(const IntervalStops& a, const IntervalStops& b) { return !(a == b); }
};

// CategoricalValue, CategoricalStops and IdentityStops, with their
// evaluation of feature values, belong to the engine runtime.

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Zoom to inner stops of feature value to T.
template <class T>
class CompositeExponentialStops {
public:
    using Stops = std::map<float, std::map<float, T>>;

    Stops stops;
    float base = 1.0f;

    CompositeExponentialStops() = default;
    explicit CompositeExponentialStops(Stops stops_, float base_ = 1.0f)
        : stops(std::move(stops_)), base(base_) {}

    friend bool operator==(const CompositeExponentialStops& a, const CompositeExponentialStops& b) {
        return a.base == b.base && a.stops == b.stops;
    }
    friend bool operator!=(const CompositeExponentialStops& a, const CompositeExponentialStops& b) {
        return !(a == b);
    }
};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

template <class T>
class CompositeIntervalStops {
public:
    using Stops = std::map<float, std::map<float, T>>;

    Stops stops;

    CompositeIntervalStops() = default;
    explicit CompositeIntervalStops(Stops stops_) : stops(std::move(stops_)) {}

    friend bool operator==(const CompositeIntervalStops& a, const CompositeIntervalStops& b) {
        return a.stops == b.stops;
    }
    friend bool operator!=(const CompositeIntervalStops& a, const CompositeIntervalStops& b) {
        return !(a == b);
    }
};

template <class T>
class CompositeCategoricalStops {
public:
    using Stops = std::map<float, std::map<CategoricalValue, T>>;

    Stops stops;

    CompositeCategoricalStops() = default;
    explicit CompositeCategoricalStops(Stops stops_) : stops(std::move(stops_)) {}

    friend bool operator==(const CompositeCategoricalStops& a, const CompositeCategoricalStops& b) {
        return a.stops == b.stops;
    }
    friend bool operator!=(const CompositeCategoricalStops& a, const CompositeCategoricalStops& b) {
        return !(a == b);
    }
};

// A function of the zoom.
template <class T>
class CameraFunction {
public:
    using Stops = std::conditional_t<Interpolatable<T>::value,
                                     std::variant<ExponentialStops<T>, IntervalStops<T>>,
                                     std::variant<IntervalStops<T>>>;

    explicit CameraFunction(Stops stops_) : stops(std::move(stops_)) {}

    Stops stops;
    // Copied with the function; its meaning belongs to the parser and the
    // renderer. It takes no part in comparisons.
    bool useIntegerZoom = false;

    friend bool operator==(const CameraFunction& a, const CameraFunction& b) { return a.stops == b.stops; }
    friend bool operator!=(const CameraFunction& a, const CameraFunction& b) { return !(a == b); }
};

// A function of one feature property.
template <class T>
class SourceFunction {
public:
    using Stops = std::conditional_t<
        Interpolatable<T>::value,
        std::variant<ExponentialStops<T>, IntervalStops<T>, CategoricalStops<T>, IdentityStops<T>>,
        std::variant<IntervalStops<T>, CategoricalStops<T>, IdentityStops<T>>>;

    SourceFunction(std::string property_, Stops stops_, std::optional<T> defaultValue_ = std::nullopt)
        : property(std::move(property_)), stops(std::move(stops_)), defaultValue(std::move(defaultValue_)) {}

    std::string property;
    Stops stops;
    std::optional<T> defaultValue;
    bool useIntegerZoom = false;

    friend bool operator==(const SourceFunction& a, const SourceFunction& b) {
        return a.property == b.property && a.stops == b.stops && a.defaultValue == b.defaultValue;
    }
    friend bool operator!=(const SourceFunction& a, const SourceFunction& b) { return !(a == b); }
};

// A function of the zoom and one feature property.
template <class T>
class CompositeFunction {
public:
    using Stops = std::conditional_t<
        Interpolatable<T>::value,
        std::variant<CompositeExponentialStops<T>, CompositeIntervalStops<T>, CompositeCategoricalStops<T>>,
        std::variant<CompositeIntervalStops<T>, CompositeCategoricalStops<T>>>;

    CompositeFunction(std::string property_, Stops stops_, std::optional<T> defaultValue_ = std::nullopt)
        : property(std::move(property_)), stops(std::move(stops_)), defaultValue(std::move(defaultValue_)) {}

    std::string property;
    Stops stops;
    std::optional<T> defaultValue;
    bool useIntegerZoom = false;

    friend bool operator==(const CompositeFunction& a, const CompositeFunction& b) {
        return a.property == b.property && a.stops == b.stops && a.defaultValue == b.defaultValue;
    }
    friend bool operator!=(const CompositeFunction& a, const CompositeFunction& b) { return !(a == b); }
};

} // namespace style
} // namespace navgl
