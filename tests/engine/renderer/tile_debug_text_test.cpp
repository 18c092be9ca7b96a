// The tile debug text: which lines are written on which baselines, and the
// UTC time format.

#include "engine/renderer/tile_debug_text.hpp"

#include <gtest/gtest.h>

using namespace navgl;

namespace {

// The geometry of the given lines written on their baselines.
std::vector<DebugTextVertex> written(const std::vector<std::pair<std::string, int>>& lines) {
    // Index pairs are collected because addDebugTextLine needs somewhere to put them, then
    // dropped; the cases compare vertices alone.
    std::vector<DebugTextVertex> vertices;
    std::vector<std::array<uint16_t, 2>> pieces;
    for (const auto& l : lines) addDebugTextLine(l.first, l.second, vertices, pieces);
    return vertices;
}

// Pairs have their own equality and can be printed by gtest, so a mismatch between two whole texts
// shows the coordinates.
std::vector<std::pair<int, int>> points(const std::vector<DebugTextVertex>& vertices) {
    std::vector<std::pair<int, int>> result;
    for (const auto& v : vertices) result.emplace_back(v.x, v.y);
    return result;
}

} // namespace

TEST(TileDebugText, LinesAndBaselinesFollowTheDebugBits) {
    // Tile 2/1/3 shown at overscaled zoom 3, which is why the text has "=>3" after the canonical
    // id.
    const OverscaledTileID id(3, 0, CanonicalTileID(2, 1, 3));
    const Timestamp modified = util::parseTimestamp(0);
    const Timestamp expires = util::parseTimestamp(1700000000);
    const std::string idText = "2/1/3=>3";
    struct Case {
        const char* name;
        DebugTextState state;
        std::vector<std::pair<std::string, int>> lines;
    };
    // The first case sets both times and both flags but no text bit, so data alone must not
    // produce a line. Baselines are handed out in order of the lines present: "modified" sits on
    // 200 alone, but on 400 below the state line.
    const Case cases[] = {
        {"no text bits", {true, true, modified, expires, MapDebugOptions::TileBorders}, {}},
        {"state, complete wins over renderable",
         {true, true, std::nullopt, std::nullopt, MapDebugOptions::ParseStatus},
         {{idText + " - complete", 200}}},
        {"state, renderable", {true, false, {}, {}, MapDebugOptions::ParseStatus}, {{idText + " - renderable", 200}}},
        {"state, pending", {false, false, {}, {}, MapDebugOptions::ParseStatus}, {{idText + " - pending", 200}}},
        {"times alone on 200 and 400",
         {false, false, modified, expires, MapDebugOptions::Timestamps},
         {{"modified: 1970-01-01 00:00:00", 200}, {"expires: 2023-11-14 22:13:20", 400}}},
        {"times need both", {false, false, modified, std::nullopt, MapDebugOptions::Timestamps}, {}},
        {"state and times on 200, 400, 600",
         {false, true, modified, expires, MapDebugOptions::ParseStatus | MapDebugOptions::Timestamps},
         {{idText + " - complete", 200},
          {"modified: 1970-01-01 00:00:00", 400},
          {"expires: 2023-11-14 22:13:20", 600}}},
    };
    for (const Case& c : cases) {
        const TileDebugTextBucket bucket(id, c.state, nullptr);
        EXPECT_EQ(points(bucket.vertices), points(written(c.lines))) << c.name;
        // One segment is expected even when no text is written; its two lengths are then 0.
        ASSERT_EQ(bucket.segments.size(), 1u) << c.name;
        EXPECT_EQ(bucket.segments[0].vertexLength, bucket.vertices.size()) << c.name;
        EXPECT_EQ(bucket.segments[0].indexLength, bucket.indices.size()) << c.name;
        EXPECT_EQ(bucket.state, c.state) << c.name;
    }
}

TEST(TileDebugText, UtcTimeText) {
    EXPECT_EQ(debugTimeText(util::parseTimestamp(0)), "1970-01-01 00:00:00");
    // A leap day in a century year: 2000 is divisible by 400, so February 29 exists.
    EXPECT_EQ(debugTimeText(util::parseTimestamp(951782400)), "2000-02-29 00:00:00");
}
