/*
 * Checks how a map tile is cut into download cells and how three sets of string keys behave:
 * downloaded quads, selected quads and downloaded datasets. The cell count for a zoom feeds the
 * cell index, so both must agree on a tile of 8192 units a side. The sets are process-wide, so the
 * fixture resets them around each test, and call order matters within one: downloaded quads are
 * staged and then committed, while selections and datasets take effect at once.
 */
#include "engine/globals/download_grid.hpp"
#include "engine/globals/testing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class DownloadGrid : public ::testing::Test {
protected:
    // Leftovers from an earlier test in the same process would break checks such as the null
    // selected set, hence a reset before the body as well as after it.
    void SetUp() override { navgl::globals_detail::resetAllForTesting(); }
    void TearDown() override { navgl::globals_detail::resetAllForTesting(); }
};

TEST_F(DownloadGrid, CellsPerTileSide) {
    // The count is 2^(gridZoom - z) with the exponent held to 0..13. Grid 9 at zoom 7 gives 2^2 =
    // 4, at zoom 12 it stays at 1, and at zoom -40 the difference of 49 is cut to 13, giving 8192.
    struct Case { int32_t gridZoom; int32_t z; int32_t cells; };
    const Case cases[] = {
        {9, 9, 1}, {9, 12, 1}, {9, 7, 4}, {9, 0, 512}, {9, 8, 2},
        // A zoom difference of 13 is the largest one computed; anything
        // beyond is capped instead of overflowing the shift.
        {13, 0, 8192}, {20, 7, 8192}, {20, 8, 4096}, {20, 0, 8192},
        {31, 0, 8192}, {32, 0, 8192}, {40, 0, 8192}, {-5, 0, 1}, {9, -40, 8192},
    };
    for (const Case& c : cases) {
        navgl::setDownloadGridZoom(c.gridZoom);
        EXPECT_EQ(navgl::gridCellsPerTileSide(c.z), c.cells) << "grid " << c.gridZoom << " z " << c.z;
    }
}

