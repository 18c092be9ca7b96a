/*
 * Turns markers, lines and points into GeoJSON features in two ways: as text through a rapidjson
 * writer, or as copied values from which make() builds engine features later. Both ways apply the
 * same filter and the same property rules, so a change to one has to be made in the other as well.
 * Null markers and empty segments are passed over without being counted, while a non-finite number
 * adds to the refused count. The text helpers leave JSON objects open for their callers to close,
 * so their order matters.
 */
#include "qtapi/marker_geojson.hpp"

#include "engine/base/text_escape.hpp"

#include <QString>
#include <QVariant>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>

namespace navglh {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// The twelfth decimal of a degree is about a tenth of a micrometre on the ground, so the rounding
// does not show on a map.
constexpr int coordinateDecimals = 12;

// Text from callers is meant to be UTF-8; what is not is repaired (each bad
// sequence becomes U+FFFD) rather than written as broken JSON.
void writeText(Writer& writer, const std::string& text) {
    if (navgl::util::isValidUtf8(text)) {
        // The length is passed along, so a zero byte inside the text does not cut it short.
        writer.String(text.data(), rapidjson::SizeType(text.size()));
    } else {
        const QByteArray repaired = QString::fromUtf8(text.data(), int(text.size())).toUtf8();
        writer.String(repaired.constData(), rapidjson::SizeType(repaired.size()));
    }
}

void key(Writer& writer, const char* name) { writer.Key(name); }

// Leaves the outer object and the "features" array open; `finish` closes both.
void beginCollection(Writer& writer) {
    writer.StartObject();
    key(writer, "type");
    writer.String("FeatureCollection");
    key(writer, "features");
    writer.StartArray();
}

// Must come after the last feature is closed. The bytes are copied out, because `buffer` is a
// local of the caller and ends with it; `result` arrives with its counts already filled in.
GeoJsonText finish(Writer& writer, rapidjson::StringBuffer& buffer, GeoJsonText result) {
    writer.EndArray();
    writer.EndObject();
    result.text = QByteArray(buffer.GetString(), int(buffer.GetSize()));
    return result;
}

// Leaves two objects open, the feature and its geometry, with "coordinates" waiting for its value.
// The caller writes the coordinates, then one EndObject for the geometry, then what else the
// feature holds, then a last EndObject.
void beginFeature(Writer& writer, const char* geometryType) {
    writer.StartObject();
    key(writer, "type");
    writer.String("Feature");
    key(writer, "geometry");
    writer.StartObject();
    key(writer, "type");
    writer.String(geometryType);
    key(writer, "coordinates");
}

// `text` as valid UTF-8, repaired as `writeText` repairs it.
std::string validText(const std::string& text) {
    if (navgl::util::isValidUtf8(text)) return text;
    const QByteArray repaired = QString::fromUtf8(text.data(), int(text.size())).toUtf8();
    return std::string(repaired.constData(), std::size_t(repaired.size()));
}

// A finite number as fixed-point text with at most `decimals` decimals,
// trailing zeros dropped; locale-free.
void writeFixed(Writer& writer, double value, int decimals) {
    // Room for the longest case: a sign, the 309 digits of the largest double, a point and 12
    // decimals make 323 characters.
    char text[352];
    char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
    // Without decimals there is no point to stop at, and dropping zeros would turn 100 into 1.
    // With them, 2.500000000000 becomes 2.5, and 5.000000000000 first becomes "5." and then 5.
    if (decimals > 0) {
        while (end[-1] == '0') --end;
        if (end[-1] == '.') --end;
    }
    // A tiny negative number such as -0.0000000000001 rounds to -0.000000000000 and is trimmed to
    // "-0", which is written as plain 0.
    if (end - text == 2 && text[0] == '-' && text[1] == '0') {
        text[0] = '0';
        end = text + 1;
    }
    writer.RawValue(text, std::size_t(end - text), rapidjson::kNumberType);
}

// A finite float in its shortest decimal form: an angle of 45.3f is written
// 45.3, not 45.29999923706.
void writeFloat(Writer& writer, float value) {
    char text[64];
    // Without a precision, to_chars gives the shortest text that reads back as the same float.
    char* end = std::to_chars(text, text + sizeof text, value).ptr;
    writer.RawValue(text, std::size_t(end - text), rapidjson::kNumberType);
}

// The value a reader of `writeFloat`'s text gets: an integer written without
// a fraction or exponent is an unsigned (or, when negative, a signed)
// integer, anything else the double nearest to the decimal text.
navgl::Value floatAsRead(float value) {
    char text[64];
    char* end = std::to_chars(text, text + sizeof text, value).ptr;
    // 90.0f is written "90" and counts as an integer; "45.5" and "1e+20" do not.
    const bool integral = std::find_if(text, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == end;
    if (integral) {
        if (text[0] == '-') {
            std::int64_t number = 0;
            // A number that does not fit 64 bits falls through to the double below.
            if (std::from_chars(text, end, number).ec == std::errc()) return navgl::Value(number);
        } else {
            std::uint64_t number = 0;
            if (std::from_chars(text, end, number).ec == std::errc()) return navgl::Value(number);
        }
    }
    double number = 0;
    // Read from the text and not widened from the float: 45.3f widened would be 45.29999923706,
    // while its text gives 45.3, the number a reader of the JSON sees.
    std::from_chars(text, end, number);
    return navgl::Value(number);
}

// Callers have made sure both numbers are finite.
void position(Writer& writer, double longitude, double latitude) {
    // GeoJSON puts the longitude first.
    writer.StartArray();
    writeFixed(writer, longitude, coordinateDecimals);
    writeFixed(writer, latitude, coordinateDecimals);
    writer.EndArray();
}

bool finite(double longitude, double latitude) { return std::isfinite(longitude) && std::isfinite(latitude); }

} // namespace

std::string escapeJsonString(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // A few spare bytes, so that a text with a handful of escapes need not grow the string.
    out.reserve(text.size() + 8);
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative, pass for a control
        // character and give an index outside `hex`.
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case 8: out += "\\b"; break;
        case 9: out += "\\t"; break;
        case 10: out += "\\n"; break;
        case 12: out += "\\f"; break;
        case 13: out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '/': out += "\\/"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 15];
            } else {
                // Bytes from 0x80 up go through unchanged, so multi-byte characters stay whole;
                // invalid UTF-8 is not repaired here.
                out += c;
            }
        }
    }
    return out;
}

