/*
 * Checks the reader, the writer and the conversion from a parsed rapidjson document, with short
 * texts written into each test. parse answers with an empty result and a message on failure, so
 * the reader tests either unwrap a good value through parseOk or compare the message. The writer
 * is tested by sending its text back through the reader and by comparing exact output for numbers
 * JSON cannot hold. The tests share no state and can run in any order.
 */
#include "engine/geojson/geojson.hpp"
#include "engine/geojson/geojson_json.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace navgl;
using navgl::geojson::parse;
using navgl::geojson::stringify;

namespace {

// ASSERT macros return without a value, so a function returning GeoJSON has to use EXPECT. After a
// failure the caller therefore goes on with a default GeoJSON, and a later std::get for another
// alternative throws, which gtest counts as a failure of the same test.
GeoJSON parseOk(const std::string& text) {
    std::string error;
    auto g = parse(text, error);
    EXPECT_TRUE(g) << text << " -> " << error;
    return g ? *g : GeoJSON();
}

// The result refers into g, so the GeoJSON must outlive it: keep it in a named variable, as the
// tests do, when the reference is stored. std::get throws if g holds a feature or a collection
// instead of a bare geometry.
const geometry::geometry<double>& geom(const GeoJSON& g) {
    return std::get<geometry::geometry<double>>(g.base());
}

} // namespace

TEST(GeoJSONReader, ReadsEveryGeometryType) {
    // A position may carry a third number; the altitude 99 is dropped and the point equals (1.5,
    // -2).
    auto p = parseOk(R"({"type":"Point","coordinates":[1.5,-2,99]})");
    EXPECT_EQ(geom(p), geometry::geometry<double>(geometry::point<double>(1.5, -2)));

    auto mp = parseOk(R"({"type":"MultiPoint","coordinates":[[1,2],[3,4]]})");
    EXPECT_EQ(std::get<geometry::multi_point<double>>(geom(mp).base()).size(), 2u);

    auto ls = parseOk(R"({"type":"LineString","coordinates":[[0,0],[1,1],[2,0]]})");
    const auto& line = std::get<geometry::line_string<double>>(geom(ls).base());
    // Has to be fatal: line[2] would be read past the end if fewer points came back.
    ASSERT_EQ(line.size(), 3u);
    EXPECT_EQ(line[2], geometry::point<double>(2, 0));

    auto mls = parseOk(R"({"type":"MultiLineString","coordinates":[[[0,0],[1,1]],[[2,2],[3,3]]]})");
    EXPECT_EQ(std::get<geometry::multi_line_string<double>>(geom(mls).base()).size(), 2u);

    // Four levels of brackets: polygons, rings, positions, numbers. The size checked below is the
    // number of polygons, each with a single ring here.
    auto mpoly = parseOk(
        R"({"type":"MultiPolygon","coordinates":[[[[0,0],[1,0],[1,1],[0,0]]],[[[5,5],[6,5],[6,6],[5,5]]]]})");
    EXPECT_EQ(std::get<geometry::multi_polygon<double>>(geom(mpoly).base()).size(), 2u);

    // A collection inside a collection stays nested: the outer one has two members, the point and
    // the inner collection, and the inner line is not lifted up beside them.
    auto gc = parseOk(R"({"type":"GeometryCollection","geometries":[
        {"type":"Point","coordinates":[1,2]},
        {"type":"GeometryCollection","geometries":[{"type":"LineString","coordinates":[[0,0],[1,1]]}]}]})");
    const auto& coll = std::get<geometry::geometry_collection<double>>(geom(gc).base());
    ASSERT_EQ(coll.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<geometry::geometry_collection<double>>(coll[1].base()));
}

TEST(GeoJSONReader, ClosesOpenPolygonRings) {
    // The outer ring gives three different positions, so the reader repeats the first to make
    // four. The hole already ends where it starts and stays at four; appending without looking
    // would make it five.
    auto g = parseOk(R"({"type":"Polygon","coordinates":[[[0,0],[4,0],[4,4]],[[1,1],[2,1],[2,2],[1,1]]]})");
    const auto& poly = std::get<geometry::polygon<double>>(geom(g).base());
    ASSERT_EQ(poly.size(), 2u);
    ASSERT_EQ(poly[0].size(), 4u);
    EXPECT_TRUE(poly[0].isClosed());
    EXPECT_EQ(poly[1].size(), 4u); // already closed: unchanged
}

