#pragma once

// Definitions of the function converters; included by the instantiation
// files only.

#include "engine/conversion/adapter.hpp"
#include "engine/conversion/function.hpp"
#include "engine/conversion/values_impl.hpp"

#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace navgl {
namespace style {
namespace conversion {

// Stop inputs are keys of ordered maps: a NaN would break their ordering
// (it compares equal to every key) and an infinite zoom or value has no
// place among the stops, so both are refused as domain values. Categories
// refuse them on their own.
template <class T>
bool isFiniteStopKey(const T&) {
    return true;
}
inline bool isFiniteStopKey(float input) { return std::isfinite(input); }
template <class S>
bool isFiniteStopKey(const CompositeStopKey<S>& key) {
    return std::isfinite(key.zoom) && isFiniteStopKey(key.value);
}

// Reads the "stops" member of a function object, handing each stop's input
// (read by Converter<In>) and output (Converter<Out>) to `insert`; the first
// faulty stop fails the whole list.
template <class In, class Out, class V, class Insert>
bool readStops(const V& value, Error& error, Insert&& insert) {
    const std::optional<V> stopsValue = objectMember(value, "stops");
    if (!stopsValue) {
        error.message = "function value must specify stops";
        return false;
    }
    if (!isArray(*stopsValue)) {
        error.message = "function stops must be an array";
        return false;
    }
    const std::size_t length = arrayLength(*stopsValue);
    if (length == 0) {
        error.message = "function must have at least one stop";
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        const V stop = arrayMember(*stopsValue, i);
        if (!isArray(stop)) {
            error.message = "function stop must be an array";
            return false;
        }
        if (arrayLength(stop) != 2) {
            error.message = "function stop must have two elements";
            return false;
        }
        std::optional<In> input = convert<In>(arrayMember(stop, 0), error);
        if (!input) {
            return false;
        }
        if (!isFiniteStopKey(*input)) {
            error.message = "stop domain value must be a number, string, or boolean";
            return false;
        }
        std::optional<Out> output = convert<Out>(arrayMember(stop, 1), error);
        if (!output) {
            return false;
        }
        insert(std::move(*input), std::move(*output));
    }
    return true;
}

// The stops as an ordered map from input to output; the first stop of an
// input wins.
template <class In, class Out, class V>
std::optional<std::map<In, Out>> convertStops(const V& value, Error& error) {
    std::map<In, Out> stops;
    if (!readStops<In, Out>(value, error, [&](In&& input, Out&& output) {
            stops.emplace(std::move(input), std::move(output));
        })) {
        return std::nullopt;
    }
    return stops;
}

// The text of the object's "type" member, or `fallback` when it has none
// that is a string.
template <class V>
std::string functionType(const V& value, const char* fallback) {
    if (const std::optional<V> type = objectMember(value, "type")) {
        if (std::optional<std::string> text = toString(*type)) {
            return std::move(*text);
        }
    }
    return fallback;
}

template <class T>
constexpr const char* defaultFunctionType() {
    return Interpolatable<T>::value ? "exponential" : "interval";
}

// The "default" member of a source or composite function: outer empty on
// failure, inner empty when there is no default.
template <class T, class V>
std::optional<std::optional<T>> convertDefaultValue(const V& value, Error& error) {
    const std::optional<V> defaultValue = objectMember(value, "default");
    if (!defaultValue) {
        return std::optional<T>();
    }
    std::optional<T> result = convert<T>(*defaultValue, error);
    if (!result) {
        error.message = "wrong type for \"default\": " + error.message;
        return std::nullopt;
    }
    return result;
}

// Checks "property" of a source or composite function; its text on success.
template <class V>
std::optional<std::string> convertFunctionProperty(const V& value, Error& error) {
    if (!isObject(value)) {
        error.message = "function must be an object";
        return std::nullopt;
    }
    const std::optional<V> property = objectMember(value, "property");
    if (!property) {
        error.message = "function must specify property";
        return std::nullopt;
    }
    std::optional<std::string> name = toString(*property);
    if (!name) {
        error.message = "function property must be a string";
    }
    return name;
}

// --- camera functions -------------------------------------------------------

template <class T>
template <class V>
std::optional<ExponentialStops<T>> Converter<ExponentialStops<T>>::operator()(const V& value,
                                                                              Error& error) const {
    std::optional<std::map<float, T>> stops = convertStops<float, T>(value, error);
    if (!stops) {
        return std::nullopt;
    }
    float base = 1.0f;
    if (const std::optional<V> baseValue = objectMember(value, "base")) {
        const std::optional<float> number = toNumber(*baseValue);
        if (!number) {
            error.message = "function base must be a number";
            return std::nullopt;
        }
        base = *number;
    }
    return ExponentialStops<T>(std::move(*stops), base);
}

template <class T>
template <class V>
std::optional<IntervalStops<T>> Converter<IntervalStops<T>>::operator()(const V& value, Error& error) const {
    std::optional<std::map<float, T>> stops = convertStops<float, T>(value, error);
    if (!stops) {
        return std::nullopt;
    }
    return IntervalStops<T>(std::move(*stops));
}

// Converts `value` as the stop kind `Kind` and wraps the result in the
// function's stop variant.
template <class Stops, class Kind, class V>
std::optional<Stops> convertStopsAs(const V& value, Error& error) {
    std::optional<Kind> stops = convert<Kind>(value, error);
    if (!stops) return std::nullopt;
    return Stops(std::move(*stops));
}

// Reads the stops of the kind the "type" member names into the function's
// stop variant `Stops`. Exponential stops are offered for interpolatable
// values only; a `void` kind is one the function does not have.
template <class T, class Stops, class Exponential, class Interval, class Categorical, class Identity, class V>
std::optional<Stops> convertFunctionStopsOfType(const V& value, Error& error) {
    const std::string typeText = functionType(value, defaultFunctionType<T>());
    const std::string_view type = typeText;
    if constexpr (Interpolatable<T>::value) {
        if (type == "exponential") {
            return convertStopsAs<Stops, Exponential>(value, error);
        }
    }
    if (type == "interval") {
        return convertStopsAs<Stops, Interval>(value, error);
    }
    if constexpr (!std::is_void<Categorical>::value) {
        if (type == "categorical") {
            return convertStopsAs<Stops, Categorical>(value, error);
        }
    }
    if constexpr (!std::is_void<Identity>::value) {
        if (type == "identity") {
            return Stops(Identity());
        }
    }
    error.message = "unsupported function type";
    return std::nullopt;
}

template <class T, class V>
std::optional<typename CameraFunction<T>::Stops> convertCameraFunctionStops(const V& value, Error& error) {
    return convertFunctionStopsOfType<T, typename CameraFunction<T>::Stops, ExponentialStops<T>, IntervalStops<T>,
                                      void, void>(value, error);
}

template <class T>
template <class V>
std::optional<CameraFunction<T>> Converter<CameraFunction<T>>::operator()(const V& value, Error& error) const {
    if (!isObject(value)) {
        error.message = "function must be an object";
        return std::nullopt;
    }
    std::optional<typename CameraFunction<T>::Stops> stops = convertCameraFunctionStops<T>(value, error);
    if (!stops) {
        return std::nullopt;
    }
    return CameraFunction<T>(std::move(*stops));
}

// --- source functions -------------------------------------------------------

template <class V>
std::optional<CategoricalValue> Converter<CategoricalValue>::operator()(const V& value, Error& error) const {
    if (const std::optional<bool> boolean = toBool(value)) {
        return CategoricalValue(*boolean);
    }
    if (const std::optional<float> number = toNumber(value)) {
        // Narrowed to single precision, then truncated toward zero. A number
        // that has no 64-bit integer (NaN, infinite, beyond the range) is not
        // a category.
        constexpr float limit = 9223372036854775808.0f;  // 2^63
        if (*number >= -limit && *number < limit) {
            return CategoricalValue(static_cast<int64_t>(*number));
        }
    } else if (std::optional<std::string> text = toString(value)) {
        return CategoricalValue(std::move(*text));
    }
    error.message = "stop domain value must be a number, string, or boolean";
    return std::nullopt;
}

template <class T>
template <class V>
std::optional<CategoricalStops<T>> Converter<CategoricalStops<T>>::operator()(const V& value,
                                                                              Error& error) const {
    std::optional<std::map<CategoricalValue, T>> stops = convertStops<CategoricalValue, T>(value, error);
    if (!stops) {
        return std::nullopt;
    }
    return CategoricalStops<T>(std::move(*stops));
}

template <class T, class V>
std::optional<typename SourceFunction<T>::Stops> convertSourceFunctionStops(const V& value, Error& error) {
    return convertFunctionStopsOfType<T, typename SourceFunction<T>::Stops, ExponentialStops<T>, IntervalStops<T>,
                                      CategoricalStops<T>, IdentityStops<T>>(value, error);
}

// A source or composite function: "property", the stops read by
// `convertFunctionStops`, then "default".
template <template <class> class F, class T, class V, class ConvertStops>
std::optional<F<T>> convertPropertyFunction(const V& value, Error& error, ConvertStops&& convertFunctionStops) {
    std::optional<std::string> property = convertFunctionProperty(value, error);
    if (!property) {
        return std::nullopt;
    }
    std::optional<typename F<T>::Stops> stops = convertFunctionStops(value, error);
    if (!stops) {
        return std::nullopt;
    }
    std::optional<std::optional<T>> defaultValue = convertDefaultValue<T>(value, error);
    if (!defaultValue) {
        return std::nullopt;
    }
    return F<T>(std::move(*property), std::move(*stops), std::move(*defaultValue));
}

template <class T>
template <class V>
std::optional<SourceFunction<T>> Converter<SourceFunction<T>>::operator()(const V& value, Error& error) const {
    return convertPropertyFunction<SourceFunction, T>(value, error, convertSourceFunctionStops<T, V>);
}

// --- composite functions ----------------------------------------------------

template <class S>
template <class V>
std::optional<CompositeStopKey<S>> Converter<CompositeStopKey<S>>::operator()(const V& value,
                                                                              Error& error) const {
    if (!isObject(value)) {
        error.message = "stop must be an object";
        return std::nullopt;
    }
    const std::optional<V> zoomValue = objectMember(value, "zoom");
    if (!zoomValue) {
        error.message = "stop must specify zoom";
        return std::nullopt;
    }
    const std::optional<V> featureValue = objectMember(value, "value");
    if (!featureValue) {
        error.message = "stop must specify value";
        return std::nullopt;
    }
    const std::optional<float> zoom = convert<float>(*zoomValue, error);
    if (!zoom) {
        return std::nullopt;
    }
    std::optional<S> key = convert<S>(*featureValue, error);
    if (!key) {
        return std::nullopt;
    }
    return CompositeStopKey<S>{*zoom, std::move(*key)};
}

// Reads composite stops grouped by zoom; the first stop of a zoom and value
// wins.
template <class S, class T, class V>
std::optional<std::map<float, std::map<S, T>>> convertCompositeStops(const V& value, Error& error) {
    std::map<float, std::map<S, T>> grouped;
    if (!readStops<CompositeStopKey<S>, T>(value, error, [&](CompositeStopKey<S>&& key, T&& output) {
            grouped[key.zoom].emplace(std::move(key.value), std::move(output));
        })) {
        return std::nullopt;
    }
    return grouped;
}

template <class T>
template <class V>
std::optional<CompositeExponentialStops<T>> Converter<CompositeExponentialStops<T>>::operator()(
    const V& value, Error& error) const {
    auto stops = convertCompositeStops<float, T>(value, error);
    if (!stops) {
        return std::nullopt;
    }
    // Unlike the other exponential stops, a base that is not a number is 1.
    float base = 1.0f;
    if (const std::optional<V> baseValue = objectMember(value, "base")) {
        if (const std::optional<float> number = toNumber(*baseValue)) {
            base = *number;
        }
    }
    return CompositeExponentialStops<T>(std::move(*stops), base);
}

template <class T>
template <class V>
std::optional<CompositeIntervalStops<T>> Converter<CompositeIntervalStops<T>>::operator()(const V& value,
                                                                                          Error& error) const {
    auto stops = convertCompositeStops<float, T>(value, error);
    if (!stops) {
        return std::nullopt;
    }
    return CompositeIntervalStops<T>(std::move(*stops));
}

template <class T>
template <class V>
std::optional<CompositeCategoricalStops<T>> Converter<CompositeCategoricalStops<T>>::operator()(
    const V& value, Error& error) const {
    auto stops = convertCompositeStops<CategoricalValue, T>(value, error);
    if (!stops) {
        return std::nullopt;
    }
    return CompositeCategoricalStops<T>(std::move(*stops));
}

template <class T, class V>
std::optional<typename CompositeFunction<T>::Stops> convertCompositeFunctionStops(const V& value,
                                                                                  Error& error) {
    return convertFunctionStopsOfType<T, typename CompositeFunction<T>::Stops, CompositeExponentialStops<T>,
                                      CompositeIntervalStops<T>, CompositeCategoricalStops<T>, void>(value, error);
}

template <class T>
template <class V>
std::optional<CompositeFunction<T>> Converter<CompositeFunction<T>>::operator()(const V& value,
                                                                                Error& error) const {
    return convertPropertyFunction<CompositeFunction, T>(value, error, convertCompositeFunctionStops<T, V>);
}

// --- property values --------------------------------------------------------

// False when a composite reading must fail on the first stop, whose input is
// then not an object: the source reading alone decides.
template <class V>
bool mayBeCompositeFunction(const V& value) {
    const std::optional<V> stops = objectMember(value, "stops");
    if (!stops || !isArray(*stops) || arrayLength(*stops) == 0) return true;
    const V first = arrayMember(*stops, 0);
    if (!isArray(first) || arrayLength(first) != 2) return true;
    return isObject(arrayMember(first, 0));
}

template <class T>
template <class V>
std::optional<PropertyValue<T>> Converter<PropertyValue<T>>::operator()(const V& value, Error& error) const {
    // Results are built in place: moving a finished value into the optional
    // trips a false uninitialised-read warning of GCC in sanitizer builds.
    using Result = std::optional<PropertyValue<T>>;
    if (isUndefined(value)) {
        return Result(std::in_place, Undefined());
    }
    if (isObject(value)) {
        std::optional<CameraFunction<T>> function = convert<CameraFunction<T>>(value, error);
        return function ? Result(std::in_place, std::move(*function)) : std::nullopt;
    }
    std::optional<T> constant = convert<T>(value, error);
    return constant ? Result(std::in_place, std::move(*constant)) : std::nullopt;
}

template <class T>
template <class V>
std::optional<DataDrivenPropertyValue<T>> Converter<DataDrivenPropertyValue<T>>::operator()(const V& value,
                                                                                            Error& error) const {
    using Result = std::optional<DataDrivenPropertyValue<T>>;
    if (isUndefined(value)) {
        return Result(std::in_place, Undefined());
    }
    if (!isObject(value)) {
        std::optional<T> constant = convert<T>(value, error);
        return constant ? Result(std::in_place, std::move(*constant)) : std::nullopt;
    }
    if (!objectMember(value, "property")) {
        std::optional<CameraFunction<T>> function = convert<CameraFunction<T>>(value, error);
        return function ? Result(std::in_place, std::move(*function)) : std::nullopt;
    }
    if (mayBeCompositeFunction(value)) {
        if (std::optional<CompositeFunction<T>> composite = convert<CompositeFunction<T>>(value, error)) {
            return Result(std::in_place, std::move(*composite));
        }
    }
    // The source reading starts afresh; its message replaces the composite one.
    std::optional<SourceFunction<T>> source = convert<SourceFunction<T>>(value, error);
    return source ? Result(std::in_place, std::move(*source)) : std::nullopt;
}

} // namespace conversion
} // namespace style
} // namespace navgl

