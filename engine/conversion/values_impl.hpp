/*
 * Defines the constant converters declared in values.hpp as templates over the value kind V. They
 * reach a value through adapter functions such as toBool, toNumber, toString and arrayMember, so
 * one body serves each kind that has an adapter. Failure is an empty optional with the reason in
 * `error.message`. A source file includes this header, names its value type `Kind` and expands
 * NAVGL_CONVERSION_INSTANTIATE_VALUES, which emits the code for that kind.
 */
#pragma once

#include "engine/conversion/adapter.hpp"
#include "engine/conversion/values.hpp"
#include "engine/style/color.hpp"
#include "engine/style/enum.hpp"
#include "engine/style/position.hpp"
#include "engine/style/transition_options.hpp"
#include "engine/style/types.hpp"

#include <chrono>
#include <cstdint>

namespace navgl {
namespace style {
namespace conversion {

template <class V>
std::optional<bool> Converter<bool>::operator()(const V& value, Error& error) const {
    // The adapter's empty optional is passed on as the failure signal. The message is written in
    // that case alone, so a success leaves `error` as the caller had it.
    std::optional<bool> result = toBool(value);
    if (!result) {
        error.message = "value must be a boolean";
    }
    return result;
}

template <class V>
std::optional<float> Converter<float>::operator()(const V& value, Error& error) const {
    // The adapter already yields single precision, so the value is returned as it comes, without a
    // range check here.
    std::optional<float> result = toNumber(value);
    if (!result) {
        error.message = "value must be a number";
    }
    return result;
}

template <class V>
std::optional<std::string> Converter<std::string>::operator()(const V& value, Error& error) const {
    std::optional<std::string> result = toString(value);
    if (!result) {
        error.message = "value must be a string";
    }
    return result;
}

template <std::size_t N>
template <class V>
std::optional<std::array<float, N>> Converter<std::array<float, N>>::operator()(const V& value,
                                                                                Error& error) const {
    // The length is compared before an element is read, so the loop stays inside the array. A
    // longer array is refused, not cut: for N = 2, [1, 2, 3] fails.
    if (isArray(value) && arrayLength(value) == N) {
        std::array<float, N> result{};
        // Declared outside the loop because its final value tells the outcome. With N = 3 and [1,
        // "a", 2] the loop breaks at i = 1, and 1 != 3 leads to the error; after three numbers i
        // is 3 and the result is returned.
        std::size_t i = 0;
        for (; i < N; ++i) {
            const std::optional<float> number = toNumber(arrayMember(value, i));
            if (!number) {
                break;
            }
            result[i] = *number;
        }
        if (i == N) {
            return result;
        }
    }
    // Reached by a value that is no array, by a wrong length and by an element that is no number,
    // so the three share one message.
    error.message = "value must be an array of " + std::to_string(N) + " numbers";
    return std::nullopt;
}

template <class V>
std::optional<std::vector<float>> Converter<std::vector<float>>::operator()(const V& value,
                                                                            Error& error) const {
    // Unlike the fixed-size converter, this one tells the two failures apart: no array at all, and
    // an array with a wrong element. The length is free, and an empty array gives an empty vector,
    // which is a success.
    if (!isArray(value)) {
        error.message = "value must be an array";
        return std::nullopt;
    }
    const std::size_t length = arrayLength(value);
    std::vector<float> result;
    result.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const std::optional<float> number = toNumber(arrayMember(value, i));
        if (!number) {
            error.message = "value must be an array of numbers";
            // One bad element rejects the whole value; the numbers gathered so far are dropped
            // with `result`.
            return std::nullopt;
        }
        result.push_back(*number);
    }
    return result;
}

template <class V>
std::optional<std::vector<std::string>> Converter<std::vector<std::string>>::operator()(const V& value,
                                                                                        Error& error) const {
    if (!isArray(value)) {
        error.message = "value must be an array";
        return std::nullopt;
    }
    const std::size_t length = arrayLength(value);
    std::vector<std::string> result;
    result.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        // Not const, so that the text can be moved into the result below instead of being copied.
        std::optional<std::string> text = toString(arrayMember(value, i));
        if (!text) {
            error.message = "value must be an array of strings";
            return std::nullopt;
        }
        result.push_back(std::move(*text));
    }
    return result;
}

// The enable_if argument has to match the partial specialization in values.hpp, which is what
// selects this body for enumeration types.
template <class T>
template <class V>
std::optional<T> Converter<T, std::enable_if_t<std::is_enum<T>::value>>::operator()(const V& value,
                                                                                  Error& error) const {
    const std::optional<std::string> text = toString(value);
    if (!text) {
        error.message = "value must be a string";
        return std::nullopt;
    }
    // Two steps with separate messages: a value that is not text fails above, and text that the
    // enumeration's table does not know fails here.
    std::optional<T> result = Enum<T>::toEnum(*text);
    if (!result) {
        error.message = "value must be a valid enumeration value";
    }
    return result;
}

template <class V>
std::optional<Color> Converter<Color>::operator()(const V& value, Error& error) const {
    const std::optional<std::string> text = toString(value);
    if (!text) {
        error.message = "value must be a string";
        return std::nullopt;
    }
    // Parsing starts from text alone, so a colour given as an array of numbers has already been
    // refused above as not a string.
    std::optional<Color> result = Color::parse(*text);
    if (!result) {
        error.message = "value must be a valid color";
    }
    return result;
}

template <class V>
std::optional<Position> Converter<Position>::operator()(const V& value, Error& error) const {
    // The array converter checks the length and the elements and writes the message itself, so a
    // failure is returned below without touching `error`.
    const std::optional<std::array<float, 3>> spherical = Converter<std::array<float, 3>>()(value, error);
    if (!spherical) {
        return std::nullopt;
    }
    return Position(*spherical);
}

// A member given in milliseconds: narrowed to single precision, truncated
// toward zero. Only values whose nanosecond count fits in 64 bits are taken;
// NaN and infinities fail the range test.
template <class V>
bool convertTransitionMember(const V& value, const char* name, const char* message,
                             std::optional<TransitionOptions::Duration>& result, Error& error) {
    // Returns false for a bad value alone. A missing member counts as success and leaves `result`
    // as it was, so the caller can tell an unset duration from a wrong one.
    const std::optional<V> member = objectMember(value, name);
    if (!member) {
        return true;
    }
    const std::optional<float> milliseconds = toNumber(*member);
    constexpr float limit = 9.2e12f;  // below INT64_MAX / 1e6 ms
    // The range test is written as a negated conjunction on purpose: a comparison with NaN is
    // false, so NaN makes the inner part false and is refused. Turned into `<= -limit || >=
    // limit`, it would let NaN through. Negative values inside the range are accepted.
    if (!milliseconds || !(*milliseconds > -limit && *milliseconds < limit)) {
        error.message = message;
        return false;
    }
    // The cast must follow the range test, because converting a float that does not fit the
    // integer type is undefined. For example, 300.7 becomes 300 ms and -0.5 becomes 0 ms.
    result = std::chrono::milliseconds(static_cast<int64_t>(*milliseconds));
    return true;
}

template <class V>
std::optional<TransitionOptions> Converter<TransitionOptions>::operator()(const V& value, Error& error) const {
    if (!isObject(value)) {
        error.message = "transition must be an object";
        return std::nullopt;
    }
    TransitionOptions result;
    // The members are read in order and the first failure ends the reading, so when both are wrong
    // the message names the duration. An empty object succeeds and gives default options.
    if (!convertTransitionMember(value, "duration", "duration must be a number", result.duration, error) ||
        !convertTransitionMember(value, "delay", "delay must be a number", result.delay, error)) {
        return std::nullopt;
    }
    return result;
}

} // namespace conversion
} // namespace style
} // namespace navgl