TEST(GeoJSONReader, ReadsFeaturesWithPropertiesAndIds) {
    // The form of a number decides its type: 7 is expected as uint64_t, -3 as int64_t and 2.5 as
    // double. The largest value, 2^64 - 1, fits uint64_t but neither int64_t nor, exactly, a
    // double. The last two features have no properties member at all and are still accepted.
    auto g = parseOk(R"({"type":"FeatureCollection","features":[
        {"type":"Feature","id":7,"geometry":{"type":"Point","coordinates":[1,2]},
         "properties":{"name":"buoy","depth":-3,"big":18446744073709551615,"h":2.5,"lit":true,
                       "none":null,"list":[1,"a"],"obj":{"k":"v"}}},
        {"type":"Feature","id":"wreck-1","geometry":null,"properties":null},
        {"type":"Feature","id":-4,"geometry":{"type":"Point","coordinates":[0,0]}},
        {"type":"Feature","id":1.5,"geometry":{"type":"Point","coordinates":[0,0]}}]})");
    const auto& fc = std::get<FeatureCollection>(g.base());
    ASSERT_EQ(fc.size(), 4u);
    const auto& props = fc[0].properties;
    EXPECT_EQ(fc[0].id, FeatureIdentifier(uint64_t(7)));
    EXPECT_EQ(props.at("name"), Value(std::string("buoy")));
    EXPECT_EQ(props.at("depth"), Value(int64_t(-3)));
    EXPECT_EQ(props.at("big"), Value(uint64_t(18446744073709551615ull)));
    EXPECT_EQ(props.at("h"), Value(2.5));
    EXPECT_EQ(props.at("lit"), Value(true));
    EXPECT_TRUE(props.at("none").isNull());
    EXPECT_EQ(props.at("list"), Value(ValueList{Value(uint64_t(1)), Value(std::string("a"))}));
    EXPECT_EQ(props.at("obj"), Value(PropertyMap{{"k", Value(std::string("v"))}}));
    // Null geometry and null properties do not drop the feature: it keeps its place and its id,
    // with an empty geometry and an empty map.
    EXPECT_EQ(fc[1].id, FeatureIdentifier(std::string("wreck-1")));
    EXPECT_TRUE(std::holds_alternative<geometry::empty>(fc[1].geometry.base()));
    EXPECT_TRUE(fc[1].properties.empty());
    EXPECT_EQ(fc[2].id, FeatureIdentifier(int64_t(-4)));
    EXPECT_EQ(fc[3].id, FeatureIdentifier(1.5));
}

