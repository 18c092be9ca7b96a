#pragma once

// Constant converters by value type: the leaves of all property conversion.

#include "engine/conversion/conversion.hpp"

#include <array>
#include <type_traits>
#include <cstddef>
#include <string>
#include <vector>

namespace navgl {
class Color;
namespace style {
class Position;
class TransitionOptions;
namespace conversion {

// "value must be a boolean"
template <>
struct Converter<bool> {
    template <class V>
    std::optional<bool> operator()(const V& value, Error& error) const;
};

// Any number, narrowed to single precision; "value must be a number".
template <>
struct Converter<float> {
    template <class V>
    std::optional<float> operator()(const V& value, Error& error) const;
};

// "value must be a string"
template <>
struct Converter<std::string> {
    template <class V>
    std::optional<std::string> operator()(const V& value, Error& error) const;
};

// Exactly N numbers; "value must be an array of N numbers".
template <std::size_t N>
struct Converter<std::array<float, N>> {
    template <class V>
    std::optional<std::array<float, N>> operator()(const V& value, Error& error) const;
};

// "value must be an array", "value must be an array of numbers"
template <>
struct Converter<std::vector<float>> {
    template <class V>
    std::optional<std::vector<float>> operator()(const V& value, Error& error) const;
};

// "value must be an array", "value must be an array of strings"
template <>
struct Converter<std::vector<std::string>> {
    template <class V>
    std::optional<std::vector<std::string>> operator()(const V& value, Error& error) const;
};

// A name of the enumeration's table; "value must be a string",
// "value must be a valid enumeration value".
template <class T>
struct Converter<T, std::enable_if_t<std::is_enum<T>::value>> {
    template <class V>
    std::optional<T> operator()(const V& value, Error& error) const;
};

// CSS colour text; "value must be a string", "value must be a valid color".
template <>
struct Converter<Color> {
    template <class V>
    std::optional<Color> operator()(const V& value, Error& error) const;
};

// The light's position from [radial, azimuthal, polar];
// "value must be an array of 3 numbers".
template <>
struct Converter<Position> {
    template <class V>
    std::optional<Position> operator()(const V& value, Error& error) const;
};

// A transition object {"duration": ms, "delay": ms}; "transition must be an
// object", "duration must be a number", "delay must be a number".
template <>
struct Converter<TransitionOptions> {
    template <class V>
    std::optional<TransitionOptions> operator()(const V& value, Error& error) const;
};

} // namespace conversion
} // namespace style
} // namespace navgl
