#include "fake_tile.hpp"

#include "engine/tiles/tile_cover.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace navgl;
using navgl::test::cameraAt;

namespace {

std::vector<std::string> texts(const std::vector<UnwrappedTileID>& ids) {
    std::vector<std::string> out;
    for (const auto& id : ids) out.push_back(toString(id));
    return out;
}

} // namespace

TEST(TileCover, CoveringZoomLevel) {
    using style::SourceType;
    struct Case {
        double zoom;
        SourceType type;
        uint16_t size;
        int32_t expected;
    };
    const Case cases[] = {
        {10.5, SourceType::Vector, 512, 10}, {10.5, SourceType::Raster, 512, 11},
        {10.5, SourceType::Vector, 256, 11}, {10.4, SourceType::Video, 512, 10},
        {10.5, SourceType::GeoJSON, 512, 10}, {3.0, SourceType::Raster, 256, 4},
        {0.2, SourceType::Vector, 1024, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(util::coveringZoomLevel(c.zoom, c.type, c.size), c.expected) << c.zoom << " " << c.size;
    }
}

TEST(TileCover, ViewportAtZoomZeroAndWiderThanTheWorld) {
    EXPECT_EQ(texts(util::tileCover(cameraAt({256, 256}, 0, 0, 0), 0)), (std::vector<std::string>{"0/0/0+0"}));

    // Centred on the antimeridian, the zoom-0 cover holds the one tile once
    // for each world copy in view.
    const auto copies = util::tileCover(cameraAt({1024, 512}, 0, 180, 1), 0);
    ASSERT_EQ(copies.size(), 2u);
    std::set<int> wraps;
    for (const auto& id : copies) {
        EXPECT_EQ(id.canonical, CanonicalTileID(0, 0, 0));
        wraps.insert(id.wrap);
    }
    EXPECT_EQ(wraps, (std::set<int>{-1, 0}));

    // An empty viewport covers nothing.
    EXPECT_TRUE(util::tileCover(TransformState(), 3).empty());
}

TEST(TileCover, ViewportOrderAndAntimeridian) {
    // 512 x 512 at zoom 2 centred at (0, 0): the four middle tiles of the
    // 4 x 4 world, equal distances ordered by x then y.
    EXPECT_EQ(texts(util::tileCover(cameraAt({512, 512}, 0, 0, 2), 2)),
              (std::vector<std::string>{"2/1/1+0", "2/1/2+0", "2/2/1+0", "2/2/2+0"}));

    // Slightly off centre the nearest tile comes first.
    const auto offset = util::tileCover(cameraAt({512, 512}, 10, 10, 2), 2);
    EXPECT_EQ(toString(offset.front()), "2/2/1+0");

    // Centred on the antimeridian at zoom 3 (180 wraps to -180): the last
    // columns of the world to the west and the first of the primary one.
    std::vector<std::string> across = texts(util::tileCover(cameraAt({1024, 512}, 0, 180, 3), 3));
    std::sort(across.begin(), across.end());
    EXPECT_EQ(across, (std::vector<std::string>{"3/0/3+0", "3/0/4+0", "3/7/3-1", "3/7/4-1"}));
    EXPECT_EQ(toString(util::tileCover(cameraAt({1024, 512}, 0, 179.9, 3), 3).front()), "3/7/3+0");

    // Rows beyond the poles are not listed: at zoom 1 a tall viewport sees
    // only the two rows of the world.
    for (const auto& id : util::tileCover(cameraAt({512, 2048}, 0, 0, 2), 1)) {
        EXPECT_LE(id.canonical.y, 1u);
    }
}

TEST(TileCover, PitchedAndRotatedViewports) {
    // A pitched camera sees more tiles towards the horizon; all stay unique.
    const auto flat = util::tileCover(cameraAt({800, 600}, 54, 10, 8), 8);
    const auto pitched = util::tileCover(cameraAt({800, 600}, 54, 10, 8, 0, 60), 8);
    EXPECT_GT(pitched.size(), flat.size());
    std::set<UnwrappedTileID> unique(pitched.begin(), pitched.end());
    EXPECT_EQ(unique.size(), pitched.size());
    EXPECT_EQ(pitched.front(), flat.front());

    const auto rotated = util::tileCover(cameraAt({800, 200}, 54, 10, 8, 90), 8);
    const auto upright = util::tileCover(cameraAt({200, 800}, 54, 10, 8), 8);
    EXPECT_EQ(std::set<UnwrappedTileID>(rotated.begin(), rotated.end()),
              std::set<UnwrappedTileID>(upright.begin(), upright.end()));
}

TEST(TileCover, BoundsCoverAndCount) {
    // One tile of zoom 1 exactly: its interior only.
    const auto quarter = util::tileCover(LatLngBounds::hull(LatLng(1, 1), LatLng(80, 179)), 1);
    EXPECT_EQ(texts(quarter), (std::vector<std::string>{"1/1/0+0"}));

    const auto world = util::tileCover(LatLngBounds::world(), 1);
    EXPECT_EQ(world.size(), 4u);

    EXPECT_TRUE(util::tileCover(LatLngBounds(LatLng(10, 0), LatLng(5, 10)), 3).empty());
    EXPECT_TRUE(util::tileCover(LatLngBounds(LatLng(0, 10), LatLng(5, 0)), 3).empty());
    EXPECT_TRUE(util::tileCover(LatLngBounds(LatLng(86, 0), LatLng(89, 10)), 3).empty());
    EXPECT_TRUE(util::tileCover(LatLngBounds(LatLng(-89, 0), LatLng(-86, 10)), 3).empty());

    EXPECT_EQ(util::tileCount(LatLngBounds::hull(LatLng(1, 1), LatLng(2, 2)), 4, 512), 1u);
    EXPECT_EQ(util::tileCount(LatLngBounds(LatLng(-85, -180), LatLng(85, 179.9)), 2, 512), 16u);
    EXPECT_EQ(util::tileCount(LatLngBounds(LatLng(-85, -180), LatLng(85, 179.9)), 2, 256), 16u);
}