TEST(GeoJSONReader, SyntaxErrorsCarryOffsetAndMessage) {
    // The number in front is the zero-based offset where reading stopped. In the third text the
    // string "Point" ends at 14 and a space stands at 15, so the quote at 16 is where a comma was
    // due. The wording is rapidjson's own and is compared exactly.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "0 - The document is empty."},
        {"{", "1 - Missing a name for object member."},
        {R"({"type":"Point" "coordinates":[]})", "16 - Missing a comma or '}' after an object member."},
        {"[1,2", "4 - Missing a comma or ']' after an array element."},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parse(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(GeoJSONReader, StructureErrorsAreReported) {
    // Each text is valid JSON, so the refusal has to come from the checks on GeoJSON structure and
    // not from the syntax. Only the presence of a message is asked for, which leaves its wording
    // free to change.
    const char* bad[] = {
        "[]",
        R"({"coordinates":[1,2]})",
        R"({"type":5})",
        R"({"type":"Circle","coordinates":[1,2]})",
        R"({"type":"Point"})",
        R"({"type":"Point","coordinates":[1]})",
        R"({"type":"Point","coordinates":["a","b"]})",
        R"({"type":"LineString","coordinates":{}})",
        R"({"type":"FeatureCollection"})",
        R"({"type":"FeatureCollection","features":[{"type":"Point","coordinates":[1,2]}]})",
        R"({"type":"Feature","geometry":{"type":"Feature"}})",
        R"({"type":"Feature","geometry":null,"properties":3})",
        R"({"type":"GeometryCollection"})",
    };
    for (const char* text : bad) {
        // Made anew for each text, so a message left by the one before cannot satisfy the check.
        std::string error;
        EXPECT_FALSE(parse(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

// A document written before the current standard may name its coordinate
// reference system. The names of longitude and latitude on WGS84 read as a
// document without one (longitude first, the EPSG:4326 URN too); any other
// is refused with the name it gives, at whatever level it stands, instead
// of drawing metres as degrees.
TEST(GeoJSONReader, CoordinateReferenceSystemsOfOlderDocuments) {
    // The name is pasted in without escaping, so it must hold no quotes or backslashes.
    const auto named = [](const std::string& name) {
        return R"({"type":"name","properties":{"name":")" + name + R"("}})";
    };
    // The version between authority and code may be empty, a number such as 6.6 or left out, and
    // capitals make no difference. The older forms with a code or a urn member are taken too, and
    // a null crs counts as none.
    const std::string taken[] = {
        named("urn:ogc:def:crs:OGC:1.3:CRS84"),
        named("urn:ogc:def:crs:OGC::CRS84"),
        named("EPSG:4326"),
        named("urn:ogc:def:crs:EPSG::4326"),
        named("urn:ogc:def:crs:EPSG:6.6:4326"),
        named("urn:ogc:def:crs:EPSG:4326"),
        named("URN:OGC:DEF:CRS:EPSG::4326"),
        named("http://www.opengis.net/def/crs/EPSG/0/4326"),
        named("http://www.opengis.net/def/crs/OGC/1.3/CRS84"),
        R"({"type":"EPSG","properties":{"code":4326}})",
        R"({"type":"OGC","properties":{"urn":"urn:ogc:def:crs:OGC:1.3:CRS84"}})",
        "null",
    };
    // Longitude and latitude differ, so swapped axes would show in the comparison below.
    const std::string feature = R"({"type":"Feature","geometry":{"type":"Point","coordinates":[10.5,54.25]},)"
                                R"("properties":{"n":null}})";
    for (const std::string& crs : taken) {
        SCOPED_TRACE(crs);
        const GeoJSON g = parseOk(R"({"type":"FeatureCollection","crs":)" + crs + R"(,"features":[)" + feature + "]}");
        const auto& features = std::get<FeatureCollection>(g.base());
        ASSERT_EQ(features.size(), 1u);
        EXPECT_EQ(features[0].geometry, geometry::geometry<double>(geometry::point<double>(10.5, 54.25)));
    }

    const std::string only = " is not read: only longitude and latitude on WGS84 (CRS84, EPSG:4326) are";
    // Holds strings, not pointers, because the texts are put together at run time.
    struct Refused {
        std::string text;
        std::string error;
    };
    // 43260 begins with 4326, so the code has to be compared whole, and x in the version's place
    // is refused although the code fits. The crs may stand before or after the features. A bare
    // code 32633 is reported as EPSG:32633, and a link by its href.
    const Refused refused[] = {
        {R"({"type":"FeatureCollection","crs":)" + named("urn:ogc:def:crs:EPSG::3857") + R"(,"features":[)" + feature +
             "]}",
         "GeoJSON in the coordinate reference system urn:ogc:def:crs:EPSG::3857" + only},
        {R"({"type":"FeatureCollection","features":[],"crs":{"type":"EPSG","properties":{"code":32633}}})",
         "GeoJSON in the coordinate reference system EPSG:32633" + only},
        {R"({"type":"Point","coordinates":[1,2],"crs":)" + named("urn:ogc:def:crs:EPSG::43260") + "}",
         "GeoJSON in the coordinate reference system urn:ogc:def:crs:EPSG::43260" + only},
        {R"({"type":"Point","coordinates":[1,2],"crs":)" + named("urn:ogc:def:crs:EPSG:x:4326") + "}",
         "GeoJSON in the coordinate reference system urn:ogc:def:crs:EPSG:x:4326" + only},
        // Below the top: a feature's crs and a geometry's inside a collection.
        {R"({"type":"FeatureCollection","features":[{"type":"Feature","crs":)" + named("EPSG:27700") +
             R"(,"geometry":null}]})",
         "GeoJSON in the coordinate reference system EPSG:27700" + only},
        {R"({"type":"GeometryCollection","geometries":[{"type":"Point","coordinates":[1,2],"crs":)" +
             named("EPSG:2154") + "}]}",
         "GeoJSON in the coordinate reference system EPSG:2154" + only},
        {R"({"type":"Point","coordinates":[1,2],"crs":{"type":"link","properties":{"href":"http://example.com/crs",)"
         R"("type":"proj4"}}})",
         "GeoJSON in the coordinate reference system linked from http://example.com/crs" + only},
        {R"({"type":"Point","coordinates":[1,2],"crs":"EPSG:4326"})",
         "GeoJSON crs member names no coordinate reference system: it is not read"},
        {R"({"type":"Point","coordinates":[1,2],"crs":{"type":"name","properties":{}}})",
         "GeoJSON crs member of type name names no coordinate reference system: it is not read"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.text);
        std::string error;
        EXPECT_FALSE(parse(r.text, error));
        EXPECT_EQ(error, r.error);
    }
    // A property of that name is only a property.
    parseOk(R"({"type":"Feature","geometry":null,"properties":{"crs":"EPSG:3857"}})");
}

TEST(GeoJSONReader, HostileNestingIsRefusedWithoutCrashing) {
    // Unbalanced brackets far beyond any stack.
    std::string deep(200000, '[');
    std::string error;
    // The text is both too deep and unfinished, so no particular message is expected.
    EXPECT_FALSE(parse(deep, error));
    EXPECT_FALSE(error.empty());

    // Valid JSON nested too deeply inside properties and geometry collections.
    std::string props = R"({"type":"Feature","geometry":null,"properties":{"a":)";
    // Every bracket is closed, which leaves the depth as the only reason to refuse the text.
    props += std::string(5000, '[') + std::string(5000, ']') + "}}";
    error.clear();
    EXPECT_FALSE(parse(props, error));
    EXPECT_EQ(error, "GeoJSON nesting is too deep");

    std::string gc;
    // Each round opens an object and an array, so 2000 collections make 4000 levels of JSON.
    for (int i = 0; i < 2000; ++i) gc += R"({"type":"GeometryCollection","geometries":[)";
    for (int i = 0; i < 2000; ++i) gc += "]}";
    // The message expected next is the same as the last one, so without clearing it a stale text
    // would pass.
    error.clear();
    EXPECT_FALSE(parse(gc, error));
    EXPECT_EQ(error, "GeoJSON nesting is too deep");
}

TEST(GeoJSONWriter, RoundTripsThroughText) {
    const char* texts[] = {
        R"({"type":"Point","coordinates":[1.25,-2.5]})",
        R"({"type":"Polygon","coordinates":[[[0,0],[4,0],[4,4],[0,0]]]})",
        R"({"type":"GeometryCollection","geometries":[{"type":"MultiPoint","coordinates":[[1,2]]},
            {"type":"MultiLineString","coordinates":[[[0,0],[1,1]]]},
            {"type":"MultiPolygon","coordinates":[[[[0,0],[1,0],[1,1],[0,0]]]]}]})",
        R"({"type":"FeatureCollection","features":[{"type":"Feature","id":"a","geometry":
            {"type":"LineString","coordinates":[[0,0],[1,1]]},"properties":{"n":-1,"u":3,"d":0.1,
            "s":"x\"y","l":[true,null],"m":{"k":{}}}}]})",
    };
    // Values are compared, not texts, because spacing and number format may differ: a coordinate 1
    // is written as 1.0. The value 0.1 has no exact binary form, so enough digits must be written
    // to read back the same double. Two failed reads would compare equal, but parseOk has reported
    // them by then.
    for (const char* text : texts) {
        GeoJSON first = parseOk(text);
        GeoJSON second = parseOk(stringify(first));
        EXPECT_EQ(first, second) << text;
    }
}