// Explicit instantiation of the constant converters for the value kind `Kind`
// (a type alias in scope), inside namespace navgl::style::conversion.
#define NAVGL_CONVERSION_ENUM_TYPES(X)                                                      \
    X(::navgl::style::VisibilityType)                                                       \
    X(::navgl::style::LineCapType)                                                          \
    X(::navgl::style::LineJoinType)                                                         \
    X(::navgl::style::SymbolPlacementType)                                                  \
    X(::navgl::style::SymbolAnchorType)                                                     \
    X(::navgl::style::TextJustifyType)                                                      \
    X(::navgl::style::TextTransformType)                                                    \
    X(::navgl::style::AlignmentType)                                                        \
    X(::navgl::style::IconTextFitType)                                                      \
    X(::navgl::style::TranslateAnchorType)                                                  \
    X(::navgl::style::CirclePitchScaleType)                                                 \
    X(::navgl::style::LightAnchorType)

// `Kind` is looked up where the macro is expanded, which is why the alias must be in scope there.
// The type must not contain a bare comma, since the preprocessor would split it into two
// arguments.
#define NAVGL_CONVERSION_INSTANTIATE_CONSTANT(T) \
    template std::optional<T> Converter<T>::operator()(const Kind&, Error&) const;

// The std::array instantiations are spelled out because the comma in `std::array<float, 2>` would
// break the one-argument macro. Just the sizes 2, 3 and 4 are emitted; a converter for another
// size needs its own line here, or linking fails where it is used. A new enumeration goes into
// NAVGL_CONVERSION_ENUM_TYPES.
#define NAVGL_CONVERSION_INSTANTIATE_VALUES()                                               \
    NAVGL_CONVERSION_INSTANTIATE_CONSTANT(bool)                                             \
    NAVGL_CONVERSION_INSTANTIATE_CONSTANT(float)                                            \
    NAVGL_CONVERSION_INSTANTIATE_CONSTANT(std::string)                                      \
    NAVGL_CONVERSION_INSTANTIATE_CONSTANT(::navgl::Color)                                   \
    template std::optional<std::array<float, 2>> Converter<std::array<float, 2>>::operator()( \
        const Kind&, Error&) const;                                                         \
    template std::optional<std::array<float, 3>> Converter<std::array<float, 3>>::operator()( \
        const Kind&, Error&) const;                                                         \
    template std::optional<std::array<float, 4>> Converter<std::array<float, 4>>::operator()( \
        const Kind&, Error&) const;                                                         \
    NAVGL_CONVERSION_INSTANTIATE_CONSTANT(std::vector<float>)                               \
    NAVGL_CONVERSION_INSTANTIATE_CONSTANT(std::vector<std::string>)                         \
    NAVGL_CONVERSION_INSTANTIATE_CONSTANT(::navgl::style::Position)                         \
    NAVGL_CONVERSION_INSTANTIATE_CONSTANT(::navgl::style::TransitionOptions)                \
    NAVGL_CONVERSION_ENUM_TYPES(NAVGL_CONVERSION_INSTANTIATE_CONSTANT)
