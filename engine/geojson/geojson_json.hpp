#pragma once

// Conversion of an already parsed RapidJSON value into GeoJSON.

#include "engine/geojson/geojson.hpp"

#include <rapidjson/document.h>

#include <stdexcept>

namespace navgl {
namespace geojson {

// Thrown by `convert` for a value that is not valid GeoJSON.
class QOV_EXPORT GeoJSONError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Converts a parsed JSON object into a feature collection, a feature or a
// geometry. Throws GeoJSONError with a message describing the fault.
QOV_EXPORT GeoJSON convert(const rapidjson::Value& value);

// Like `convert`, but reports the message through `error` and returns nothing.
QOV_EXPORT std::optional<GeoJSON> toGeoJSON(const rapidjson::Value& value, std::string& error);

// Converts a JSON value into a feature property value.
QOV_EXPORT Value toValue(const rapidjson::Value& value);

} // namespace geojson
} // namespace navgl
