/*
 * Turns the Qt map API's variants, identifiers, coordinate lists and features into engine values.
 * asEngineFeature is the main path: it converts the properties and the id, then picks a geometry
 * helper by the feature's type. The geometry helpers all reach asEnginePoint through
 * asEnginePointList, so latitude and longitude are swapped in one place only. A converter from
 * QNav::Feature to navgl::GeoJSON is registered during static initialisation, which lets a
 * QVariant holding a feature be converted without calling this code by name.
 */
#include "qtapi/qnav_conversions.hpp"

#include "engine/conversion/qt_adapter.hpp"
#include "engine/conversion/qt_geojson.hpp"
#include "engine/geojson/geojson.hpp"

#include <QByteArray>
#include <QDebug>
#include <QVariantList>

namespace navgl {
namespace qt {

namespace {

// None sends the callers on to their warning and their default value.
enum class IntegerKind { None, Signed, Unsigned };

// Every integer kind a variant can hold is read as the engine's signed or
// unsigned 64-bit integer.
IntegerKind integerKind(const QVariant& value) {
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        return IntegerKind::Signed;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        return IntegerKind::Unsigned;
    default:
        return IntegerKind::None;
    }
}

} // namespace

// Lists and maps are converted by recursion, as deep as they are nested. An unsupported element
// becomes null in its own place, so a list keeps its length and a map keeps its keys.
Value asEnginePropertyValue(const QVariant& value) {
    switch (value.userType()) {
    case QMetaType::UnknownType:
        return Value();
    case QMetaType::Bool:
        return Value(value.toBool());
    case QMetaType::Double:
    case QMetaType::Float:
        return Value(value.toDouble());
    case QMetaType::QString:
        return Value(value.toString().toStdString());
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        ValueList result;
        result.reserve(std::size_t(list.size()));
        for (const QVariant& element : list) result.push_back(asEnginePropertyValue(element));
        return Value(std::move(result));
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        PropertyMap result;
        result.reserve(std::size_t(map.size()));
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            result.emplace(it.key().toStdString(), asEnginePropertyValue(it.value()));
        }
        return Value(std::move(result));
    }
    // Bool has its own case above and so never counts as an integer. Signed and unsigned kinds are
    // read by different calls so that both -1 and the largest 64-bit unsigned value come through
    // unchanged.
    default:
        switch (integerKind(value)) {
        case IntegerKind::Signed:
            return Value(int64_t(value.toLongLong()));
        case IntegerKind::Unsigned:
            return Value(uint64_t(value.toULongLong()));
        case IntegerKind::None:
            break;
        }
        qWarning() << "Unsupported feature property value:" << value;
        return Value();
    }
}

// Unlike a property value, an identifier cannot be a Bool, list or map; those end in the warning
// below.
FeatureIdentifier asEngineFeatureIdentifier(const QVariant& id) {
    switch (id.userType()) {
    case QMetaType::UnknownType:
        return FeatureIdentifier();
    case QMetaType::Double:
    case QMetaType::Float:
        return FeatureIdentifier(id.toDouble());
    case QMetaType::QString:
        return FeatureIdentifier(id.toString().toStdString());
    default:
        switch (integerKind(id)) {
        case IntegerKind::Signed:
            return FeatureIdentifier(int64_t(id.toLongLong()));
        case IntegerKind::Unsigned:
            return FeatureIdentifier(uint64_t(id.toULongLong()));
        case IntegerKind::None:
            break;
        }
        qWarning() << "Unsupported feature identifier:" << id;
        return FeatureIdentifier();
    }
}

// The Qt pair is (latitude, longitude): (59.3, 18.1) becomes x = 18.1, y = 59.3.
geometry::point<double> asEnginePoint(const QNav::Coordinate& coordinate) {
    return {coordinate.second, coordinate.first};
}

std::vector<geometry::point<double>> asEnginePointList(const QNav::Coordinates& coordinates) {
    std::vector<geometry::point<double>> points;
    points.reserve(std::size_t(coordinates.size()));
    for (const QNav::Coordinate& coordinate : coordinates) points.push_back(asEnginePoint(coordinate));
    return points;
}

