// Filter, layer, source and property setter conversion for JSON values.

#include "engine/conversion/json_adapter.hpp"
#include "engine/parser/filter_conversion_impl.hpp"
#include "engine/parser/layer_conversion_impl.hpp"
#include "engine/parser/property_setters_impl.hpp"
#include "engine/parser/source_conversion_impl.hpp"

#include <rapidjson/document.h>

#include <exception>
#include <utility>
#include <vector>

namespace navgl {
namespace style {
namespace conversion {

std::optional<Tileset> sourceTileset(const JSValue* value, Error& error) {
    std::string message;
    std::optional<Tileset> tileset = convertTileset(*value, message);
    if (!tileset) error.message = message;
    return tileset;
}

namespace {

// GeoJSON nests only a few levels (collections of geometries of rings of
// positions); a deeper value is refused before the recursive reader sees it.
constexpr std::size_t maxGeoJSONNesting = 128;

bool nestedDeeperThan(const JSValue& root, std::size_t limit) {
    std::vector<std::pair<const JSValue*, std::size_t>> stack{{&root, 0}};
    while (!stack.empty()) {
        auto [value, depth] = stack.back();
        stack.pop_back();
        if (depth > limit) return true;
        if (value->IsArray()) {
            for (const JSValue& element : value->GetArray()) stack.emplace_back(&element, depth + 1);
        } else if (value->IsObject()) {
            for (const auto& member : value->GetObject()) stack.emplace_back(&member.value, depth + 1);
        }
    }
    return false;
}

} // namespace

std::optional<GeoJSON> sourceGeoJSON(const JSValue* value, Error& error) {
    if (nestedDeeperThan(*value, maxGeoJSONNesting)) {
        error.message = "GeoJSON data is nested too deeply";
        return std::nullopt;
    }
    try {
        return toGeoJSON(value, error);
    } catch (const std::exception& e) {
        error.message = e.what();
    } catch (...) {
        error.message = "Unknown exception type";
    }
    return std::nullopt;
}

using Kind = const JSValue*;

NAVGL_PARSER_INSTANTIATE_SETTERS()
NAVGL_PARSER_INSTANTIATE_LAYERS()
NAVGL_PARSER_INSTANTIATE_SOURCES()

} // namespace conversion
} // namespace style
} // namespace navgl