TEST_F(DownloadGrid, CellIndexInTile) {
    // The index runs column by column: (x / size) * n + y / size, with size = 8192 / n. For n = 4
    // the size is 2048, so x = 8191, y = 0 lands in column 3, row 0, index 12.
    struct Case { int32_t n, x, y, index; };
    const Case cases[] = {
        {4, 8191, 0, 12}, {4, 0, 8191, 3}, {4, 0, 0, 0}, {4, 2048, 2047, 4},
        {1, 8191, 8191, 0}, {512, 8191, 8191, 512 * 511 + 511}, {8192, 1, 2, 8192 * 1 + 2},
        // Out-of-range cell counts are taken within 1..8192, never a zero cell size.
        {0, 8191, 8191, 0}, {-4, 100, 100, 0}, {16384, 3, 4, 8192 * 3 + 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(navgl::gridCellIndexInTile(c.n, c.x, c.y), c.index) << c.n << " " << c.x << " " << c.y;
}

TEST_F(DownloadGrid, LargeZoomDifferenceStaysUsable) {
    navgl::setDownloadGridZoom(30);
    const int32_t n = navgl::gridCellsPerTileSide(0);
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 8192);
    // The far corner must hit the last cell. At the cap of 8192 that is 8192 * 8192 - 1 =
    // 67108863, which still fits in int32_t.
    const int32_t last = navgl::gridCellIndexInTile(n, 8191, 8191);
    EXPECT_EQ(last, n * n - 1);
}

TEST_F(DownloadGrid, DownloadedQuadsGoLiveOnCommit) {
    navgl::addToTmpDownloadedQuads("9_100_200");
    navgl::addToTmpDownloadedQuads("9_100_201");
    EXPECT_FALSE(navgl::isQuadDownloaded("9_100_200")) << "pending only";
    navgl::commitTmpDownloadedQuads();
    EXPECT_TRUE(navgl::isQuadDownloaded("9_100_200"));
    EXPECT_TRUE(navgl::isQuadDownloaded("9_100_201"));
    EXPECT_FALSE(navgl::isQuadDownloaded("9_100_202"));

    navgl::addToTmpDownloadedQuads("9_1_1");
    EXPECT_TRUE(navgl::isQuadDownloaded("9_100_200")) << "the live set stays until the next commit";
    navgl::commitTmpDownloadedQuads();
    EXPECT_FALSE(navgl::isQuadDownloaded("9_100_200")) << "a commit replaces the whole set";
    EXPECT_TRUE(navgl::isQuadDownloaded("9_1_1"));

    navgl::commitTmpDownloadedQuads();
    EXPECT_FALSE(navgl::isQuadDownloaded("9_1_1")) << "commit without an add empties the live set";
}

TEST_F(DownloadGrid, SelectingQuads) {
    EXPECT_EQ(navgl::getSelectedQuads(), nullptr);
    EXPECT_FALSE(navgl::deselectQuad("a")) << "no set yet";
    navgl::clearSelectedQuads();
    EXPECT_EQ(navgl::getSelectedQuads(), nullptr) << "clearing does not create the set";

    navgl::selectQuad("a");
    navgl::selectQuad("b");
    navgl::selectQuad("a");
    EXPECT_TRUE(navgl::isQuadSelected("a"));
    EXPECT_TRUE(navgl::isQuadSelected("b"));
    // Holding this snapshot across the later deselect shows that a change publishes a new map and
    // leaves the old one alone.
    const auto held = navgl::getSelectedQuads();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->size(), 2u);
    EXPECT_EQ(held->at("a"), 1);

    EXPECT_FALSE(navgl::deselectQuad("c"));
    EXPECT_TRUE(navgl::deselectQuad("a"));
    EXPECT_FALSE(navgl::deselectQuad("a"));
    EXPECT_FALSE(navgl::isQuadSelected("a"));
    EXPECT_EQ(held->size(), 2u) << "a snapshot handed out never changes";
    EXPECT_EQ(navgl::getSelectedQuads()->size(), 1u);

    navgl::clearSelectedQuads();
    ASSERT_NE(navgl::getSelectedQuads(), nullptr) << "clearing keeps an empty set";
    EXPECT_TRUE(navgl::getSelectedQuads()->empty());
    EXPECT_FALSE(navgl::isQuadSelected("b"));
}

TEST_F(DownloadGrid, DatasetLookupForTiles) {
    EXPECT_FALSE(navgl::isDsnDownloadedForTile(7, 24, 49)) << "no set before the first sync";
    navgl::clearDownloadedDsns();
    EXPECT_FALSE(navgl::isDsnDownloadedForTile(7, 24, 49));

    navgl::addDownloadedDsn("7_24_49");
    struct Case { uint8_t z; uint32_t x, y; bool downloaded; };
    // Keys are zoom-7 tiles. Deeper tiles shift down to their ancestor: 9/97/198 becomes 97 >> 2 =
    // 24, 198 >> 2 = 49. Shallower ones shift up to a single top-left tile, so 5/6/12 misses
    // 7_24_49 although it covers it.
    const Case cases[] = {
        {7, 24, 49, true}, {9, 97, 198, true}, {14, 24 * 128 + 127, 49 * 128, true},
        {5, 6, 12, false}, // looks up 7_24_48
        {7, 24, 48, false}, {0, 0, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(navgl::isDsnDownloadedForTile(c.z, c.x, c.y), c.downloaded)
            << int(c.z) << "/" << c.x << "/" << c.y;

    navgl::addDownloadedDsn("7_24_48");
    EXPECT_TRUE(navgl::isDsnDownloadedForTile(5, 6, 12));
    navgl::addDownloadedDsn("7_0_0");
    EXPECT_TRUE(navgl::isDsnDownloadedForTile(0, 0, 0)) << "below 7: the top-left zoom-7 tile";

    navgl::clearDownloadedDsns();
    EXPECT_FALSE(navgl::isDsnDownloadedForTile(7, 24, 49));
}

} // namespace
