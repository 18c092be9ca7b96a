// Offline region definitions: the JSON form, its checks, and the tiles a
// definition covers for a source.

#include "engine/storage/offline.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace navgl {
namespace {

// Stands for an open upper end: the text form leaves out max_zoom for it, and reading a text
// without that member gives infinity back.
const double inf = std::numeric_limits<double>::infinity();

// The box and the pixel ratio of 1.1f are fixed here, so results from different calls differ by
// zoom range alone.
OfflineTilePyramidRegionDefinition region(double minZoom, double maxZoom = inf) {
    return OfflineTilePyramidRegionDefinition("mapsvc://styles/a/b", LatLngBounds::hull({ 54.1, 10.2 }, { 54.6, 11.0 }),
                                              minZoom, maxZoom, 1.1f);
}

TEST(OfflineRegionDefinition, TextFormRoundTrips) {
    const auto open = region(10);
    const std::string text = encodeOfflineRegionDefinition(open);
    // Pins three details: no max_zoom for an open range, whole numbers written with ".0", and the
    // float 1.1f widened to double, which prints as 1.100000023841858.
    EXPECT_EQ("{\"style_url\":\"mapsvc://styles/a/b\",\"bounds\":[54.1,10.2,54.6,11.0],\"min_zoom\":10.0,"
              "\"pixel_ratio\":1.100000023841858}",
              text);
    EXPECT_EQ(open, decodeOfflineRegionDefinition(text));
    EXPECT_TRUE(std::isinf(decodeOfflineRegionDefinition(text).maxZoom));

    // Covers quotes that need escaping in the URL, negative coordinates, a fractional maximum zoom
    // and a pixel ratio of zero.
    const auto closed = OfflineTilePyramidRegionDefinition("http://x/\"q\".json",
                                                           LatLngBounds::hull({ -1, -2 }, { 0, 0 }), 0, 14.5, 0);
    EXPECT_EQ(closed, decodeOfflineRegionDefinition(encodeOfflineRegionDefinition(closed)));
    EXPECT_NE(std::string::npos, encodeOfflineRegionDefinition(closed).find("\"max_zoom\":14.5"));

    // Coordinates whose shortest text a quick number reader misses by a bit.
    for (const double lon : { -172.43127776997827, 104.27470902233409, -9.146229953197121, -1.2000749099720313e+22 }) {
        SCOPED_TRACE(lon);
        // Both corners share the longitude, so the box has no width, and west and east must come
        // back exactly equal. The last value also shows that longitudes are not held to 180
        // degrees.
        const auto fine = OfflineTilePyramidRegionDefinition("s", LatLngBounds::hull({ 24.5, lon }, { 43.7, lon }), 8, 12, 1);
        EXPECT_EQ(fine, decodeOfflineRegionDefinition(encodeOfflineRegionDefinition(fine)));
    }
    // Zero with a large exponent, and a number too small for a double.
    const auto odd = decodeOfflineRegionDefinition(
        R"({"style_url":"s","bounds":[0.0,0e300,1.0,-1e299],"min_zoom":1e-400,"pixel_ratio":1.0})");
    // Bounds run latitude, longitude, latitude, longitude. The two longitudes are ordered by
    // value, so -1e299 becomes west and 0e300, which is plain zero, becomes east.
    EXPECT_EQ(-1e299, odd.bounds.west());
    EXPECT_EQ(0.0, odd.bounds.east());
    // 1e-400 underflows to zero instead of being refused as malformed.
    EXPECT_EQ(0.0, odd.minZoom);
}

TEST(OfflineRegionDefinition, DecodingRefusesWhatItCannotRead) {
    // Leaves out min_zoom and the braces, so each use has to add them.
    const std::string good = "\"style_url\":\"s\",\"bounds\":[1.0,2.0,3.0,4.0],\"pixel_ratio\":1.0";
    // Besides missing members and wrong types, the list pins that a number without a decimal point
    // is refused: 4 in the bounds, 0 as min_zoom and 3 as max_zoom each spoil an otherwise
    // readable text.
    const char* malformed[] = {
        "not json",
        "[]",
        "{\"bounds\":[1.0,2.0,3.0,4.0],\"min_zoom\":0.0,\"pixel_ratio\":1.0}",
        "{\"style_url\":\"s\",\"bounds\":[1.0,2.0,3.0],\"min_zoom\":0.0,\"pixel_ratio\":1.0}",
        "{\"style_url\":\"s\",\"bounds\":[1.0,2.0,3.0,4],\"min_zoom\":0.0,\"pixel_ratio\":1.0}",
        "{\"style_url\":\"s\",\"bounds\":[1.0,2.0,3.0,4.0],\"min_zoom\":0,\"pixel_ratio\":1.0}",
        "{\"style_url\":\"s\",\"bounds\":[1.0,2.0,3.0,4.0],\"min_zoom\":0.0,\"max_zoom\":3,\"pixel_ratio\":1.0}",
        "{\"style_url\":\"s\",\"bounds\":[1.0,2.0,3.0,4.0],\"min_zoom\":0.0}",
        "{\"style_url\":7,\"bounds\":[1.0,2.0,3.0,4.0],\"min_zoom\":0.0,\"pixel_ratio\":1.0}",
        "",
    };
    for (const char* text : malformed) {
        SCOPED_TRACE(text);
        // Caught by hand so that the message can be compared as well as the type. An exception of
        // another type leaves the loop and fails the test.
        try {
            decodeOfflineRegionDefinition(text);
            ADD_FAILURE() << "decoded";
        } catch (const std::runtime_error& ex) {
            EXPECT_STREQ("Malformed offline region definition", ex.what());
        }
    }
    EXPECT_NO_THROW(decodeOfflineRegionDefinition("{" + good + ",\"min_zoom\":0.0}"));
    // Readable text with impossible values raises other types than malformed text: latitude 95
    // gives a domain_error, a minimum of 5 above a maximum of 3 an invalid_argument. Both are
    // logic errors, so a handler for std::runtime_error does not catch them.
    EXPECT_THROW(decodeOfflineRegionDefinition(
                     "{\"style_url\":\"s\",\"bounds\":[95.0,2.0,3.0,4.0],\"min_zoom\":0.0,\"pixel_ratio\":1.0}"),
                 std::domain_error);
    EXPECT_THROW(decodeOfflineRegionDefinition(
                     "{\"style_url\":\"s\",\"bounds\":[1.0,2.0,3.0,4.0],\"min_zoom\":5.0,\"max_zoom\":3.0,"
                     "\"pixel_ratio\":1.0}"),
                 std::invalid_argument);
    // North-east first gives the same box.
    const auto a = decodeOfflineRegionDefinition("{" + good + ",\"min_zoom\":0.0}");
    const auto b = decodeOfflineRegionDefinition(
        "{\"style_url\":\"s\",\"bounds\":[3.0,4.0,1.0,2.0],\"min_zoom\":0.0,\"pixel_ratio\":1.0}");
    EXPECT_EQ(a.bounds, b.bounds);
}

TEST(OfflineRegionDefinition, ConstructorChecks) {
    const auto box = LatLngBounds::hull({ 0, 0 }, { 1, 1 });
    const double nan = std::nan("");
    struct Case {
        double minZoom, maxZoom;
        float ratio;
        bool ok;
    };
    // Equal zooms, an infinite maximum and a ratio of zero pass. An infinite minimum fails even
    // against an infinite maximum. NaN must fail on either side, although a bare "min > max"
    // comparison is false for it and would let it through.
    const Case cases[] = {
        { 3, 3, 1, true }, { 0, inf, 0, true }, { 5, 3, 1, false }, { -1, 3, 1, false }, { 0, -1, 1, false },
        { inf, inf, 1, false }, { nan, 3, 1, false }, { 0, nan, 1, false }, { 0, 3, -1, false },
        { 0, 3, float(inf), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.minZoom) + " " + std::to_string(c.maxZoom) + " " + std::to_string(c.ratio));
        if (c.ok) {
            EXPECT_NO_THROW(OfflineTilePyramidRegionDefinition("s", box, c.minZoom, c.maxZoom, c.ratio));
        } else {
            EXPECT_THROW(OfflineTilePyramidRegionDefinition("s", box, c.minZoom, c.maxZoom, c.ratio),
                         std::invalid_argument);
        }
    }
}

