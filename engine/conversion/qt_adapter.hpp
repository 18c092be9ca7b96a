#pragma once

// The value adapter over Qt variants handed in through the Qt map API.
// Every member or element handed out is a copy; style constants are never
// resolved on this side.

#include "engine/conversion/adapter.hpp"

#include <QVariant>

namespace navgl {
namespace style {
namespace conversion {

template <>
struct QOV_EXPORT ValueAdapter<QVariant> {
    using V = QVariant;
    // A null or invalid variant (a null text among them).
    static bool isUndefined(const V& value);
    // Anything that converts to a variant list (a string list among them).
    static bool isArray(const V& value);
    static std::size_t arrayLength(const V& value);
    static V arrayMember(const V& value, std::size_t index);
    // Anything that converts to a variant map, a byte array or a "QNav::Feature".
    static bool isObject(const V& value);
    static std::optional<V> objectMember(const V& value, const char* name);
    // objectMember for each of the `count` names (NUL-terminated), into `members`.
    static void objectMembers(const V& value, const std::string_view* names, std::size_t count,
                              std::optional<V>* members);
    static std::optional<Error> eachMember(const V& value, const MemberFunction<V>& fn);
    // Type Bool only.
    static std::optional<bool> toBool(const V& value);
    // Every integer type (Int, UInt, LongLong, ULongLong, Long, ULong, Short,
    // UShort and the char types), Float and Double; nothing else.
    static std::optional<float> toNumber(const V& value);
    static std::optional<double> toDouble(const V& value);
    // Type String, or type Color as "#rrggbb" (alpha dropped).
    static std::optional<std::string> toString(const V& value);
    // Signed integer types give signed 64-bit values, unsigned ones unsigned
    // 64-bit values; anything else that converts to a double gives a double.
    static std::optional<Value> toValue(const V& value);
    // A GeoJSON value, or a value of a type registered as converting to one
    // (a "QNav::Feature": the Qt map API registers it), is taken as it is; a
    // byte array is read as GeoJSON text; anything else fails with "JSON data
    // must be in QByteArray" (qt_geojson.hpp).
    static std::optional<GeoJSON> toGeoJSON(const V& value, Error& error);
};

} // namespace conversion
} // namespace style
} // namespace navgl