// Tests a marker's numbers before any of its text is written, since the writer cannot take back
// what it has put out.
GeoJsonText markerFeatureCollection(const std::vector<std::shared_ptr<Marker>>& markers) {
    rapidjson::StringBuffer buffer;
    // A size hint of 140 bytes a marker, 1464 for ten; longer icons or texts just make the buffer
    // grow.
    buffer.Reserve(markers.size() * 140 + 64);
    Writer writer(buffer);
    GeoJsonText result;
    beginCollection(writer);
    for (std::size_t index = 0; index < markers.size(); ++index) {
        // The cast is unchecked, so what the list holds must be UserMarker objects; a null pointer
        // stays null.
        const auto* marker = static_cast<const UserMarker*>(markers[index].get());
        if (!marker) continue;
        if (!finite(marker->longitude, marker->latitude) || !std::isfinite(marker->angle)) {
            ++result.refused;
            continue;
        }
        beginFeature(writer, "Point");
        position(writer, marker->longitude, marker->latitude);
        // Closes the geometry; the two EndObject calls further down close the properties and the
        // feature.
        writer.EndObject();
        key(writer, "properties");
        writer.StartObject();
        key(writer, "imak");
        writeText(writer, marker->icon);
        key(writer, "i");
        // The position counts the markers left out too: in a list of a, null, b the marker b gets
        // 2, so the number can be used on the caller's list.
        writer.Uint64(index);
        if (marker->anchorKind == 0) {
            key(writer, "xx");
            writer.RawValue("0", 1, rapidjson::kNumberType);
            key(writer, "yy");
            writer.RawValue("-0.5", 4, rapidjson::kNumberType);
        }
        if (!marker->text.empty()) {
            key(writer, "t");
            writeText(writer, marker->text);
        }
        if (marker->angle != 0.0f) {
            key(writer, "an");
            writeFloat(writer, marker->angle);
        }
        writer.EndObject();
        writer.EndObject();
        ++result.written;
    }
    return finish(writer, buffer, std::move(result));
}

