/*
 * Checks how dash arrays become rows of distance values in a one-byte-per-pixel atlas. A square
 * pattern takes one row and a round one a band of 15, and the returned position points at the
 * middle of what was taken. Rows are handed out in the order of the requests, so the expected y
 * values depend on the calls before them, while repeated arrays reuse their first result.
 */
#include "engine/symbols/line_atlas.hpp"

#include "tests/engine/parser/test_support.hpp"

#include <gtest/gtest.h>

using namespace navgl;

namespace {

// Reads one distance byte; 128 marks a dash edge, larger values lie inside the dash and smaller
// ones in the gap.
uint8_t pixel(const LineAtlas& atlas, uint32_t row, uint32_t x) {
    return atlas.getImage().data[std::size_t(row) * atlas.getSize().width + x];
}

} // namespace

TEST(LineAtlas, SquareAndRoundDashRows) {
    LineAtlas atlas(Size(256, 512));
    EXPECT_TRUE(atlas.isDirty());
    // The atlas is dirty from the start, so without this call the later dirty check would say
    // nothing about the row just added.
    atlas.markUploaded();

    const LinePatternPos square = atlas.getDashPosition({2, 2}, LinePatternCap::Square);
    EXPECT_FLOAT_EQ(square.width, 4);
    EXPECT_FLOAT_EQ(square.height, 0);
    EXPECT_FLOAT_EQ(square.y, 0.5f / 512);
    EXPECT_TRUE(atlas.isDirty());
    struct Px {
        uint32_t x;
        int value;
    };
    // The pattern is 4 units over 256 pixels, 64 pixels a unit, with the dash from 0 to 128. Each
    // value is 128 plus or minus the pixels to the nearest edge: x = 32 gives 160, x = 192 gives
    // 128 − 64 = 64.
    for (const Px& p : {Px{0, 128}, Px{32, 160}, Px{64, 192}, Px{128, 128}, Px{129, 127}, Px{192, 64}}) {
        EXPECT_EQ(pixel(atlas, 0, p.x), p.value) << "x = " << p.x;
    }

    const LinePatternPos round = atlas.getDashPosition({2, 2}, LinePatternCap::Round);
    EXPECT_FLOAT_EQ(round.width, 4);
    EXPECT_FLOAT_EQ(round.height, 14.0f / 512);
    EXPECT_FLOAT_EQ(round.y, (1 + 7.5f) / 512);
    // Middle row of the band (row 1 + 7).
    EXPECT_EQ(pixel(atlas, 8, 0), 160);
    // Mid-gap gives 96 where the square row has 64: the round cap reaches 32 pixels, half a unit,
    // into the gap.
    EXPECT_EQ(pixel(atlas, 8, 192), 96);

    const LinePatternPos next = atlas.getDashPosition({1, 3}, LinePatternCap::Square);
    // Row 0 went to the square pattern and rows 1 to 15 to the round band, so this one lands in
    // row 16.
    EXPECT_FLOAT_EQ(next.y, 16.5f / 512);

    // One length: a single dash joined across the repeat.
    const LinePatternPos odd = atlas.getDashPosition({3}, LinePatternCap::Square);
    EXPECT_FLOAT_EQ(odd.width, 3);
    EXPECT_EQ(pixel(atlas, 17, 0), 255);
    EXPECT_EQ(pixel(atlas, 17, 255), 129);

    // Cached: the same array gives the same position without a new row.
    const uint64_t revision = atlas.revision();
    const LinePatternPos again = atlas.getDashPosition({2, 2}, LinePatternCap::Square);
    EXPECT_FLOAT_EQ(again.y, square.y);
    EXPECT_EQ(atlas.revision(), revision);
}

TEST(LineAtlas, RoundStartsAtRowZeroInAFreshAtlas) {
    LineAtlas atlas(Size(256, 512));
    const LinePatternPos round = atlas.getDashPosition({2, 2}, LinePatternCap::Round);
    EXPECT_FLOAT_EQ(round.y, 7.5f / 512);
    EXPECT_EQ(pixel(atlas, 7, 0), 160);
    EXPECT_EQ(pixel(atlas, 7, 192), 96);
    EXPECT_FLOAT_EQ(atlas.getDashPosition({2, 2}, LinePatternCap::Square).y, 15.5f / 512);
}

TEST(LineAtlas, OverflowAndUnusableArrays) {
    test::LogCapture log;
    LineAtlas atlas(Size(256, 512));
    // Each first length differs, so none is served from the cache: 34 bands of 15 rows fill 510 of
    // the 512 rows, and a further band cannot fit.
    for (int i = 0; i < 34; ++i) {
        const LinePatternPos pos = atlas.getDashPosition({float(i + 1), 1}, LinePatternCap::Round);
        ASSERT_GT(pos.width, 0) << i;
    }
    const LinePatternPos overflow = atlas.getDashPosition({100, 1}, LinePatternCap::Round);
    EXPECT_EQ(overflow.width, 0);
    EXPECT_EQ(overflow.y, 0);
    EXPECT_EQ(log.messages(EventSeverity::Warning, Event::OpenGL),
              std::vector<std::string>{"line atlas bitmap overflow"});
    // Cached: no second warning.
    atlas.getDashPosition({100, 1}, LinePatternCap::Round);
    EXPECT_EQ(log.messages(EventSeverity::Warning, Event::OpenGL).size(), 1u);
    // Rows 510 and 511 still take square patterns.
    EXPECT_FLOAT_EQ(atlas.getDashPosition({5, 5}, LinePatternCap::Square).y, 510.5f / 512);
    EXPECT_FLOAT_EQ(atlas.getDashPosition({6, 5}, LinePatternCap::Square).y, 511.5f / 512);

    LineAtlas fresh(Size(256, 512));
    for (const std::vector<float>& bad : {std::vector<float>{}, {0, 0}, {-1, 3}}) {
        const LinePatternPos pos = fresh.getDashPosition(bad, LinePatternCap::Square);
        EXPECT_EQ(pos.width, 0);
    }
    // Still row 0: an empty array, a zero total and a negative length return width 0 without using
    // up a row.
    EXPECT_FLOAT_EQ(fresh.getDashPosition({1, 1}, LinePatternCap::Square).y, 0.5f / 512);

    // Keys: both zeros hash alike; the cap and the order of lengths count.
    EXPECT_EQ(LineAtlas::dashKey({-0.0f, 2}, LinePatternCap::Round), LineAtlas::dashKey({0.0f, 2}, LinePatternCap::Round));
    EXPECT_NE(LineAtlas::dashKey({1, 2}, LinePatternCap::Round), LineAtlas::dashKey({1, 2}, LinePatternCap::Square));
    EXPECT_NE(LineAtlas::dashKey({1, 2}, LinePatternCap::Round), LineAtlas::dashKey({2, 1}, LinePatternCap::Round));
}
