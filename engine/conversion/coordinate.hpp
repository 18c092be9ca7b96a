#pragma once

// A coordinate pair written in GeoJSON order, longitude first.

#include "engine/base/latlng.hpp"
#include "engine/conversion/conversion.hpp"

namespace navgl {
namespace style {
namespace conversion {

template <>
struct Converter<LatLng> {
    template <class V>
    std::optional<LatLng> operator()(const V& value, Error& error) const;
};

} // namespace conversion
} // namespace style
} // namespace navgl
