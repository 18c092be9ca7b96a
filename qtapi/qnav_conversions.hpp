#pragma once

// Qt map API values to engine values: property values, identifiers,
// features and geometries. Coordinates swap on the way: the engine point is
// (x = longitude, y = latitude).
//
// A level of the nesting that a type reads but that is missing (no part, no
// coordinate list) gives an empty geometry, never a read outside the lists.

#include "engine/base/geometry.hpp"
#include "engine/base/value.hpp"
#include "qtapi/qnav_types.hpp"

namespace navgl {
namespace qt {

// Invalid: null; Bool; every signed integer kind as signed, every unsigned
// kind as unsigned 64-bit; Double and Float; String; lists and maps
// recursively. Anything else logs "Unsupported feature property value:" and
// gives null.
QOV_EXPORT Value asEnginePropertyValue(const QVariant& value);

// Integers of every kind, Double, Float, String; invalid gives unsigned 0
// quietly, any other type logs "Unsupported feature identifier:" and gives
// unsigned 0.
QOV_EXPORT FeatureIdentifier asEngineFeatureIdentifier(const QVariant& id);

QOV_EXPORT geometry::point<double> asEnginePoint(const QNav::Coordinate& coordinate);
QOV_EXPORT std::vector<geometry::point<double>> asEnginePointList(const QNav::Coordinates& coordinates);
QOV_EXPORT geometry::multi_line_string<double> asEngineLineStrings(const QNav::CoordinatesCollection& part);
QOV_EXPORT geometry::polygon<double> asEnginePolygon(const QNav::CoordinatesCollection& part);
QOV_EXPORT geometry::multi_polygon<double> asEngineMultiPolygon(const QNav::CoordinatesCollections& parts);

// The feature's geometry read by its type (point, line string, anything
// else as polygon), properties converted, id converted (absent: unsigned 0).
QOV_EXPORT Feature asEngineFeature(const QNav::Feature& feature);

} // namespace qt
} // namespace navgl
