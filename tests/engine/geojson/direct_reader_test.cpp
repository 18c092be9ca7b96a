// Reading GeoJSON text directly gives exactly what converting the parsed
// document gives: the same values, the same property order, the same
// faults with the same words.

#include "engine/base/json.hpp"
#include "engine/geojson/direct_reader.hpp"
#include "engine/geojson/geojson.hpp"
#include "engine/geojson/geojson_json.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace navgl;

namespace {

// The reading through a parsed document, as it was before the direct one.
std::optional<GeoJSON> throughDocument(const std::string& text, std::string& error) {
    rapidjson::Document document;
    if (std::optional<std::string> failure = parseJSON(document, text)) {
        error = *failure;
        return std::nullopt;
    }
    return geojson::toGeoJSON(document, error);
}

// Same result both ways; property order shows in the written text.
void expectSameAsDocument(const std::string& text) {
    std::string expectedError, error;
    const std::optional<GeoJSON> expected = throughDocument(text, expectedError);
    const std::optional<GeoJSON> got = geojson::parse(text, error);
    ASSERT_EQ(bool(got), bool(expected)) << text << "\n" << expectedError << " / " << error;
    if (expected) {
        EXPECT_EQ(*got, *expected) << text;
        EXPECT_EQ(geojson::stringify(*got), geojson::stringify(*expected)) << text;
    } else {
        EXPECT_EQ(error, expectedError) << text;
    }
}

const char* const readDirectly[] = {
    // The marker layer's own form.
    R"({"type":"FeatureCollection","features":[{"type":"Feature","geometry":{"type":"Point","coordinates":)"
    R"([-178.199990000000,-79.2]},"properties":{"imak":"qov_id_0","i":0,"xx":0,"yy":-0.5,"t":"AIS \"target\" 0",)"
    R"("an":45.3}},{"type":"Feature","geometry":{"type":"Point","coordinates":[1,2]},"properties":{"imak":"","i":1}}]})",
    // Members in any order, "type" last.
    R"({"features":[{"properties":{"b":1,"a":2},"geometry":{"coordinates":[[0,0],[1,1]],"type":"LineString"},)"
    R"("type":"Feature","id":7}],"type":"FeatureCollection"})",
    // Foreign members of every shape are skipped, also at the top.
    R"({"type":"FeatureCollection","bbox":[0,0,1,1],"style":{"type":"name","properties":{"name":"x"}},"features":[)"
    R"({"type":"Feature","title":"t","extra":[{"a":[1,{"b":null}]},true],"geometry":{"type":"Point",)"
    R"("bbox":[1,2,1,2],"coordinates":[1,2]},"properties":null}]})",
    // Every geometry, closed and open rings, positions with altitude and more.
    R"({"type":"GeometryCollection","geometries":[{"type":"Point","coordinates":[1.5,-2,99]},)"
    R"({"type":"MultiPoint","coordinates":[[1,2,[3]],[3,4]]},{"type":"LineString","coordinates":[]},)"
    R"({"type":"MultiLineString","coordinates":[[[0,0],[1,1]],[]]},)"
    R"({"type":"Polygon","coordinates":[[[0,0],[4,0],[4,4]],[[1,1],[2,1],[2,2],[1,1]],[]]},)"
    R"({"type":"MultiPolygon","coordinates":[[[[0,0],[1,0],[1,1]]],[]]},null,)"
    R"({"type":"GeometryCollection","geometries":[]}]})",
    // Identifiers of each kind, and the ones that are no identifier.
    R"({"type":"FeatureCollection","features":[{"type":"Feature","id":"a","geometry":null},)"
    R"({"type":"Feature","id":-4},{"type":"Feature","id":-0},{"type":"Feature","id":18446744073709551615},)"
    R"({"type":"Feature","id":-9223372036854775808},{"type":"Feature","id":1.5},{"type":"Feature","id":-2.5e300},)"
    R"({"type":"Feature","id":null},{"type":"Feature","id":true},{"type":"Feature","id":{"x":1}},)"
    R"({"type":"Feature","id":[1]}]})",
    // Property values of every kind, nested, with escaped and repeated names.
    R"({"type":"Feature","geometry":{"type":"Point","coordinates":[0,0]},"properties":{"n":-1,"u":3,)"
    R"("z":-0,"big":18446744073709551616,"d":0.1,"e":-1.5e-3,"s":"x\"y\u00e9\/","l":[true,false,null,[],[1,[2]]],)"
    R"("m":{"k":{},"k2":{"deep":["a",{"b":2}]},"k":3},"a\u0000b":1,"t\u0079pe":"not the type","n":"again"}})",
    // A property named crs is a property.
    R"({"type":"Feature","geometry":null,"properties":{"crs":{"type":"name","properties":{"name":"EPSG:3857"}}}})",
    // A bare feature, whose "type" comes after its members.
    R"({"geometry":{"type":"MultiPoint","coordinates":[]},"properties":{},"type":"Feature"})",
    // Blanks everywhere.
    " \n{ \"type\" : \"Point\" ,\t\"coordinates\" : [ 1 , 2 ] } \r\n",
};