// --- explicit instantiation -------------------------------------------------
// Used inside namespace navgl::style::conversion with `Kind` naming the value
// kind. Type lists take single-token names, hence the style model's aliases
// (Float2 and so on).

// Value types of camera functions (and of property values); the text list
// brings std::string.
#define NAVGL_CONVERSION_CAMERA_TYPES(X)                                                    \
    X(float)                                                                                \
    X(::navgl::Color)                                                                       \
    X(::navgl::style::Position)                                                             \
    X(::navgl::style::Float2)                                                               \
    X(::navgl::style::Float4)                                                               \
    X(bool)                                                                                 \
    X(::navgl::style::FloatList)                                                            \
    X(::navgl::style::StringList)                                                           \
    X(::navgl::style::LightAnchorType)                                                      \
    X(::navgl::style::TranslateAnchorType)                                                  \
    X(::navgl::style::CirclePitchScaleType)                                                 \
    X(::navgl::style::AlignmentType)                                                        \
    X(::navgl::style::LineCapType)                                                          \
    X(::navgl::style::SymbolPlacementType)                                                  \
    X(::navgl::style::IconTextFitType)                                                      \
    NAVGL_CONVERSION_DATA_DRIVEN_TEXT_TYPES(X)

// Value types of data-driven properties, split in two for two files.
#define NAVGL_CONVERSION_DATA_DRIVEN_NUMERIC_TYPES(X)                                       \
    X(float)                                                                                \
    X(::navgl::Color)                                                                       \
    X(::navgl::style::Float2)

