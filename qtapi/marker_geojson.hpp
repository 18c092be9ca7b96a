#pragma once

// The GeoJSON texts of the marker layer's sources, written with a JSON
// writer: every string is escaped and always valid UTF-8, coordinates carry
// at most 12 decimals, and a feature holding a number that is not finite is
// left out and counted, so one bad value never spoils the rest of a source.

#include "engine/base/export.hpp"
#include "qtapi/marker_layer_types.hpp"

#include <QByteArray>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace navglh {

struct GeoJsonText {
    QByteArray text;          // one FeatureCollection, UTF-8
    std::size_t written = 0;  // features in it
    std::size_t refused = 0;  // features left out for a non-finite number
    bool anyLabel = false;    // a written line feature has a label
};

// `text` as the body of a JSON string: backspace, tab, line feed, form
// feed, carriage return, double quote, slash and backslash as two-character
// escapes, every other control character as \u00XX.
QOV_EXPORT std::string escapeJsonString(const std::string& text);

// One Point feature per marker, in order; properties "imak" (the icon),
// "i" (the marker's position in the list), "xx" 0 and "yy" -0.5 for anchor
// kind 0, "t" for a text, "an" for an angle other than 0.
QOV_EXPORT GeoJsonText markerFeatureCollection(const std::vector<std::shared_ptr<Marker>>& markers);

// One LineString feature per segment with at least one vertex, with the
// segment's label as "t" when it has one. `labels` runs beside `segments`.
QOV_EXPORT GeoJsonText lineFeatureCollection(
    const std::vector<std::shared_ptr<std::vector<CLLocationCoordinate2D>>>& segments,
    const std::vector<std::string>& labels);

// One Point feature without properties per (longitude, latitude).
QOV_EXPORT GeoJsonText pointFeatureCollection(const std::vector<std::pair<double, double>>& points);

} // namespace navglh
