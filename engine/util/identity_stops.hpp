#pragma once

// Identity stops: the feature value used directly as the property value,
// converted to the property's type.
//
//   float                 any number
//   std::string           text
//   std::array<float, 2>  a list of exactly two numbers
//   an enumeration        text naming a value of navgl::Enum<T>
//   any other type        text read by T::parse (the colour)

#include "engine/base/export.hpp"
#include "engine/base/value.hpp"
#include "engine/util/enum.hpp"

#include <array>
#include <optional>
#include <string>
#include <type_traits>

namespace navgl {
namespace style {

namespace identity_detail {

// Any number as a float.
QOV_EXPORT std::optional<float> toFloat(const Value& value);
// A list of exactly two numbers.
QOV_EXPORT std::optional<std::array<float, 2>> toFloatPair(const Value& value);

} // namespace identity_detail

template <class T>
class IdentityStops {
public:
    std::optional<T> evaluate(const Value& value) const {
        if constexpr (std::is_same<T, float>::value) {
            return identity_detail::toFloat(value);
        } else if constexpr (std::is_same<T, std::array<float, 2>>::value) {
            return identity_detail::toFloatPair(value);
        } else {
            auto text = value.getIf<std::string>();
            if (!text) {
                return std::nullopt;
            }
            if constexpr (std::is_same<T, std::string>::value) {
                return *text;
            } else if constexpr (std::is_enum<T>::value) {
                return Enum<T>::toEnum(*text);
            } else {
                return T::parse(*text);
            }
        }
    }

    friend bool operator==(const IdentityStops&, const IdentityStops&) { return true; }
};

} // namespace style
} // namespace navgl
