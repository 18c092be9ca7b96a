/*
 * Turns GeoJSON text or a parsed RapidJSON document into geometry, feature and feature collection
 * values, and writes such values back as JSON text. Reading tries the direct reader first; text
 * that it declines is parsed into a document, which convert walks by the type member, descending
 * through toFeature, toGeometry and toValueAt. Faults found on the walk are thrown by fail:
 * convert lets them out to its caller, while toGeoJSON turns them into an error string. Writing
 * goes through visitor structs that share one Writer by reference, so the order of their calls is
 * the order of the output.
 */
#include "engine/geojson/geojson.hpp"
#include "engine/base/json.hpp"
#include "engine/geojson/direct_reader.hpp"
#include "engine/geojson/geojson_json.hpp"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>
#include <string_view>

namespace navgl {
namespace geojson {

namespace {

using JSValue = rapidjson::Value;
using G = geometry::geometry<double>;

// Deeper nesting than this is refused, so hostile input cannot exhaust the stack.
constexpr int maxDepth = 256;

// Being noreturn, it may end a function that returns a value, and code after a failed check can
// rely on that check.
[[noreturn]] void fail(const std::string& message) { throw GeoJSONError(message); }

// Returns the first member of that name, or nullptr when there is none; a member holding JSON null
// still gives a pointer, so callers can tell absent from null. The value must be an object, as
// FindMember requires, and the pointer is only good while the document lives.
const JSValue* member(const JSValue& object, const char* name) {
    auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// Values after the second, such as an altitude, are ignored: [10, 20, 5] gives the point (10, 20).
// Integers are accepted and widened to double.
geometry::point<double> toPoint(const JSValue& v) {
    if (!v.IsArray() || v.Size() < 2) fail("position must be an array of at least two numbers");
    if (!v[0].IsNumber() || !v[1].IsNumber()) fail("position members must be numbers");
    return {v[0].GetDouble(), v[1].GetDouble()};
}

// Shared by multi points, line strings and polygon rings. An empty array gives an empty container,
// and one bad position fails the whole read.
template <class Container>
Container toPoints(const JSValue& v) {
    if (!v.IsArray()) fail("coordinates must be an array");
    Container out;
    out.reserve(v.Size());
    for (const auto& p : v.GetArray()) out.push_back(toPoint(p));
    return out;
}

geometry::polygon<double> toPolygon(const JSValue& v) {
    if (!v.IsArray()) fail("coordinates must be an array");
    geometry::polygon<double> poly;
    poly.reserve(v.Size());
    for (const auto& r : v.GetArray()) {
        auto ring = toPoints<geometry::linear_ring<double>>(r);
        // Makes each ring end on its first point: a ring of the points A, B, C is stored as A, B,
        // C, A, while A, B, C, A stays as it is. The empty check must come first, since front and
        // back need an element.
        if (!ring.empty() && ring.front() != ring.back()) ring.push_back(ring.front());
        poly.push_back(std::move(ring));
    }
    return poly;
}

// ---- coordinate reference systems ----

// ASCII letters only, whatever the process's locale.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool equalNoCase(std::string_view a, std::string_view b) {
    // The sizes must be compared first: this form of std::equal takes no end for b and would read
    // past a shorter one.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

bool startsNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalNoCase(text.substr(0, prefix.size()), prefix);
}

bool endsNoCase(std::string_view text, std::string_view suffix) {
    // The size test also guards the subtraction, which is unsigned and would wrap for a text
    // shorter than the suffix.
    return text.size() >= suffix.size() && equalNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// The names that mean longitude and latitude on WGS84: OGC's CRS84 and
// EPSG's 4326, as URN ("urn:ogc:def:crs:EPSG::4326", with or without a
// version, or with the empty version's colon left out as some writers do),
// as web address or short ("EPSG:4326", "CRS84", "WGS84").
bool isLonLatWgs84(std::string_view name) {
    for (const char* shortName : {"EPSG:4326", "CRS84", "OGC:CRS84", "WGS84", "urn:ogc:def:crs:EPSG:4326",
                                  "urn:ogc:def:crs:OGC:CRS84"})
        if (equalNoCase(name, shortName)) return true;
    const auto versioned = [name](std::string_view prefix, std::string_view code) {
        // The length test keeps prefix and code from sharing characters.
        // "urn:ogc:def:crs:OGC:CRS84" passes both matches by using one colon twice, but has 25
        // characters against 20 + 6, so it is turned away here and accepted through the short
        // names above. Without the test the length in the next substr would wrap.
        if (!startsNoCase(name, prefix) || !endsNoCase(name, code) || name.size() < prefix.size() + code.size())
            return false;
        const std::string_view version = name.substr(prefix.size(), name.size() - prefix.size() - code.size());
        // What lies between prefix and code must be digits and dots:
        // "urn:ogc:def:crs:OGC:1.3:CRS84" leaves "1.3". An empty version, as in "EPSG::4326",
        // passes because all_of holds for an empty range.
        return std::all_of(version.begin(), version.end(),
                           [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
    };
    return versioned("urn:ogc:def:crs:OGC:", ":CRS84") || versioned("urn:ogc:def:crs:EPSG:", ":4326") ||
           versioned("http://www.opengis.net/def/crs/OGC/", "/CRS84") ||
           versioned("http://www.opengis.net/def/crs/EPSG/", "/4326");
}

// An empty result stands for absent, empty and unusable values alike, and callers treat it as
// nothing given. Integers are turned into decimal text, so a code may be written as 4326 or as
// "4326".
std::string stringMember(const JSValue& object, const char* name) {
    const JSValue* value = member(object, name);
    if (!value) return {};
    if (value->IsString()) return std::string(value->GetString(), value->GetStringLength());
    if (value->IsInt64()) return std::to_string(value->GetInt64());
    return {};
}

// A document written before the current standard may name its coordinate
// reference system in a "crs" member. Only one of longitude and latitude on
// WGS84 is read; any other (projected metres such as EPSG:3857 or a UTM
// zone) would be drawn as a plainly wrong picture, and is refused with its
// name. Positions are read longitude first whichever of these names is
// given: the old convention made EPSG:4326 latitude first, but nearly
// every writer put longitude first all the same, as the current standard
// does. A null crs names none and reads as no crs.
void checkCrs(const JSValue& object) {
    const JSValue* crs = member(object, "crs");
    if (!crs || crs->IsNull()) return;
    const char* const refused = "GeoJSON in the coordinate reference system ";
    const char* const only = " is not read: only longitude and latitude on WGS84 (CRS84, EPSG:4326) are";
    const JSValue* properties = crs->IsObject() ? member(*crs, "properties") : nullptr;
    const std::string type = crs->IsObject() ? stringMember(*crs, "type") : std::string();
    // A crs that is not an object, for instance a bare string, ends here too, since both
    // properties and type are then left unset.
    if (!properties || !properties->IsObject() || type.empty())
        fail("GeoJSON crs member names no coordinate reference system: it is not read");
    std::string name;
    if (equalNoCase(type, "name")) {
        name = stringMember(*properties, "name");
    } else if (equalNoCase(type, "EPSG")) {
        const std::string code = stringMember(*properties, "code");
        // The prefix is added only to a code that is present, so that a missing one leaves name
        // empty and gets the message about naming no system, not one about "EPSG:".
        if (!code.empty()) name = "EPSG:" + code;
    } else if (equalNoCase(type, "OGC")) {
        name = stringMember(*properties, "urn");
    } else if (equalNoCase(type, "link")) {
        const std::string href = stringMember(*properties, "href");
        // A link is refused whatever it points to, as the address is never fetched; it only
        // appears in the message.
        fail(std::string(refused) + "linked from " + (href.empty() ? std::string("nowhere") : href) + only);
    }
    // A type that none of the branches knows also arrives here with an empty name.
    if (name.empty()) fail("GeoJSON crs member of type " + type + " names no coordinate reference system: it is not read");
    if (!isLonLatWgs84(name)) fail(refused + name + only);
}

G toGeometry(const JSValue& v, int depth);

// Expects v to be an object whose type member was already read by typeOf. The crs is checked for
// every geometry, including those nested in a collection, so a refused system deep inside fails
// the whole read.
G toGeometryOfType(const std::string& type, const JSValue& v, int depth) {
    checkCrs(v);
    if (type == "GeometryCollection") {
        const JSValue* geoms = member(v, "geometries");
        if (!geoms || !geoms->IsArray()) fail("GeometryCollection must have a geometries array");
        geometry::geometry_collection<double> gc;
        gc.reserve(geoms->Size());
        for (const auto& g : geoms->GetArray()) gc.push_back(toGeometry(g, depth + 1));
        return G(std::move(gc));
    }
    static const char* const known[] = {"Point", "MultiPoint", "LineString", "MultiLineString", "Polygon",
                                        "MultiPolygon"};
    // Checked before coordinates are looked up, so a misspelt type is reported as unknown even
    // when coordinates are missing too.
    if (std::none_of(std::begin(known), std::end(known), [&](const char* k) { return type == k; }))
        fail("unknown geometry type: " + type);
    const JSValue* coords = member(v, "coordinates");
    if (!coords) fail(type + " geometry must have coordinates");
    if (type == "Point") return G(toPoint(*coords));
    if (type == "MultiPoint") return G(toPoints<geometry::multi_point<double>>(*coords));
    if (type == "LineString") return G(toPoints<geometry::line_string<double>>(*coords));
    if (type == "MultiLineString") {
        if (!coords->IsArray()) fail("coordinates must be an array");
        geometry::multi_line_string<double> ml;
        for (const auto& l : coords->GetArray()) ml.push_back(toPoints<geometry::line_string<double>>(l));
        return G(std::move(ml));
    }
    if (type == "Polygon") return G(toPolygon(*coords));
    if (type == "MultiPolygon") {
        if (!coords->IsArray()) fail("coordinates must be an array");
        geometry::multi_polygon<double> mp;
        for (const auto& p : coords->GetArray()) mp.push_back(toPolygon(p));
        return G(std::move(mp));
    }
    // Every name in known has a branch above, so this is reached only if a name is added to the
    // list without one.
    fail("unknown geometry type: " + type);
}

std::string typeOf(const JSValue& v) {
    if (!v.IsObject()) fail("GeoJSON value must be an object");
    const JSValue* type = member(v, "type");
    if (!type) fail("GeoJSON object must have a type");
    if (!type->IsString()) fail("GeoJSON type must be a string");
    return std::string(type->GetString(), type->GetStringLength());
}

G toGeometry(const JSValue& v, int depth) {
    // Depth grows by one per nested collection: members of a top-level collection are at 1, as is
    // the geometry of a feature. Checking on entry stops the recursion before it goes further.
    if (depth > maxDepth) fail("GeoJSON nesting is too deep");
    // A null geometry is valid and becomes the empty geometry, which GeometryWriter writes as null
    // again.
    if (v.IsNull()) return G();
    std::string type = typeOf(v);
    if (type == "Feature" || type == "FeatureCollection") fail("expected a geometry, got " + type);
    return toGeometryOfType(type, v, depth);
}

// Copies a JSON value with everything below it, strings included, so the result does not depend on
// the document. When an object repeats a key the last value wins, because each one is assigned
// over the one before.
Value toValueAt(const JSValue& v, int depth) {
    if (depth > maxDepth) fail("GeoJSON nesting is too deep");
    switch (v.GetType()) {
    case rapidjson::kNullType: return NullValue();
    case rapidjson::kFalseType: return false;
    case rapidjson::kTrueType: return true;
    case rapidjson::kStringType: return std::string(v.GetString(), v.GetStringLength());
    case rapidjson::kNumberType:
        // The order decides the stored type: 5 becomes uint64_t, -5 fails the first test and
        // becomes int64_t, and 5.0 or an integer beyond 64 bits becomes a double. Swapping the
        // first two tests would store 5 as signed.
        if (v.IsUint64()) return v.GetUint64();
        if (v.IsInt64()) return v.GetInt64();
        return v.GetDouble();
    case rapidjson::kArrayType: {
        ValueList list;
        list.reserve(v.Size());
        for (const auto& e : v.GetArray()) list.push_back(toValueAt(e, depth + 1));
        return list;
    }
    case rapidjson::kObjectType: {
        PropertyMap map;
        for (const auto& m : v.GetObject())
            map[std::string(m.name.GetString(), m.name.GetStringLength())] = toValueAt(m.value, depth + 1);
        return map;
    }
    }
    return NullValue();
}

// Expects an object that typeOf has found to be a Feature. Absent geometry, properties or id leave
// the field as Feature constructs it, and null properties are treated like absent ones.
Feature toFeature(const JSValue& v) {
    checkCrs(v);
    Feature f;
    if (const JSValue* g = member(v, "geometry")) f.geometry = toGeometry(*g, 1);
    if (const JSValue* p = member(v, "properties")) {
        if (p->IsObject()) {
            std::vector<CompactPropertyMap::value_type> entries;
            entries.reserve(p->MemberCount());
            for (const auto& m : p->GetObject())
                entries.emplace_back(std::string(m.name.GetString(), m.name.GetStringLength()), toValueAt(m.value, 1));
            f.properties = CompactPropertyMap::fromEntries(entries);
        } else if (!p->IsNull()) {
            fail("feature properties must be an object or null");
        }
    }
    if (const JSValue* id = member(v, "id")) {
        // Uses the same order of number types as toValueAt. An id of another kind, such as null, a
        // boolean or an array, is passed over without an error and leaves the feature without one.
        if (id->IsUint64()) f.id = FeatureIdentifier(id->GetUint64());
        else if (id->IsInt64()) f.id = FeatureIdentifier(id->GetInt64());
        else if (id->IsNumber()) f.id = FeatureIdentifier(id->GetDouble());
        else if (id->IsString()) f.id = FeatureIdentifier(std::string(id->GetString(), id->GetStringLength()));
    }
    return f;
}

// ---- writing ----

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// JSON has no infinity or NaN, and the writer's Double refuses them without writing a value, which
// would leave a key or array slot empty. Null keeps the output well formed.
void writeNumber(Writer& w, double d) {
    if (std::isfinite(d)) w.Double(d);
    else w.Null();
}

void writePoint(Writer& w, const geometry::point<double>& p) {
    w.StartArray();
    writeNumber(w, p.x);
    writeNumber(w, p.y);
    w.EndArray();
}

template <class Points>
void writePoints(Writer& w, const Points& pts) {
    w.StartArray();
    for (const auto& p : pts) writePoint(w, p);
    w.EndArray();
}

void writePolygon(Writer& w, const geometry::polygon<double>& poly) {
    w.StartArray();
    for (const auto& r : poly) writePoints(w, r);
    w.EndArray();
}

// The length is passed along so that a string holding a zero character is written whole.
void writeString(Writer& w, const std::string& s) { w.String(s.data(), rapidjson::SizeType(s.size())); }

void writeGeometry(Writer& w, const G& g);

struct GeometryWriter {
    Writer& w;
    // Opens the object and stops right after the coordinates key. The caller must then write
    // exactly one value and close the object itself.
    void type(const char* t) {
        w.StartObject();
        w.Key("type");
        w.String(t);
        w.Key("coordinates");
    }
    // Stands in the place of a whole geometry object, so type must not be called first.
    void operator()(const geometry::empty&) { w.Null(); }
    void operator()(const geometry::point<double>& p) { type("Point"); writePoint(w, p); w.EndObject(); }
    void operator()(const geometry::multi_point<double>& p) { type("MultiPoint"); writePoints(w, p); w.EndObject(); }
    void operator()(const geometry::line_string<double>& p) { type("LineString"); writePoints(w, p); w.EndObject(); }
    void operator()(const geometry::multi_line_string<double>& ml) {
        type("MultiLineString");
        w.StartArray();
        for (const auto& l : ml) writePoints(w, l);
        w.EndArray();
        w.EndObject();
    }
    void operator()(const geometry::polygon<double>& p) { type("Polygon"); writePolygon(w, p); w.EndObject(); }
    void operator()(const geometry::multi_polygon<double>& mp) {
        type("MultiPolygon");
        w.StartArray();
        for (const auto& p : mp) writePolygon(w, p);
        w.EndArray();
        w.EndObject();
    }
    // Does not use type, because a collection carries geometries in place of coordinates. Each
    // member goes back through writeGeometry, so collections may nest.
    void operator()(const geometry::geometry_collection<double>& gc) {
        w.StartObject();
        w.Key("type");
        w.String("GeometryCollection");
        w.Key("geometries");
        w.StartArray();
        for (const auto& g : gc) writeGeometry(w, g);
        w.EndArray();
        w.EndObject();
    }
};

void writeGeometry(Writer& w, const G& g) { std::visit(GeometryWriter{w}, g.base()); }

void writeValue(Writer& w, const Value& v);

// One overload per kind of value; lists and maps return to writeValue for their elements. It is
// also called directly for feature ids and for the compact property map of a feature.
struct ValueWriter {
    Writer& w;
    void operator()(const NullValue&) { w.Null(); }
    void operator()(bool b) { w.Bool(b); }
    void operator()(uint64_t u) { w.Uint64(u); }
    void operator()(int64_t i) { w.Int64(i); }
    void operator()(double d) { writeNumber(w, d); }
    void operator()(const std::string& s) { writeString(w, s); }
    void operator()(const ValueList& l) {
        w.StartArray();
        for (const auto& e : l) writeValue(w, e);
        w.EndArray();
    }
    void operator()(const PropertyMap& m) {
        w.StartObject();
        for (const auto& kv : m) {
            w.Key(kv.first.data(), rapidjson::SizeType(kv.first.size()));
            writeValue(w, kv.second);
        }
        w.EndObject();
    }
    void operator()(const CompactPropertyMap& m) {
        w.StartObject();
        for (const auto& [key, value] : m) {
            w.Key(key.data(), rapidjson::SizeType(key.size()));
            writeValue(w, value);
        }
        w.EndObject();
    }
};

void writeValue(Writer& w, const Value& v) { std::visit(ValueWriter{w}, v.base()); }

void writeFeature(Writer& w, const Feature& f) {
    w.StartObject();
    w.Key("type");
    w.String("Feature");
    // The id is left out when unset, while geometry and properties are always written. The visit
    // keeps the kind of the id: a number 7 is written as 7, a string as "7".
    if (f.id) {
        w.Key("id");
        std::visit([&](const auto& id) { ValueWriter{w}(id); }, *f.id);
    }
    w.Key("geometry");
    writeGeometry(w, f.geometry);
    w.Key("properties");
    ValueWriter{w}(f.properties);
    w.EndObject();
}

struct GeoJSONWriter {
    Writer& w;
    void operator()(const G& g) { writeGeometry(w, g); }
    void operator()(const Feature& f) { writeFeature(w, f); }
    void operator()(const FeatureCollection& fc) {
        w.StartObject();
        w.Key("type");
        w.String("FeatureCollection");
        w.Key("features");
        w.StartArray();
        for (const auto& f : fc) writeFeature(w, f);
        w.EndArray();
        w.EndObject();
    }
};

// Buffer and writer live only for this call, so the text is copied out before they go. A fresh
// writer is needed for each document, as it tracks the nesting of what was written.
template <class T, class F>
std::string write(const T& value, F writer) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    writer(w, value);
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace

Value toValue(const rapidjson::Value& value) { return toValueAt(value, 0); }

GeoJSON convert(const rapidjson::Value& value) {
    // Fails for anything but an object, so a top-level null is an error here, unlike a null
    // geometry inside a feature.
    std::string type = typeOf(value);
    if (type == "FeatureCollection") {
        checkCrs(value);
        const JSValue* features = member(value, "features");
        if (!features || !features->IsArray()) fail("FeatureCollection must have a features array");
        FeatureCollection fc;
        fc.reserve(features->Size());
        for (const auto& f : features->GetArray()) {
            // Besides comparing the name, typeOf makes sure the element is an object, which the
            // member lookups in toFeature rely on.
            if (typeOf(f) != "Feature") fail("FeatureCollection members must be features");
            fc.push_back(toFeature(f));
        }
        return fc;
    }
    if (type == "Feature") return toFeature(value);
    return toGeometryOfType(type, value, 0);
}

// Error is set only on failure and otherwise left as it was, so callers should test the returned
// optional and not the string.
std::optional<GeoJSON> toGeoJSON(const rapidjson::Value& value, std::string& error) {
    try {
        return convert(value);
    } catch (const std::exception& e) {
        error = e.what();
        return std::nullopt;
    }
}

std::optional<GeoJSON> parse(std::string_view text, std::string& error) {
    if (std::optional<GeoJSON> direct = detail::readDirect(text)) return direct;
    // What the direct reading declines: read as a document, which words the
    // faults.
    rapidjson::Document doc;
    // The document is local and is gone on return; the converted value can outlive it because
    // strings were copied out of it.
    if (std::optional<std::string> failure = parseJSON(doc, text)) {
        error = std::move(*failure);
        return std::nullopt;
    }
    return toGeoJSON(doc, error);
}

// There is no second attempt through a document here and no error text: an empty result may mean
// faulty text or a valid form the direct reader declines.
std::optional<GeoJSON> parsePieces(const TextPieces& read, std::size_t size, std::size_t pieceSize) {
    return detail::readDirect(read, size, pieceSize);
}

std::string stringify(const GeoJSON& value) {
    return write(value, [](Writer& w, const GeoJSON& v) { std::visit(GeoJSONWriter{w}, v.base()); });
}

std::string stringify(const geometry::geometry<double>& value) {
    return write(value, [](Writer& w, const G& g) { writeGeometry(w, g); });
}

std::string stringify(const Feature& value) {
    return write(value, [](Writer& w, const Feature& f) { writeFeature(w, f); });
}

} // namespace geojson
} // namespace navgl
