// GeoJSON data of a source given inline in a style document.

#include "engine/conversion/json_adapter.hpp"

#include "engine/geojson/geojson_json.hpp"

namespace navgl {
namespace style {
namespace conversion {

std::optional<GeoJSON> ValueAdapter<const JSValue*>::toGeoJSON(const JSValue* value, Error& error) {
    std::string message;
    std::optional<GeoJSON> result = geojson::toGeoJSON(*value, message);
    if (!result) {
        error.message = message;
    }
    return result;
}

} // namespace conversion
} // namespace style
} // namespace navgl