namespace {

geometry::line_string<double> lineString(const QNav::Coordinates& coordinates) {
    geometry::line_string<double> line;
    // The engine's line is itself a vector of points, so the finished list is moved into its base
    // part and no point is copied a second time. ring and pointGeometry do the same.
    static_cast<std::vector<geometry::point<double>>&>(line) = asEnginePointList(coordinates);
    return line;
}

geometry::linear_ring<double> ring(const QNav::Coordinates& coordinates) {
    geometry::linear_ring<double> result;
    static_cast<std::vector<geometry::point<double>>&>(result) = asEnginePointList(coordinates);
    return result;
}

// Only the first list of the first part is read. One coordinate gives a point and several give a
// multi-point; a list that is there but has no coordinates gives a multi-point without points.
geometry::geometry<double> pointGeometry(const QNav::CoordinatesCollections& parts) {
    if (parts.isEmpty() || parts.first().isEmpty()) return geometry::empty();
    const QNav::Coordinates& coordinates = parts.first().first();
    if (coordinates.size() == 1) return asEnginePoint(coordinates.first());
    geometry::multi_point<double> points;
    static_cast<std::vector<geometry::point<double>>&>(points) = asEnginePointList(coordinates);
    return points;
}

// Reads the first part only. Exactly one list makes a line string; two or more, or none, make a
// multi-line string, which is empty in the last case.
geometry::geometry<double> lineGeometry(const QNav::CoordinatesCollections& parts) {
    if (parts.isEmpty()) return geometry::empty();
    const QNav::CoordinatesCollection& part = parts.first();
    if (part.size() == 1) return lineString(part.first());
    return asEngineLineStrings(part);
}

// One part is a polygon whose lists are its rings. Any other number goes to the multi-polygon, so
// no parts at all give one without polygons.
geometry::geometry<double> polygonGeometry(const QNav::CoordinatesCollections& parts) {
    if (parts.size() == 1) return asEnginePolygon(parts.first());
    return asEngineMultiPolygon(parts);
}

} // namespace

geometry::multi_line_string<double> asEngineLineStrings(const QNav::CoordinatesCollection& part) {
    geometry::multi_line_string<double> lines;
    lines.reserve(std::size_t(part.size()));
    for (const QNav::Coordinates& coordinates : part) lines.push_back(lineString(coordinates));
    return lines;
}

// The rings keep the order and points the caller gave: none is closed, turned round or sorted
// here.
geometry::polygon<double> asEnginePolygon(const QNav::CoordinatesCollection& part) {
    geometry::polygon<double> polygon;
    polygon.reserve(std::size_t(part.size()));
    for (const QNav::Coordinates& coordinates : part) polygon.push_back(ring(coordinates));
    return polygon;
}

geometry::multi_polygon<double> asEngineMultiPolygon(const QNav::CoordinatesCollections& parts) {
    geometry::multi_polygon<double> polygons;
    polygons.reserve(std::size_t(parts.size()));
    for (const QNav::CoordinatesCollection& part : parts) polygons.push_back(asEnginePolygon(part));
    return polygons;
}

Feature asEngineFeature(const QNav::Feature& feature) {
    Feature result;
    // The entries are collected first because the compact map is built from the whole list in one
    // call.
    std::vector<CompactPropertyMap::value_type> properties;
    properties.reserve(std::size_t(feature.properties.size()));
    for (auto it = feature.properties.constBegin(); it != feature.properties.constEnd(); ++it) {
        properties.emplace_back(it.key().toStdString(), asEnginePropertyValue(it.value()));
    }
    result.properties = CompactPropertyMap::fromEntries(properties);
    result.id = asEngineFeatureIdentifier(feature.id);
    switch (feature.type) {
    case QNav::Feature::PointType:
        result.geometry = pointGeometry(feature.geometry);
        break;
    case QNav::Feature::LineStringType:
        result.geometry = lineGeometry(feature.geometry);
        break;
    // Any type other than point and line string is read as a polygon.
    default:
        result.geometry = polygonGeometry(feature.geometry);
        break;
    }
    return result;
}

} // namespace qt

} // namespace navgl

namespace {

// A feature of the map API handed to the engine as a GeoJSON source's data
// (or to the variant adapter's toGeoJSON) becomes that feature.
[[maybe_unused]] const bool featureConverterRegistered = QMetaType::registerConverter<QNav::Feature, navgl::GeoJSON>(
    [](const QNav::Feature& feature) { return navgl::GeoJSON(navgl::qt::asEngineFeature(feature)); });

} // namespace
