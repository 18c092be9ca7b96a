#pragma once

// The value of one style property: nothing set, a constant, or a function.
// Data-driven properties may also hold feature-property functions.
//
// The members that compare values are compiled once, in property_value.cpp,
// for the value types that style properties use; they are not instantiated
// in every file that includes this header.

#include "engine/base/export.hpp"
#include "engine/style/function.hpp"
#include "engine/style/types.hpp"
#include "engine/style/undefined.hpp"

#include <array>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace navgl {
namespace style {

namespace property_value_detail {

// Functions are held once, shared and never changed, so that a layer record
// stays small (most of its properties are unset or constants) and copying a
// record copies no stops.
template <class F>
using Shared = std::shared_ptr<const F>;

template <class F>
const F& open(const Shared<F>& function) {
    return *function;
}
template <class X>
const X& open(const X& value) {
    return value;
}

template <class X>
bool sameAlternative(const X& a, const X& b) {
    return a == b;
}
template <class F>
bool sameAlternative(const Shared<F>& a, const Shared<F>& b) {
    return a == b || *a == *b;
}

// Same alternative and equal contents.
template <class Variant>
bool sameValue(const Variant& a, const Variant& b) {
    if (a.index() != b.index()) return false;
    return std::visit(
        [&](const auto& x) {
            using X = std::decay_t<decltype(x)>;
            return sameAlternative(x, *std::get_if<X>(&b));
        },
        a);
}

} // namespace property_value_detail

template <class T>
class PropertyValue {
    template <class F>
    using Shared = property_value_detail::Shared<F>;

public:
    using ValueType = T;

    PropertyValue() = default;
    PropertyValue(Undefined) {}
    PropertyValue(T constant) : value(std::in_place_index<1>, std::move(constant)) {}
    PropertyValue(CameraFunction<T> function)
        : value(std::in_place_index<2>, std::make_shared<const CameraFunction<T>>(std::move(function))) {}

    bool isUndefined() const { return value.index() == 0; }
    bool isConstant() const { return value.index() == 1; }
    bool isCameraFunction() const { return value.index() == 2; }
    bool isDataDriven() const { return false; }

    const T& asConstant() const { return std::get<1>(value); }
    const CameraFunction<T>& asCameraFunction() const { return *std::get<2>(value); }

    // Calls `visitor` with the Undefined, the constant or the function.
    template <class Visitor>
    decltype(auto) match(Visitor&& visitor) const {
        return std::visit([&](const auto& alternative) -> decltype(auto) {
            return visitor(property_value_detail::open(alternative));
        }, value);
    }

    // Same alternative and equal contents; the flag of a function is ignored.
    QOV_EXPORT bool equals(const PropertyValue& other) const;

    friend bool operator==(const PropertyValue& a, const PropertyValue& b) { return a.equals(b); }
    friend bool operator!=(const PropertyValue& a, const PropertyValue& b) { return !a.equals(b); }

private:
    std::variant<Undefined, T, Shared<CameraFunction<T>>> value;
};

template <class T>
class DataDrivenPropertyValue {
    template <class F>
    using Shared = property_value_detail::Shared<F>;

public:
    using ValueType = T;

    DataDrivenPropertyValue() = default;
    DataDrivenPropertyValue(Undefined) {}
    DataDrivenPropertyValue(T constant) : value(std::in_place_index<1>, std::move(constant)) {}
    DataDrivenPropertyValue(CameraFunction<T> function)
        : value(std::in_place_index<2>, std::make_shared<const CameraFunction<T>>(std::move(function))) {}
    DataDrivenPropertyValue(SourceFunction<T> function)
        : value(std::in_place_index<3>, std::make_shared<const SourceFunction<T>>(std::move(function))) {}
    DataDrivenPropertyValue(CompositeFunction<T> function)
        : value(std::in_place_index<4>, std::make_shared<const CompositeFunction<T>>(std::move(function))) {}

    bool isUndefined() const { return value.index() == 0; }
    bool isConstant() const { return value.index() == 1; }
    bool isCameraFunction() const { return value.index() == 2; }
    bool isSourceFunction() const { return value.index() == 3; }
    bool isCompositeFunction() const { return value.index() == 4; }
    // A source or a composite function.
    bool isDataDriven() const { return value.index() >= 3; }
    bool isZoomConstant() const { return !isCameraFunction() && !isCompositeFunction(); }

