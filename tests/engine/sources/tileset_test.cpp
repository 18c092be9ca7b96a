// TileJSON to tileset: keys, defaults and messages.

#include "engine/sources/tileset.hpp"

#include "tests/support/fake_file_source.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

using namespace navgl;
using navgl::style::conversion::parseTileJSON;
using qovtest::LogCapture;

namespace {

// A failed parse is reported with its JSON and error text but does not stop the test. The empty
// Tileset returned in its place lets the caller's own checks still run, so a missing value is
// never dereferenced.
Tileset parseOk(const std::string& json) {
    std::string error;
    auto t = parseTileJSON(json, error);
    EXPECT_TRUE(t) << json << " -> " << error;
    return t ? *t : Tileset();
}

} // namespace

// The table covers two kinds of failure: text that is no JSON, reported as an offset and the
// parser's message, and valid JSON with a bad key. The unclosed object is 14 characters long, so
// its error sits at offset 14, the end of the input; "not json" breaks at offset 1, where "null"
// would need a "u".
TEST(TileJSON, FailuresAndTheirMessages) {
    struct Case {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({})", "source must have tiles"},
        {R"({"tiles":"a"})", "source tiles must be an array"},
        {R"({"tiles":["a",3]})", "source tiles member must be a string"},
        {R"({"tiles":["a"],"minzoom":-1})", "invalid minzoom"},
        {R"({"tiles":["a"],"minzoom":256})", "invalid minzoom"},
        {R"({"tiles":["a"],"minzoom":"3"})", "invalid minzoom"},
        {R"({"tiles":["a"],"maxzoom":300})", "invalid maxzoom"},
        {R"({"tiles":["a"],"attribution":5})", "source attribution must be a string"},
        {R"({"tiles":["a"],"gridzoom":"8"})", "invalid gridzom"},
        {R"({"tiles":["a"],"tileSize":"256"})", "invalid tileSize"},
        // The first failing key in reading order wins.
        {R"({"tiles":["a"],"tileSize":"x","minzoom":-4})", "invalid minzoom"},
        {R"({"tiles":["a"])", "14 - Missing a comma or '}' after an object member."},
        {"not json", "1 - Invalid value."},
    };
    for (const auto& c : cases) {
        // A fresh string for each case, so a message left by the case before cannot satisfy the
        // comparison.
        std::string error;
        EXPECT_FALSE(parseTileJSON(c.json, error)) << c.json;
        EXPECT_EQ(error, c.message) << c.json;
    }
}

// Fractions are cut, not rounded: 3.9 gives 3, 8.7 gives 8 and 256.5 gives 256. The first case
// also shows that an absent maxzoom becomes 22.
TEST(TileJSON, ZoomsAreTruncatedThroughFloat) {
    EXPECT_EQ(parseOk(R"({"tiles":["a"],"minzoom":3.9})").zoomRange, (ZoomRange{3, 22}));
    // 255 is the highest zoom accepted; 256 is a failure in the table above.
    EXPECT_EQ(parseOk(R"({"tiles":["a"],"minzoom":255,"maxzoom":255})").zoomRange, (ZoomRange{255, 255}));
    // The two limits are checked one by one and not against each other, so a minimum above the
    // maximum passes through unchanged.
    EXPECT_EQ(parseOk(R"({"tiles":["a"],"minzoom":10,"maxzoom":5})").zoomRange, (ZoomRange{10, 5}));
    EXPECT_EQ(parseOk(R"({"tiles":["a"],"gridzoom":8.7})").gridZoom, 8);
    EXPECT_EQ(parseOk(R"({"tiles":["a"]})").gridZoom, -1);
    EXPECT_EQ(parseOk(R"({"tiles":["a"],"tileSize":256.5})").tileSize, 256);
}

