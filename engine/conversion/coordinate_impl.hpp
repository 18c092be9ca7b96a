/*
 * Reads an array as longitude then latitude and builds a LatLng, turning bad input into an error
 * message and an empty result.
 */
#pragma once

#include "engine/conversion/adapter.hpp"
#include "engine/conversion/coordinate.hpp"

#include <stdexcept>

namespace navgl {
namespace style {
namespace conversion {

template <class V>
std::optional<LatLng> Converter<LatLng>::operator()(const V& value, Error& error) const {
    static const char* const notNumeric = "coordinate array must contain numeric longitude and latitude values";
    // Elements past the second are ignored: [10, 20, 5] gives latitude 20 and longitude 10.
    if (!isArray(value) || arrayLength(value) < 2) {
        error.message = notNumeric;
        return std::nullopt;
    }
    const std::optional<double> latitude = toDouble(arrayMember(value, 1));
    const std::optional<double> longitude = toDouble(arrayMember(value, 0));
    if (!latitude || !longitude) {
        error.message = notNumeric;
        return std::nullopt;
    }
    // Both bounds are allowed: 90 passes, 90.5 fails. Longitude has no range check here and is
    // passed on as Unwrapped.
    if (*latitude < -90 || *latitude > 90) {
        error.message = "coordinate latitude must be between -90 and 90";
        return std::nullopt;
    }
    try {
        return LatLng(*latitude, *longitude, LatLng::Unwrapped);
    } catch (const std::domain_error& e) {
        error.message = e.what();
        return std::nullopt;
    }
}

} // namespace conversion
} // namespace style
} // namespace navgl
