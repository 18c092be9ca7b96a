#pragma once

// Converters of zoom functions (camera functions), feature-property functions
// (source functions) and zoom-and-property functions (composite functions),
// with their stop kinds.

#include "engine/conversion/values.hpp"
#include "engine/style/function.hpp"
#include "engine/style/property_value.hpp"

#include <map>

namespace navgl {
namespace style {
namespace conversion {

// The input of one composite stop: a zoom and a feature value (a number for
// exponential and interval stops, a category for categorical stops).
template <class S>
struct CompositeStopKey {
    float zoom = 0;
    S value{};

    friend bool operator<(const CompositeStopKey& a, const CompositeStopKey& b) {
        if (a.zoom < b.zoom) return true;
        if (b.zoom < a.zoom) return false;
        return a.value < b.value;
    }
    friend bool operator==(const CompositeStopKey& a, const CompositeStopKey& b) {
        return a.zoom == b.zoom && a.value == b.value;
    }
};

#define NAVGL_CONVERSION_DECLARE_CONVERTER(TEMPLATE)                                     \
    template <class T>                                                                  \
    struct Converter<TEMPLATE<T>> {                                                     \
        template <class V>                                                              \
        std::optional<TEMPLATE<T>> operator()(const V& value, Error& error) const;      \
    };

NAVGL_CONVERSION_DECLARE_CONVERTER(ExponentialStops)
NAVGL_CONVERSION_DECLARE_CONVERTER(IntervalStops)
NAVGL_CONVERSION_DECLARE_CONVERTER(CategoricalStops)
NAVGL_CONVERSION_DECLARE_CONVERTER(CameraFunction)
NAVGL_CONVERSION_DECLARE_CONVERTER(SourceFunction)
NAVGL_CONVERSION_DECLARE_CONVERTER(CompositeExponentialStops)
NAVGL_CONVERSION_DECLARE_CONVERTER(CompositeIntervalStops)
NAVGL_CONVERSION_DECLARE_CONVERTER(CompositeCategoricalStops)
NAVGL_CONVERSION_DECLARE_CONVERTER(CompositeFunction)
NAVGL_CONVERSION_DECLARE_CONVERTER(CompositeStopKey)
// Undefined (null), a camera function (an object) or a constant.
NAVGL_CONVERSION_DECLARE_CONVERTER(PropertyValue)
// Undefined, a constant, a camera function (an object without "property"),
// else a composite function or, failing that, a source function.
NAVGL_CONVERSION_DECLARE_CONVERTER(DataDrivenPropertyValue)

#undef NAVGL_CONVERSION_DECLARE_CONVERTER

// A category: a boolean, a number truncated to a 64-bit integer, or a text;
// "stop domain value must be a number, string, or boolean".
template <>
struct Converter<CategoricalValue> {
    template <class V>
    std::optional<CategoricalValue> operator()(const V& value, Error& error) const;
};

} // namespace conversion
} // namespace style
} // namespace navgl
