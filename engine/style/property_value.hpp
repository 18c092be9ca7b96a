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
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace navgl {
namespace style {

template <class T>
class PropertyValue {
public:
    using ValueType = T;
    using Variant = std::variant<Undefined, T, CameraFunction<T>>;

    PropertyValue() = default;
    PropertyValue(Undefined) {}
    PropertyValue(T constant) : value(std::move(constant)) {}
    PropertyValue(CameraFunction<T> function) : value(std::move(function)) {}

    bool isUndefined() const { return value.index() == 0; }
    bool isConstant() const { return value.index() == 1; }
    bool isCameraFunction() const { return value.index() == 2; }
    bool isDataDriven() const { return false; }

    const T& asConstant() const { return std::get<1>(value); }
    const CameraFunction<T>& asCameraFunction() const { return std::get<2>(value); }

    const Variant& variant() const { return value; }

    template <class Visitor>
    decltype(auto) match(Visitor&& visitor) const {
        return std::visit(std::forward<Visitor>(visitor), value);
    }

    // Same alternative and equal contents; the flag of a function is ignored.
    QOV_EXPORT bool equals(const PropertyValue& other) const;

    friend bool operator==(const PropertyValue& a, const PropertyValue& b) { return a.equals(b); }
    friend bool operator!=(const PropertyValue& a, const PropertyValue& b) { return !a.equals(b); }

private:
    Variant value;
};

template <class T>
class DataDrivenPropertyValue {
public:
    using ValueType = T;
    using Variant = std::variant<Undefined, T, CameraFunction<T>, SourceFunction<T>, CompositeFunction<T>>;

    DataDrivenPropertyValue() = default;
    DataDrivenPropertyValue(Undefined) {}
    DataDrivenPropertyValue(T constant) : value(std::move(constant)) {}
    DataDrivenPropertyValue(CameraFunction<T> function) : value(std::move(function)) {}
    DataDrivenPropertyValue(SourceFunction<T> function) : value(std::move(function)) {}
    DataDrivenPropertyValue(CompositeFunction<T> function) : value(std::move(function)) {}

    bool isUndefined() const { return value.index() == 0; }
    bool isConstant() const { return value.index() == 1; }
    bool isCameraFunction() const { return value.index() == 2; }
    bool isSourceFunction() const { return value.index() == 3; }
    bool isCompositeFunction() const { return value.index() == 4; }
    // A source or a composite function.
    bool isDataDriven() const { return value.index() >= 3; }
    bool isZoomConstant() const { return !isCameraFunction() && !isCompositeFunction(); }

    const T& asConstant() const { return std::get<1>(value); }
    const CameraFunction<T>& asCameraFunction() const { return std::get<2>(value); }
    const SourceFunction<T>& asSourceFunction() const { return std::get<3>(value); }
    const CompositeFunction<T>& asCompositeFunction() const { return std::get<4>(value); }

    const Variant& variant() const { return value; }

    template <class Visitor>
    decltype(auto) match(Visitor&& visitor) const {
        return std::visit(std::forward<Visitor>(visitor), value);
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
    Variant value;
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
