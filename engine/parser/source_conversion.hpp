#pragma once

// Style source descriptions to sources of the style model.

#include "engine/conversion/conversion.hpp"

#include <memory>
#include <string>

namespace navgl {
namespace style {
class Source;
struct GeoJSONOptions;
namespace conversion {

// (value, error, source id). Raster, vector, GeoJSON and image sources.
template <>
struct Converter<std::unique_ptr<Source>> {
    template <class V>
    std::optional<std::unique_ptr<Source>> operator()(const V& value, Error& error, const std::string& id) const;
};

template <>
struct Converter<GeoJSONOptions> {
    template <class V>
    std::optional<GeoJSONOptions> operator()(const V& value, Error& error) const;
};

} // namespace conversion
} // namespace style
} // namespace navgl
