#pragma once

// The value adapter over JSON values of a parsed style document. Values are
// handed around as pointers into the document, which the caller keeps alive.

#include "engine/conversion/adapter.hpp"

namespace navgl {
struct GeoJSON;
namespace style {
namespace conversion {

template <>
struct QOV_EXPORT ValueAdapter<const JSValue*> {
    using V = const JSValue*;
    static bool isUndefined(V value);
    static bool isArray(V value);
    static std::size_t arrayLength(V value);
    static V arrayMember(V value, std::size_t index);
    static bool isObject(V value);
    static std::optional<V> objectMember(V value, const char* name);
    // objectMember for each of the `count` names (NUL-terminated), into `members`.
    static void objectMembers(V value, const std::string_view* names, std::size_t count,
                              std::optional<V>* members);
    static std::optional<Error> eachMember(V value, const MemberFunction<V>& fn);
    static std::optional<bool> toBool(V value);
    static std::optional<float> toNumber(V value);
    static std::optional<double> toDouble(V value);
    static std::optional<std::string> toString(V value);
    static std::optional<Value> toValue(V value);
    // The value read as GeoJSON (a geometry, a feature or a feature
    // collection); the GeoJSON reader's message on failure. Defined in
    // json_geojson.cpp, which needs navgl_geojson.
    static std::optional<GeoJSON> toGeoJSON(V value, Error& error);
};

} // namespace conversion
} // namespace style
} // namespace navgl
