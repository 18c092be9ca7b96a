#pragma once

// GeoJSON in a Qt variant. The engine's GeoJSON value is a Qt meta-type, so
// that a value type of the Qt map API can register how it converts to one
// (QMetaType::registerConverter); the variant adapter's toGeoJSON reads such
// values, a GeoJSON value itself, and GeoJSON text in a byte array.

#include "engine/geojson/geojson.hpp"

#include <QMetaType>

Q_DECLARE_METATYPE(navgl::GeoJSON)
