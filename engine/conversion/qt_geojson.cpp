/*
 * Turns a Qt variant into GeoJSON by one of two routes: Qt converts a GeoJSON value or a type with
 * a registered converter to it, while a byte array is parsed as text.
 */
#include "engine/conversion/qt_geojson.hpp"

#include "engine/conversion/qt_adapter.hpp"

#include <QByteArray>

#include <string>
#include <string_view>

namespace navgl {
namespace style {
namespace conversion {

std::optional<GeoJSON> ValueAdapter<QVariant>::toGeoJSON(const QVariant& value, Error& error) {
    const int geojsonType = qMetaTypeId<GeoJSON>();
    // A byte array is kept from the converter route even if a converter is registered for it, so
    // text goes through the parser below and its message reaches `error`.
    if (value.userType() == geojsonType ||
        (value.userType() != QMetaType::QByteArray &&
         QMetaType::hasRegisteredConverterFunction(value.userType(), geojsonType))) {
        return value.value<GeoJSON>();
    }
    if (value.userType() != QMetaType::QByteArray) {
        error.message = "JSON data must be in QByteArray";
        return std::nullopt;
    }
    const QByteArray bytes = value.toByteArray();
    std::string message;
    std::optional<GeoJSON> geojson =
        geojson::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())), message);
    if (!geojson) error.message = message;
    return geojson;
}

} // namespace conversion
} // namespace style
} // namespace navgl