const char* const leftToTheDocument[] = {
    // Faults of every kind.
    "",
    "{",
    R"({"type":"Point" "coordinates":[]})",
    "[1,2",
    "[]",
    "5",
    R"({"coordinates":[1,2]})",
    R"({"type":5})",
    R"({"type":"Circle","coordinates":[1,2]})",
    R"({"type":"Point"})",
    R"({"type":"Point","coordinates":[1]})",
    R"({"type":"Point","coordinates":["a","b"]})",
    R"({"type":"Point","coordinates":[[1,2]]})",
    R"({"type":"Point","coordinates":5})",
    R"({"type":"LineString","coordinates":{}})",
    R"({"type":"LineString","coordinates":[1,2]})",
    R"({"type":"Polygon","coordinates":[[1,2]]})",
    R"({"type":"FeatureCollection"})",
    R"({"type":"FeatureCollection","features":{}})",
    R"({"type":"FeatureCollection","features":[{"type":"Point","coordinates":[1,2]}]})",
    R"({"type":"FeatureCollection","features":[null]})",
    R"({"type":"FeatureCollection","features":[{"geometry":null}]})",
    R"({"type":"Feature","geometry":{"type":"Feature"}})",
    R"({"type":"Feature","geometry":{"type":"FeatureCollection","features":[]}})",
    R"({"type":"Feature","geometry":5})",
    R"({"type":"Feature","geometry":[]})",
    R"({"type":"Feature","geometry":null,"properties":3})",
    R"({"type":"Feature","properties":[]})",
    R"({"type":"GeometryCollection"})",
    R"({"type":"GeometryCollection","geometries":[5]})",
    R"({"type":"GeometryCollection","geometries":[{"type":"Feature"}]})",
    R"({"type":"Point","coordinates":[1,2]} trailing)",
    R"({"type":"Point","coordinates":[1e400,2]})",
    // Valid, but for the document to read: repeated members (the first
    // counts), extras that are not numbers, a byte order mark, deep nesting,
    // members of other types that a document never looks at.
    R"({"type":"Point","type":"LineString","coordinates":[1,2]})",
    R"({"type":"Feature","properties":{"a":1},"properties":{"b":2}})",
    R"({"type":"Point","coordinates":[1,2,"high"]})",
    "\xEF\xBB\xBF{\"type\":\"Point\",\"coordinates\":[1,2]}",
    R"({"type":"Feature","coordinates":"none","geometries":7,"features":3})",
    R"({"type":"Point","coordinates":[1,2],"geometry":"x","properties":5,"features":[1]})",
    // A coordinate reference system, taken or refused, at any level.
    R"({"type":"FeatureCollection","crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:OGC:1.3:CRS84"}},)"
    R"("features":[{"type":"Feature","geometry":{"type":"Point","coordinates":[10,54]},"properties":null}]})",
    R"({"type":"FeatureCollection","features":[],"crs":{"type":"name","properties":{"name":"EPSG:3857"}}})",
    R"({"type":"FeatureCollection","features":[{"type":"Feature","crs":null,"geometry":{"type":"Point",)"
    R"("crs":{"type":"EPSG","properties":{"code":32632}},"coordinates":[500000,6000000]}}]})",
};

std::string nested(int levels) {
    std::string value = "0";
    for (int i = 0; i < levels; ++i) value = "[" + value + "]";
    return R"({"type":"Feature","properties":{"a":)" + value + "}}";
}

} // namespace

TEST(GeoJSONDirectReader, ReadsWhatTheDocumentReads) {
    for (const char* text : readDirectly) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(geojson::detail::readDirect(text)) << "declined";
        expectSameAsDocument(text);
    }
}

TEST(GeoJSONDirectReader, LeavesFaultsAndOddFormsToTheDocument) {
    for (const char* text : leftToTheDocument) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(geojson::detail::readDirect(text)) << "read directly";
        expectSameAsDocument(text);
    }
    // A text with a NUL inside is read up to it, both ways.
    const char withNul[] = "{\"type\":\"Point\",\"coordinates\":[1,2]}\0{";
    expectSameAsDocument(std::string(withNul, sizeof withNul - 1));
}

