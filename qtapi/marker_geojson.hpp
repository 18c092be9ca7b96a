#pragma once

// The GeoJSON texts of the marker layer's sources, written with a JSON
// writer: every string is escaped and always valid UTF-8, coordinates carry
// at most 12 decimals, and a feature holding a number that is not finite is
// left out and counted, so one bad value never spoils the rest of a source.
//
// The marker groups, polylines and circle groups hand their features to the
// map without text: a copy of their values that the engine turns into the same GeoJSON
// values as the text would give, when the first tile is cut.

#include "engine/base/export.hpp"
#include "engine/sources/geojson_source.hpp"
#include "qtapi/marker_layer_types.hpp"

#include <QByteArray>
#include <QMetaType>
#include <QVariantMap>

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

// The features of `markerFeatureCollection` as values: the same features in
// the same order with the same properties, the same markers left out. The
// markers' values are copied; the features are made by `make`.
//
// The markers at the positions `placedFirst` (in that order, each once,
// positions outside the list passed over) come before all others: the
// map's symbol placement places a tile's features in their order, so these
// are placed first. Each keeps its own "i".
class QOV_EXPORT MarkerFeatures final : public navgl::style::DeferredFeatureCollection {
public:
    explicit MarkerFeatures(const std::vector<std::shared_ptr<Marker>>& markers,
                            const std::vector<std::size_t>& placedFirst = {});

    navgl::FeatureCollection make() const override;
    bool empty() const override { return values.empty(); }

    std::size_t written() const { return values.size(); }
    std::size_t refused() const { return refusedCount; }

private:
    struct Entry {
        double longitude;
        double latitude;
        std::uint64_t index;
        float angle;
        std::uint8_t anchorKind;
        std::string icon; // valid UTF-8
        std::string text; // valid UTF-8; empty for none
    };
    std::vector<Entry> values;
    std::size_t refusedCount = 0;
};

// What the "data" of a GeoJSON source description may hold besides text:
// features made later (see `DeferredFeatureCollection`).
using SharedDeferredFeatures = std::shared_ptr<const navgl::style::DeferredFeatureCollection>;

// The description of a GeoJSON source whose "data" is `features`, for
// `MarkerLayerMap::addSource` and `updateSource`.
QOV_EXPORT QVariantMap deferredGeoJsonSource(SharedDeferredFeatures features);

// One LineString feature per segment with at least one vertex, with the
// segment's label as "t" when it has one. `labels` runs beside `segments`.
QOV_EXPORT GeoJsonText lineFeatureCollection(
    const std::vector<std::shared_ptr<std::vector<CLLocationCoordinate2D>>>& segments,
    const std::vector<std::string>& labels);

// The features of `lineFeatureCollection` as values, as `MarkerFeatures`
// are those of `markerFeatureCollection`. The vertices are copied into one
// array, so the segments may change once this is made.
class QOV_EXPORT LineFeatures final : public navgl::style::DeferredFeatureCollection {
public:
    LineFeatures(const std::vector<std::shared_ptr<std::vector<CLLocationCoordinate2D>>>& segments,
                 const std::vector<std::string>& labels);

    navgl::FeatureCollection make() const override;
    bool empty() const override { return lines.empty(); }

    std::size_t written() const { return lines.size(); }
    std::size_t refused() const { return refusedCount; }
    bool anyLabel() const { return labelled; }

private:
    struct Line {
        std::size_t end;   // one past its last vertex in `vertices`
        std::string label; // valid UTF-8; empty for none
    };
    std::vector<navgl::geometry::point<double>> vertices; // longitude, latitude
    std::vector<Line> lines;
    std::size_t refusedCount = 0;
    bool labelled = false;
};

// One Point feature without properties per (longitude, latitude).
QOV_EXPORT GeoJsonText pointFeatureCollection(const std::vector<std::pair<double, double>>& points);

// The features of `pointFeatureCollection` as values.
class QOV_EXPORT PointFeatures final : public navgl::style::DeferredFeatureCollection {
public:
    explicit PointFeatures(const std::vector<std::pair<double, double>>& points);

    navgl::FeatureCollection make() const override;
    bool empty() const override { return points.empty(); }

    std::size_t written() const { return points.size(); }
    std::size_t refused() const { return refusedCount; }

private:
    std::vector<navgl::geometry::point<double>> points; // longitude, latitude
    std::size_t refusedCount = 0;
};

} // namespace navglh

Q_DECLARE_METATYPE(navglh::SharedDeferredFeatures)
