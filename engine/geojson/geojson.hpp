#pragma once

// GeoJSON values in geographic coordinates (x = longitude, y = latitude) and
// their conversion from and to JSON text.

#include "engine/base/export.hpp"
#include "engine/base/geometry.hpp"
#include "engine/base/value.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace navgl {

struct FeatureCollection : std::vector<Feature> {
    using std::vector<Feature>::vector;
};

// A GeoJSON document: a bare geometry, one feature or a feature collection.
using GeoJSONBase = std::variant<geometry::geometry<double>, Feature, FeatureCollection>;

struct GeoJSON : GeoJSONBase {
    using GeoJSONBase::GeoJSONBase;
    GeoJSON() = default;
    const GeoJSONBase& base() const { return *this; }
    GeoJSONBase& base() { return *this; }
    friend bool operator==(const GeoJSON& a, const GeoJSON& b) { return a.base() == b.base(); }
    friend bool operator!=(const GeoJSON& a, const GeoJSON& b) { return !(a == b); }
};

namespace geojson {

// Parses JSON text into GeoJSON. On a JSON syntax error `error` becomes the
// character offset of the error, " - " and the reader's message; on a GeoJSON
// structure error it becomes the converter's message. Returns nothing then.
// A "crs" member (GeoJSON before its current standard) must name longitude
// and latitude on WGS84 (CRS84 or EPSG:4326, longitude read first); a
// document naming any other is refused with the name it gives.
QOV_EXPORT std::optional<GeoJSON> parse(std::string_view text, std::string& error);

// Gives the next bytes of a text: at most `capacity` of them at `into`, and
// how many; 0 at the text's end (or where it can be read no further).
using TextPieces = std::function<std::size_t(char* into, std::size_t capacity)>;

// Reads the text that `read` gives a piece of at most `pieceSize` bytes at a
// time, so that the whole text is never in memory. `size` is the text's
// length when known (0 when not); it only makes room for the features.
// Gives what `parse` of the whole text gives, or nothing where `parse` needs
// the whole text: for every fault and for a few odd but valid forms. The
// caller then reads the whole text through `parse`, which gives the result
// and words the fault.
QOV_EXPORT std::optional<GeoJSON> parsePieces(const TextPieces& read, std::size_t size, std::size_t pieceSize);

// Writes GeoJSON as compact JSON text. Rings are written as stored.
QOV_EXPORT std::string stringify(const GeoJSON& value);
QOV_EXPORT std::string stringify(const geometry::geometry<double>& value);
QOV_EXPORT std::string stringify(const Feature& value);

} // namespace geojson
} // namespace navgl