TEST(OfflineRegionDefinition, ZoomLevelsOfTheCover) {
    // Reduces each run of equal zooms to one entry, so tiles at 10, 10, 11 give { 10, 11 }.
    // Because just neighbours are merged, a level that came up again later would appear twice and
    // fail the comparison.
    auto zooms = [](const std::vector<OfflineTileID>& tiles) {
        std::vector<int> out;
        for (const auto& t : tiles)
            if (out.empty() || out.back() != t.z) out.push_back(t.z);
        return out;
    };
    const auto def = region(10);
    // The open range is cut off at the source's maximum of 14.
    EXPECT_EQ((std::vector<int>{ 10, 11, 12, 13, 14 }), zooms(def.tileCover(offline_source_type::Vector, 512, 0, 14)));
    // Tiles of 256 pixels are half as wide as those of 512, so zoom 10 needs tiles one level
    // deeper.
    EXPECT_EQ(11, zooms(def.tileCover(offline_source_type::Raster, 256, 0, 14)).front());
    // A minimum beyond the source's range gives no tiles; the source's deepest level is not used
    // in its place.
    EXPECT_TRUE(region(15).tileCover(offline_source_type::Vector, 512, 0, 14).empty());
    EXPECT_EQ(0u, region(15).tileCount(offline_source_type::Vector, 512, 0, 14));
    EXPECT_EQ((std::vector<int>{ 10, 11 }), zooms(region(10, 11.7).tileCover(offline_source_type::Vector, 512, 0, 14)));

    // The whole range up to zoom 255 ends; levels deeper than tile ids can
    // name are left out.
    const auto tiny = OfflineTilePyramidRegionDefinition("s", LatLngBounds::hull({ 54.1, 10.2 }, { 54.100001, 10.200001 }),
                                                         25, inf, 1);
    // The box is about a millionth of a degree wide, which keeps this affordable: at zoom 32 a
    // column spans 360 / 2^32 degrees, so the box still crosses only about a dozen columns.
    const auto deep = tiny.tileCover(offline_source_type::Vector, 512, 0, 255);
    EXPECT_EQ(32, zooms(deep).back());
    EXPECT_EQ(deep.size(), tiny.tileCount(offline_source_type::Vector, 512, 0, 255));
    // 1e300 fits no integer type, so the zoom has to be limited before it is converted.
    EXPECT_TRUE(OfflineTilePyramidRegionDefinition("s", LatLngBounds::hull({ 0, 0 }, { 1, 1 }), 1e300, inf, 1)
                    .tileCover(offline_source_type::Vector, 512, 0, 255)
                    .empty());

    // Count and cover agree.
    for (int z = 0; z <= 14; ++z) {
        const auto d = region(z, z);
        EXPECT_EQ(d.tileCover(offline_source_type::Vector, 512, 0, 22).size(),
                  d.tileCount(offline_source_type::Vector, 512, 0, 22))
            << z;
    }
}

