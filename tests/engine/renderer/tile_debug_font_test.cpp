/*
 * Pins down the debug font twice over: the glyph table by widths and value counts, and
 * addDebugTextLine by the vertices and index pairs it appends to the caller's vectors. Positions
 * are expected at five tile units per glyph unit. Texts written side by side show how far the pen
 * moves.
 */
#include "engine/renderer/tile_debug_font.hpp"

#include <gtest/gtest.h>

using namespace navgl;

TEST(TileDebugFont, GlyphsOfTheSimplexFont) {
    ASSERT_NE(debugFontGlyph(' '), nullptr);
    EXPECT_EQ(debugFontGlyph(' ')->width, 16);
    EXPECT_EQ(debugFontGlyph(' ')->valueCount, 0);
    EXPECT_EQ(debugFontGlyph('!')->width, 10);
    EXPECT_EQ(debugFontGlyph('0')->width, 20);
    EXPECT_EQ(debugFontGlyph(31), nullptr);
    EXPECT_EQ(debugFontGlyph(127), nullptr);
    EXPECT_EQ(debugFontGlyph(0xC3), nullptr);
    for (int c = 32; c <= 126; ++c) {
        const DebugFontGlyph* g = debugFontGlyph(static_cast<unsigned char>(c));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->valueCount % 2, 0) << char(c);
        EXPECT_GT(g->width, 0) << char(c);
    }
}

TEST(TileDebugFont, ExclamationMarkIsABarAndADot) {
    std::vector<DebugTextVertex> v;
    std::vector<std::array<uint16_t, 2>> lines;
    addDebugTextLine("!", 200, v, lines);
    ASSERT_EQ(v.size(), 7u);
    // Strips of n points give n - 1 lines: two points for the bar and five for the dot make 1 + 4
    // = 5.
    ASSERT_EQ(lines.size(), 5u);  // one line for the bar, four for the dot
    EXPECT_EQ(v[0].x, 50 + 5 * 5);
    EXPECT_EQ(v[0].y, 200 - 21 * 5);
    EXPECT_EQ(v[1].y, 200 - 7 * 5);
    EXPECT_EQ(lines[0], (std::array<uint16_t, 2>{0, 1}));
    EXPECT_EQ(lines[1], (std::array<uint16_t, 2>{2, 3}));
    // The pen moved by 50 tile units: a second "!" starts 50 further right.
    std::vector<DebugTextVertex> v2;
    std::vector<std::array<uint16_t, 2>> l2;
    addDebugTextLine("!!", 200, v2, l2);
    EXPECT_EQ(v2[7].x, v2[0].x + 50);
}

TEST(TileDebugFont, SpacesAdvanceAndForeignBytesLeaveNoGap) {
    std::vector<DebugTextVertex> a, b, c;
    std::vector<std::array<uint16_t, 2>> la, lb, lc;
    addDebugTextLine("1 1", 400, a, la);
    addDebugTextLine("1\xC3\xA9 1", 400, b, lb);
    addDebugTextLine("11", 400, c, lc);
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k) EXPECT_EQ(a[k].x, b[k].x);
    // Both "1"s have equally many vertices and a space adds none, so this index is the second
    // digit's first vertex in either text.
    const size_t half = c.size() / 2;
    EXPECT_EQ(a[half].x - c[half].x, 16 * 5);  // the space's advance
    EXPECT_EQ(la.size(), lc.size());
}