TEST(GeoJSONWriter, WritesNonFiniteNumbersAsNull) {
    geometry::geometry<double> g = geometry::point<double>(NAN, 1);
    EXPECT_EQ(stringify(g), R"({"type":"Point","coordinates":[null,1.0]})");
    // A default feature has no geometry and no id: the first is written as null, the second is
    // left out.
    Feature f;
    f.properties["v"] = Value(INFINITY);
    EXPECT_EQ(stringify(f), R"({"type":"Feature","geometry":null,"properties":{"v":null}})");
}

TEST(GeoJSONConvert, ConvertsParsedValuesAndReportsErrors) {
    rapidjson::Document doc;
    doc.Parse(R"({"type":"Feature","geometry":{"type":"Point","coordinates":[3,4]},"properties":{}})");
    std::string error;
    auto g = geojson::toGeoJSON(doc, error);
    // Fatal, since g is dereferenced on the next line.
    ASSERT_TRUE(g);
    EXPECT_TRUE(std::holds_alternative<Feature>(g->base()));

    doc.Parse(R"({"type":"Nope"})");
    EXPECT_FALSE(geojson::toGeoJSON(doc, error));
    EXPECT_EQ(error, "unknown geometry type: Nope");
    // convert meets the same bad document but reports it by throwing, where toGeoJSON returns
    // nothing and fills in error.
    EXPECT_THROW(geojson::convert(doc), geojson::GeoJSONError);
}