TEST(OfflineTileCover, BoxCoverFromTheCentreOutward) {
    // A box inside one tile.
    const auto small = LatLngBounds::hull({ 54.15, 10.2 }, { 54.16, 10.3 });
    // At zoom 8 the edges fall at 190.2 / 360 * 256 = 135.25 and 190.3 / 360 * 256 = 135.32, both
    // in column 135.
    EXPECT_EQ(1u, offline::tileCount(small, 8, 512));
    ASSERT_EQ(1u, offline::tileCover(small, 8).size());
    EXPECT_EQ((OfflineTileID{ 8, 135, 82 }), offline::tileCover(small, 8)[0]);

    // The centre lies north of the equator, on the meridian between columns 1 and 2.
    const auto box = LatLngBounds::hull({ -10, -10 }, { 30, 10 });
    const auto cover = offline::tileCover(box, 2);
    ASSERT_EQ(4u, cover.size());
    // Nearest first; equal distances by column, then row.
    EXPECT_EQ((OfflineTileID{ 2, 1, 1 }), cover[0]);
    // Columns 1 and 2 mirror each other about the centre, so the lower column wins the tie. Row 2
    // follows because the centre lies in row 1.
    EXPECT_EQ((OfflineTileID{ 2, 2, 1 }), cover[1]);
    EXPECT_EQ((OfflineTileID{ 2, 1, 2 }), cover[2]);
    EXPECT_EQ((OfflineTileID{ 2, 2, 2 }), cover[3]);

    // Beyond the Mercator square, or upside down: nothing; reaching a pole is clamped.
    EXPECT_TRUE(offline::tileCover(LatLngBounds::hull({ 86, 0 }, { 89, 1 }), 3).empty());
    // Columns are 45 degrees wide at zoom 3, and -135.1 stops just short of column 1, which leaves
    // one column of eight rows.
    EXPECT_EQ(8u, offline::tileCover(LatLngBounds::hull({ -90, -180 }, { 90, -135.1 }), 3).size());
    EXPECT_EQ(1u, offline::tileCover(LatLngBounds::hull({ -90, -180 }, { 90, 180 }), 0).size());
}