// Copies the values in up to two passes, first the positions in `placedFirst`, then the rest in
// list order. Markers changed later do not affect this object.
MarkerFeatures::MarkerFeatures(const std::vector<std::shared_ptr<Marker>>& markers,
                               const std::vector<std::size_t>& placedFirst) {
    values.reserve(markers.size());
    auto add = [&](std::size_t index) {
        const auto* marker = static_cast<const UserMarker*>(markers[index].get());
        if (!marker) return;
        if (!finite(marker->longitude, marker->latitude) || !std::isfinite(marker->angle)) {
            ++refusedCount;
            return;
        }
        values.push_back(Entry{marker->longitude, marker->latitude, index, marker->angle, marker->anchorKind,
                               validText(marker->icon), validText(marker->text)});
    };
    // Stays empty when nothing is to come first, and the second pass then takes each marker
    // without a lookup.
    std::vector<bool> first;
    if (!placedFirst.empty()) {
        first.assign(markers.size(), false);
        for (const std::size_t index : placedFirst) {
            // For four markers and `placedFirst` 2, 9, 2, 0 the 9 is outside and the second 2 is
            // already marked, so the order becomes 2, 0, 1, 3.
            if (index >= markers.size() || first[index]) continue;
            // Marked even if `add` refuses the marker, or the second pass would count it as
            // refused again.
            first[index] = true;
            add(index);
        }
    }
    for (std::size_t index = 0; index < markers.size(); ++index)
        if (first.empty() || !first[index]) add(index);
}

// Reads the stored entries and changes nothing, so it can be called repeatedly and builds a new
// collection each time.
navgl::FeatureCollection MarkerFeatures::make() const {
    navgl::FeatureCollection features;
    features.reserve(values.size());
    std::vector<navgl::CompactPropertyMap::value_type> properties;
    // Six is the most one marker can have: imak, i, xx, yy, t and an.
    properties.reserve(6);
    for (const Entry& value : values) {
        navgl::Feature& feature = features.emplace_back();
        feature.geometry = navgl::geometry::point<double>(value.longitude, value.latitude);
        properties.clear();
        properties.emplace_back("imak", value.icon);
        properties.emplace_back("i", value.index);
        if (value.anchorKind == 0) {
            // Unsigned 0 and double -0.5 are the types a JSON reader gives the "0" and "-0.5" of
            // the text form.
            properties.emplace_back("xx", std::uint64_t(0));
            properties.emplace_back("yy", -0.5);
        }
        if (!value.text.empty()) properties.emplace_back("t", value.text);
        if (value.angle != 0.0f) properties.emplace_back("an", floatAsRead(value.angle));
        feature.properties = navgl::CompactPropertyMap::fromEntries(properties);
    }
    return features;
}

QVariantMap deferredGeoJsonSource(SharedDeferredFeatures features) {
    QVariantMap description;
    description.insert(QStringLiteral("type"), QStringLiteral("geojson"));
    // The shared pointer can travel in a QVariant because the header declares its type with
    // Q_DECLARE_METATYPE.
    description.insert(QStringLiteral("data"), QVariant::fromValue(std::move(features)));
    return description;
}

GeoJsonText lineFeatureCollection(const std::vector<std::shared_ptr<std::vector<CLLocationCoordinate2D>>>& segments,
                                  const std::vector<std::string>& labels) {
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    GeoJsonText result;
    beginCollection(writer);
    for (std::size_t s = 0; s < segments.size(); ++s) {
        const auto& segment = segments[s];
        if (!segment || segment->empty()) continue;
        // One bad vertex takes out the whole line. The vertices are checked in a pass of their
        // own, before beginFeature has written anything.
        bool allFinite = true;
        for (const CLLocationCoordinate2D& vertex : *segment) {
            allFinite = allFinite && finite(vertex.longitude, vertex.latitude);
        }
        if (!allFinite) {
            ++result.refused;
            continue;
        }
        beginFeature(writer, "LineString");
        writer.StartArray();
        for (const CLLocationCoordinate2D& vertex : *segment) position(writer, vertex.longitude, vertex.latitude);
        writer.EndArray();
        writer.EndObject();
        key(writer, "properties");
        writer.StartObject();
        // `s` counts skipped segments as well, so labels stay beside their segments; a label list
        // that is too short leaves the last segments without one.
        const std::string* label = s < labels.size() ? &labels[s] : nullptr;
        if (label && !label->empty()) {
            key(writer, "t");
            writeText(writer, *label);
            result.anyLabel = true;
        }
        writer.EndObject();
        writer.EndObject();
        ++result.written;
    }
    return finish(writer, buffer, std::move(result));
}