// A number out of range is not an error here, unlike a value of the wrong type: the parse
// succeeds, the field stays at -1 and a message is logged. The cases mark the edges: 0 and 30 are
// kept for gridzoom while -3 and 31 are not, and 1 and 65535 are kept for tileSize while 0 and
// 65536 are not.
TEST(TileJSON, OutOfRangeGridZoomAndTileSizeKeepTheDefault) {
    LogCapture log;
    struct Case {
        const char* json;
        int32_t gridZoom;
        int32_t tileSize;
    } cases[] = {
        {R"({"tiles":["a"],"gridzoom":-3})", -1, -1},
        {R"({"tiles":["a"],"gridzoom":31})", -1, -1},
        {R"({"tiles":["a"],"gridzoom":1e30})", -1, -1},
        {R"({"tiles":["a"],"gridzoom":0,"tileSize":1})", 0, 1},
        {R"({"tiles":["a"],"gridzoom":30,"tileSize":65535})", 30, 65535},
        {R"({"tiles":["a"],"tileSize":0})", -1, -1},
        {R"({"tiles":["a"],"tileSize":-256})", -1, -1},
        {R"({"tiles":["a"],"tileSize":65536})", -1, -1},
        {R"({"tiles":["a"],"tileSize":1e40})", -1, -1},
    };
    for (const auto& c : cases) {
        Tileset t = parseOk(c.json);
        EXPECT_EQ(t.gridZoom, c.gridZoom) << c.json;
        EXPECT_EQ(t.tileSize, c.tileSize) << c.json;
    }
    // The capture spans the whole loop, so these two checks ask only that each kind of message
    // appeared at least once.
    EXPECT_TRUE(log.find("ignoring gridzoom"));
    EXPECT_TRUE(log.find("ignoring tileSize"));
}

TEST(TileJSON, OptionalKeys) {
    Tileset full = parseOk(R"({"tiles":["a","b"],"scheme":"tms","attribution":"(c) charts",
        "extension":".mvt","center":[1,2,3]})");
    EXPECT_EQ(full.tiles, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(full.scheme, Tileset::Scheme::TMS);
    EXPECT_EQ(full.attribution, "(c) charts");
    EXPECT_EQ(full.extension, ".mvt");
    EXPECT_EQ(full.center, (std::array<float, 3>{{1, 2, 3}}));

    // The scheme is matched with its case: "tms" above is recognised, while "TMS" and a number
    // fall back to XYZ without failing the parse.
    EXPECT_EQ(parseOk(R"({"tiles":["a"],"scheme":"TMS"})").scheme, Tileset::Scheme::XYZ);
    EXPECT_EQ(parseOk(R"({"tiles":["a"],"scheme":1})").scheme, Tileset::Scheme::XYZ);
    EXPECT_EQ(parseOk(R"({"tiles":["a"],"extension":5})").extension, "");
    const std::array<float, 3> zero{{0, 0, 0}};
    // A centre counts only as an array of exactly three numbers in range; otherwise it stays at
    // zero and the parse still succeeds. In the last two, -91 lies beyond the latitude limit of
    // -90, and 1e39 exceeds what a float can hold, about 3.4e38.
    const char* ignoredCenters[] = {
        R"({"tiles":["a"],"center":[1,2]})",
        R"({"tiles":["a"],"center":[1,"2",3]})",
        R"({"tiles":["a"],"center":[1,2,3,4]})",
        R"({"tiles":["a"],"center":"1,2,3"})",
        R"({"tiles":["a"],"center":[10,-91,3]})",
        R"({"tiles":["a"],"center":[10,1e39,3]})",
    };
    for (const char* json : ignoredCenters) EXPECT_EQ(parseOk(json).center, zero) << json;
}

TEST(TileJSON, LogsTheCentre) {
    // The capture has to exist before the parse, as the message is logged during it.
    LogCapture log;
    parseOk(R"({"tiles":["a"]})");
    // The centre is logged even when the JSON has none, with six decimals for each number. The
    // blank after the closing quote is part of the text looked for.
    EXPECT_EQ(log.count("TileSetCenter: '0.000000,0.000000,0.000000' "), 1u);
    const auto* r = log.find("TileSetCenter");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->severity, EventSeverity::Warning);
    EXPECT_EQ(r->event, Event::ParseStyle);
}

TEST(TileJSON, EqualityIgnoresExtrasButNotCreationTime) {
    Tileset a({"t"}, ZoomRange{1, 2});
    // A copy takes over the creation time too, so the extras set below are the only difference
    // when the two are compared.
    Tileset b = a;
    b.attribution = "other";
    b.extension = ".x";
    b.gridZoom = 4;
    EXPECT_EQ(a, b);
    b.scheme = Tileset::Scheme::TMS;
    EXPECT_NE(a, b);
    // Copied from a and not from b, whose scheme has changed by now, so one nanosecond of creation
    // time is all that sets the two apart.
    Tileset c = a;
    c.createdAt += std::chrono::nanoseconds(1);
    EXPECT_NE(a, c);
}