TEST(GeoJSONDirectReader, DeepNestingGoesToTheDocumentAtTheLimit) {
    // The document counts the object and the properties as two levels.
    const int inside = int(geojson::detail::directDepthLimit) - 2;
    EXPECT_TRUE(geojson::detail::readDirect(nested(inside)));
    EXPECT_FALSE(geojson::detail::readDirect(nested(inside + 1)));
    for (int levels : {inside, inside + 1, 200, 300}) {
        SCOPED_TRACE(levels);
        expectSameAsDocument(nested(levels));
    }
}

// Texts cut short, with bytes dropped, doubled or replaced: whatever the
// direct reading accepts, the document reads the same.
TEST(GeoJSONDirectReader, DamagedTextsReadAsThroughTheDocument) {
    std::vector<std::string> seeds(std::begin(readDirectly), std::end(readDirectly));
    const char replacements[] = {'"', ',', ':', '[', ']', '{', '}', '0', '-', 'e', 'n', ' ', '\\'};
    uint32_t random = 12345;
    auto next = [&] {
        random = random * 1103515245u + 12345u;
        return random >> 8;
    };
    int accepted = 0;
    for (const std::string& seed : seeds) {
        for (int round = 0; round < 300; ++round) {
            std::string text = seed;
            const int edits = 1 + int(next() % 3);
            for (int e = 0; e < edits && !text.empty(); ++e) {
                const std::size_t at = next() % text.size();
                switch (next() % 4) {
                case 0: text.erase(at, 1); break;
                case 1: text.insert(at, 1, text[at]); break;
                case 2: text[at] = replacements[next() % sizeof replacements]; break;
                case 3: text.resize(at); break;
                }
            }
            std::string expectedError, error;
            const std::optional<GeoJSON> expected = throughDocument(text, expectedError);
            const std::optional<GeoJSON> got = geojson::parse(text, error);
            ASSERT_EQ(bool(got), bool(expected)) << text;
            if (expected) {
                ++accepted;
                ASSERT_EQ(*got, *expected) << text;
                ASSERT_EQ(geojson::stringify(*got), geojson::stringify(*expected)) << text;
            } else {
                ASSERT_EQ(error, expectedError) << text;
            }
        }
    }
    EXPECT_GT(accepted, 100); // the damage leaves many texts valid
}

// A large collection, the direct reader's main use: room for the features is
// made from the text's size, which must not change what is read.
TEST(GeoJSONDirectReader, LargeCollectionsOfUnevenFeatures) {
    std::string text = R"({"type":"FeatureCollection","features":[)";
    for (int i = 0; i < 3000; ++i) {
        if (i) text += ',';
        text += R"({"type":"Feature","geometry":{"type":"Point","coordinates":[)" + std::to_string(i % 360 - 180) +
                "," + std::to_string((i % 170) - 85) + R"(]},"properties":{"i":)" + std::to_string(i);
        if (i % 7 == 0) text += R"(,"t":")" + std::string(std::size_t(i % 200), 'x') + "\"";
        text += "}}";
    }
    text += R"(],"after":{"long":")" + std::string(5000, 'y') + "\"}}";
    const auto got = geojson::detail::readDirect(text);
    ASSERT_TRUE(got);
    ASSERT_EQ(std::get<FeatureCollection>(got->base()).size(), 3000u);
    expectSameAsDocument(text);
}

namespace {

// The text in pieces: each call gives the next bytes, at most `capacity` and
// at most `longest` (which cycles through 1 to `longest` when `uneven`), and
// notes the largest capacity asked for.
struct Pieces {
    std::string text;
    std::size_t longest = 0; // 0: as much as asked for
    bool uneven = false;
    std::size_t at = 0;
    std::size_t calls = 0;
    std::size_t largestAsked = 0;

    std::size_t operator()(char* into, std::size_t capacity) {
        largestAsked = std::max(largestAsked, capacity);
        std::size_t n = std::min(capacity, text.size() - at);
        if (longest) n = std::min(n, uneven ? 1 + calls % longest : longest);
        ++calls;
        std::memcpy(into, text.data() + at, n);
        at += n;
        return n;
    }
};

std::optional<GeoJSON> readInPieces(Pieces& pieces, std::size_t pieceSize) {
    const geojson::TextPieces read = [&pieces](char* into, std::size_t capacity) { return pieces(into, capacity); };
    return geojson::parsePieces(read, pieces.text.size(), pieceSize);
}

// Pieces end inside every kind of token: strings with escapes and
// characters of two, three and four bytes, numbers with signs, fractions
// and exponents, the literals, and the blanks between them.
const char* const cutEverywhere[] = {
    "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"id\":\"f\\u00e9\\ud83d\\ude00x\","
    "\"properties\":{\"name\":\"\xC3\x86r\xC3\xB8 \xE6\xB0\xB4 \xF0\x9F\x98\x80\",\"esc\":\"a\\\"b\\\\c\\/d\\n\\t\","
    "\"n\":-12.5e-3,\"big\":18446744073709551615,\"neg\":-9223372036854775808,\"t\":true,\"f\":false,\"z\":null,"
    "\"\xC3\xA6\\u0041\":[1.25E+2,-0,{\"k\":[]}]},\"geometry\":{\"type\":\"LineString\",\"coordinates\":"
    "[[-179.999999,-85.05112878],[1e-7,2E1]]}},\n\t {\"type\":\"Feature\",\"id\":12345678901,\"geometry\":"
    "{\"type\":\"Polygon\",\"coordinates\":[[[0,0],[1,0],[1,1]]]},\"properties\":null}]}",
};

} // namespace