    const T& asConstant() const { return std::get<1>(value); }
    const CameraFunction<T>& asCameraFunction() const { return *std::get<2>(value); }
    const SourceFunction<T>& asSourceFunction() const { return *std::get<3>(value); }
    const CompositeFunction<T>& asCompositeFunction() const { return *std::get<4>(value); }

    // Calls `visitor` with the Undefined, the constant or the function.
    template <class Visitor>
    decltype(auto) match(Visitor&& visitor) const {
        return std::visit([&](const auto& alternative) -> decltype(auto) {
            return visitor(property_value_detail::open(alternative));
        }, value);
    }

    QOV_EXPORT bool equals(const DataDrivenPropertyValue& other) const;

    // The values differ and at least one of them is data-driven: a change that
    // needs the layer's tiles laid out again.
    bool hasDataDrivenDifference(const DataDrivenPropertyValue& other) const {
        return (isDataDriven() || other.isDataDriven()) && !equals(other);
    }

    friend bool operator==(const DataDrivenPropertyValue& a, const DataDrivenPropertyValue& b) {
        return a.equals(b);
    }
    friend bool operator!=(const DataDrivenPropertyValue& a, const DataDrivenPropertyValue& b) {
        return !a.equals(b);
    }

private:
    std::variant<Undefined, T, Shared<CameraFunction<T>>, Shared<SourceFunction<T>>, Shared<CompositeFunction<T>>>
        value;
};

// A value that cannot be data-driven never makes a data-driven difference.
template <class T>
bool hasDataDrivenDifference(const PropertyValue<T>&, const PropertyValue<T>&) {
    return false;
}
template <class T>
bool hasDataDrivenDifference(const DataDrivenPropertyValue<T>& a, const DataDrivenPropertyValue<T>& b) {
    return a.hasDataDrivenDifference(b);
}

// Value types of style properties with their short names.
using Float2 = std::array<float, 2>;
using Float4 = std::array<float, 4>;
using FloatList = std::vector<float>;
using StringList = std::vector<std::string>;

// The instantiations compiled in property_value.cpp.
#define NAVGL_PROPERTY_VALUE_TYPES(X)                                                  \
    X(float) X(bool) X(::navgl::Color) X(std::string) X(::navgl::style::Float2)          \
    X(::navgl::style::Float4) X(::navgl::style::FloatList) X(::navgl::style::StringList) \
    X(::navgl::style::Position) X(::navgl::style::TranslateAnchorType)                 \
    X(::navgl::style::CirclePitchScaleType) X(::navgl::style::LineCapType)             \
    X(::navgl::style::LineJoinType) X(::navgl::style::SymbolPlacementType)             \
    X(::navgl::style::SymbolAnchorType) X(::navgl::style::TextJustifyType)             \
    X(::navgl::style::TextTransformType) X(::navgl::style::AlignmentType)              \
    X(::navgl::style::IconTextFitType) X(::navgl::style::LightAnchorType)              \
    X(::navgl::style::VisibilityType)

#define NAVGL_DATA_DRIVEN_PROPERTY_VALUE_TYPES(X)                                      \
    X(float) X(::navgl::Color) X(::navgl::style::Float2) X(std::string)                \
    X(::navgl::style::LineJoinType) X(::navgl::style::SymbolAnchorType)                \
    X(::navgl::style::TextJustifyType) X(::navgl::style::TextTransformType)

#define NAVGL_EXTERN_PROPERTY_VALUE(T) extern template class PropertyValue<T>;
#define NAVGL_EXTERN_DATA_DRIVEN_PROPERTY_VALUE(T) extern template class DataDrivenPropertyValue<T>;
NAVGL_PROPERTY_VALUE_TYPES(NAVGL_EXTERN_PROPERTY_VALUE)
NAVGL_DATA_DRIVEN_PROPERTY_VALUE_TYPES(NAVGL_EXTERN_DATA_DRIVEN_PROPERTY_VALUE)
#undef NAVGL_EXTERN_PROPERTY_VALUE
#undef NAVGL_EXTERN_DATA_DRIVEN_PROPERTY_VALUE

} // namespace style
} // namespace navgl