TEST(OfflineTileCover, LongitudesPastTheAntimeridianCoverEachTileOnce) {
    using Tiles = std::vector<OfflineTileID>;
    // Longitude 170 falls at 350 / 360 * 4 = 3.89 and 190 at 4.11, so column 4 wraps to 0. The
    // expected order puts 3 before 0, so ties are settled on the column before wrapping. In the
    // last case the width, 3.4e308, overflows a double to infinity.
    const struct {
        const char* what;
        LatLngBounds box;
        int32_t z;
        Tiles tiles; // in cover order
    } cases[] = {
        // Columns 3 and 0 of zoom 2, rows 1 and 2.
        { "across the antimeridian", LatLngBounds::hull({ -10, 170 }, { 10, 190 }), 2,
          Tiles{ { 2, 3, 1 }, { 2, 3, 2 }, { 2, 0, 1 }, { 2, 0, 2 } } },
        { "a world away", LatLngBounds::hull({ -10, 530 }, { 10, 550 }), 2,
          Tiles{ { 2, 3, 1 }, { 2, 3, 2 }, { 2, 0, 1 }, { 2, 0, 2 } } },
        { "west of the world", LatLngBounds::hull({ 47.5, -550 }, { 47.7, -530 }), 2, Tiles{ { 2, 3, 1 }, { 2, 0, 1 } } },
        // Wider than the world: every column once.
        { "many worlds wide", LatLngBounds::hull({ 47.5, -122.5 }, { 47.7, 2022.1 }), 2,
          Tiles{ { 2, 0, 1 }, { 2, 1, 1 }, { 2, 2, 1 }, { 2, 3, 1 } } },
        { "a line far east", LatLngBounds::hull({ 0.5, 1e300 }, { 1, 1e300 }), 2, Tiles{} },
        { "a line far west", LatLngBounds::hull({ 0.5, -1e300 }, { 1, -1e300 }), 2, Tiles{} },
        { "as wide as there are numbers", LatLngBounds::hull({ 0.5, -1.7e308 }, { 1, 1.7e308 }), 1,
          Tiles{ { 1, 0, 0 }, { 1, 1, 0 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Tiles cover = offline::tileCover(c.box, c.z);
        EXPECT_EQ(c.tiles, cover);
        // The count has to drop repeated columns just as the cover does, or a box wider than the
        // world would count them several times.
        EXPECT_EQ(cover.size(), offline::tileCount(c.box, uint8_t(c.z), 512));
    }
}

TEST(OfflineTileCover, CoveringZoomLevel) {
    // Vector zooms round down and raster zooms round to nearest, so 10.5 gives 10 and 11. With 256
    // pixel tiles one level is added first: 11.5 rounds down to 11.
    EXPECT_EQ(10, offline::coveringZoomLevel(10.5, offline_source_type::Vector, 512));
    EXPECT_EQ(11, offline::coveringZoomLevel(10.5, offline_source_type::Raster, 512));
    EXPECT_EQ(11, offline::coveringZoomLevel(10.5, offline_source_type::Vector, 256));
}

} // namespace
} // namespace navgl