// Reading the text a piece at a time gives what the whole text gives, however
// the pieces fall, and holds one piece at a time.
TEST(GeoJSONDirectReader, TextInPiecesReadsAsTheWholeText) {
    std::vector<std::string> texts(std::begin(readDirectly), std::end(readDirectly));
    texts.insert(texts.end(), std::begin(cutEverywhere), std::end(cutEverywhere));
    texts.push_back(nested(int(geojson::detail::directDepthLimit) - 2));
    struct Way {
        std::size_t pieceSize;
        std::size_t longest;
        bool uneven;
    };
    const Way ways[] = {{1, 0, false}, {2, 0, false}, {3, 0, false}, {7, 0, false}, {64, 0, false},
                        {1 << 20, 0, false}, {16, 5, true}, {1024, 3, false}};
    for (const std::string& text : texts) {
        std::string error;
        const std::optional<GeoJSON> whole = geojson::parse(text, error);
        ASSERT_TRUE(whole) << text << "\n" << error;
        for (const Way& way : ways) {
            SCOPED_TRACE(testing::Message() << "pieces of " << way.pieceSize << " (at most " << way.longest
                                            << (way.uneven ? ", uneven" : "") << "): " << text);
            Pieces pieces{text, way.longest, way.uneven};
            const std::optional<GeoJSON> got = readInPieces(pieces, way.pieceSize);
            ASSERT_TRUE(got) << "declined";
            EXPECT_EQ(*got, *whole);
            EXPECT_EQ(geojson::stringify(*got), geojson::stringify(*whole));
            EXPECT_EQ(pieces.largestAsked, way.pieceSize);
        }
    }
}

// Whatever the whole text leaves to the document, or any text cut short,
// the pieces decline, so that the caller reads the whole text and words the
// fault as always.
TEST(GeoJSONDirectReader, TextInPiecesDeclinesWhatNeedsTheWholeText) {
    std::vector<std::string> texts(std::begin(leftToTheDocument), std::end(leftToTheDocument));
    texts.push_back(nested(int(geojson::detail::directDepthLimit) - 1));
    for (const char* whole : cutEverywhere) {
        const std::string text = whole;
        for (std::size_t cut : {std::size_t(1), text.size() / 3, text.size() / 2, text.size() - 1})
            texts.push_back(text.substr(0, cut));
    }
    for (const std::string& text : texts) {
        for (std::size_t pieceSize : {1, 5, 4096}) {
            SCOPED_TRACE(testing::Message() << "pieces of " << pieceSize << ": " << text);
            Pieces pieces{text};
            EXPECT_FALSE(readInPieces(pieces, pieceSize));
        }
    }
}

// The room made for a large collection follows the size told; a size that
// is wrong or unknown changes nothing that is read.
TEST(GeoJSONDirectReader, TextInPiecesOfAnyToldSize) {
    std::string text = R"({"type":"FeatureCollection","features":[)";
    for (int i = 0; i < 2000; ++i) {
        if (i) text += ',';
        text += R"({"type":"Feature","id":)" + std::to_string(i) + R"(,"geometry":{"type":"Point","coordinates":[)" +
                std::to_string(i % 360 - 180) + ",1]}}";
    }
    text += "]}";
    std::string error;
    const std::optional<GeoJSON> whole = geojson::parse(text, error);
    ASSERT_TRUE(whole);
    for (std::size_t told : {std::size_t(0), text.size() / 10, text.size(), text.size() * 10}) {
        SCOPED_TRACE(told);
        Pieces pieces{text};
        const geojson::TextPieces read = [&pieces](char* into, std::size_t capacity) { return pieces(into, capacity); };
        const std::optional<GeoJSON> got = geojson::parsePieces(read, told, 1000);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, *whole);
    }
}