LineFeatures::LineFeatures(const std::vector<std::shared_ptr<std::vector<CLLocationCoordinate2D>>>& segments,
                           const std::vector<std::string>& labels) {
    std::size_t total = 0;
    // Counts refused segments too, so this is an upper bound and the vertices are allocated once.
    for (const auto& segment : segments) total += segment ? segment->size() : 0;
    vertices.reserve(total);
    for (std::size_t s = 0; s < segments.size(); ++s) {
        const auto& segment = segments[s];
        if (!segment || segment->empty()) continue;
        const std::size_t begin = vertices.size();
        bool allFinite = true;
        for (const CLLocationCoordinate2D& vertex : *segment) {
            allFinite = allFinite && finite(vertex.longitude, vertex.latitude);
            // Copied while being checked; a bad segment is undone by cutting the array back to
            // `begin`. With 5 vertices stored, a bad segment of 3 brings it to 8 and then back to
            // 5.
            vertices.emplace_back(vertex.longitude, vertex.latitude);
        }
        if (!allFinite) {
            vertices.resize(begin);
            ++refusedCount;
            continue;
        }
        const std::string* label = s < labels.size() ? &labels[s] : nullptr;
        // Just the end is stored, as a line begins where the one before it ends: lines of 3 and 2
        // vertices have the ends 3 and 5.
        lines.push_back(Line{vertices.size(), label ? validText(*label) : std::string()});
        labelled = labelled || !lines.back().label.empty();
    }
}

navgl::FeatureCollection LineFeatures::make() const {
    navgl::FeatureCollection features;
    features.reserve(lines.size());
    std::size_t begin = 0;
    for (const Line& line : lines) {
        navgl::Feature& feature = features.emplace_back();
        feature.geometry = navgl::geometry::line_string<double>(vertices.begin() + std::ptrdiff_t(begin),
                                                                vertices.begin() + std::ptrdiff_t(line.end));
        if (!line.label.empty()) feature.properties.emplace("t", line.label);
        // Holds because refused segments left no vertices behind; a gap in the array would shift
        // each later line.
        begin = line.end;
    }
    return features;
}

GeoJsonText pointFeatureCollection(const std::vector<std::pair<double, double>>& points) {
    rapidjson::StringBuffer buffer;
    buffer.Reserve(points.size() * 96 + 64);
    Writer writer(buffer);
    GeoJsonText result;
    beginCollection(writer);
    for (const auto& point : points) {
        if (!finite(point.first, point.second)) {
            ++result.refused;
            continue;
        }
        beginFeature(writer, "Point");
        position(writer, point.first, point.second);
        // Closes the geometry, and the next call the feature; no "properties" member is written.
        writer.EndObject();
        writer.EndObject();
        ++result.written;
    }
    return finish(writer, buffer, std::move(result));
}

// Filters while copying, so make() needs no checks and the size of `points` is the number of
// features.
PointFeatures::PointFeatures(const std::vector<std::pair<double, double>>& points_) {
    points.reserve(points_.size());
    for (const auto& point : points_) {
        if (finite(point.first, point.second)) {
            points.emplace_back(point.first, point.second);
        } else {
            ++refusedCount;
        }
    }
}

navgl::FeatureCollection PointFeatures::make() const {
    navgl::FeatureCollection features;
    features.reserve(points.size());
    for (const auto& point : points) features.emplace_back().geometry = point;
    return features;
}

} // namespace navglh