#define NAVGL_CONVERSION_DATA_DRIVEN_TEXT_TYPES(X)                                          \
    X(std::string)                                                                          \
    X(::navgl::style::LineJoinType)                                                         \
    X(::navgl::style::SymbolAnchorType)                                                     \
    X(::navgl::style::TextJustifyType)                                                      \
    X(::navgl::style::TextTransformType)

#define NAVGL_CONVERSION_INSTANTIATE_WRAPPED(TEMPLATE, T) \
    template std::optional<TEMPLATE<T>> Converter<TEMPLATE<T>>::operator()(const Kind&, Error&) const;

#define NAVGL_CONVERSION_INSTANTIATE_CAMERA(T)                                              \
    NAVGL_CONVERSION_INSTANTIATE_WRAPPED(ExponentialStops, T)                               \
    NAVGL_CONVERSION_INSTANTIATE_WRAPPED(IntervalStops, T)                                  \
    NAVGL_CONVERSION_INSTANTIATE_WRAPPED(CameraFunction, T)                                 \
    NAVGL_CONVERSION_INSTANTIATE_WRAPPED(PropertyValue, T)

#define NAVGL_CONVERSION_INSTANTIATE_DATA_DRIVEN(T)                                         \
    NAVGL_CONVERSION_INSTANTIATE_WRAPPED(CategoricalStops, T)                               \
    NAVGL_CONVERSION_INSTANTIATE_WRAPPED(SourceFunction, T)                                 \
    NAVGL_CONVERSION_INSTANTIATE_WRAPPED(CompositeExponentialStops, T)                      \
    NAVGL_CONVERSION_INSTANTIATE_WRAPPED(CompositeIntervalStops, T)                         \
    NAVGL_CONVERSION_INSTANTIATE_WRAPPED(CompositeCategoricalStops, T)                      \
    NAVGL_CONVERSION_INSTANTIATE_WRAPPED(CompositeFunction, T)                              \
    NAVGL_CONVERSION_INSTANTIATE_WRAPPED(DataDrivenPropertyValue, T)

// Shared by every data-driven type; instantiate once per value kind.
#define NAVGL_CONVERSION_INSTANTIATE_FUNCTION_KEYS()                                        \
    template std::optional<CategoricalValue> Converter<CategoricalValue>::operator()(const Kind&, Error&) \
        const;                                                                              \
    NAVGL_CONVERSION_INSTANTIATE_WRAPPED(CompositeStopKey, float)                           \
    NAVGL_CONVERSION_INSTANTIATE_WRAPPED(CompositeStopKey, CategoricalValue)
