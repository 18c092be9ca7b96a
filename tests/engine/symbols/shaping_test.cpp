#include "engine/symbols/shaping.hpp"

#include "symbol_fixtures.hpp"

#include <gtest/gtest.h>

using namespace navgl;
using style::SymbolAnchorType;
using style::TextJustifyType;

namespace {

ShapedText shape(const std::u16string& text, float maxWidth, SymbolAnchorType anchor, TextJustifyType justify,
                 WritingMode mode = WritingMode::Horizontal, std::array<float, 2> translate = {{0, 0}}) {
    static const Glyphs glyphs = testfix::fixedGlyphs();
    TextLineSplitter splitter;
    return shapeText(text, maxWidth, 24, anchor, justify, 0, translate, 24, mode, splitter, glyphs);
}

} // namespace

TEST(Shaping, SingleLineCentredOnTheAnchor) {
    const ShapedText s = shape(u"AB", 0, SymbolAnchorType::Center, TextJustifyType::Center);
    ASSERT_EQ(s.placedGlyphs.size(), 2u);
    EXPECT_FLOAT_EQ(s.placedGlyphs[0].x, -10);
    EXPECT_FLOAT_EQ(s.placedGlyphs[1].x, 0);
    EXPECT_FLOAT_EQ(s.placedGlyphs[0].y, -17);
    EXPECT_EQ(s.top, -12);
    EXPECT_EQ(s.bottom, 12);
    EXPECT_EQ(s.left, -10);
    EXPECT_EQ(s.right, 10);

    // The translation moves the box; truncated toward zero.
    const ShapedText t = shape(u"AB", 0, SymbolAnchorType::Top, TextJustifyType::Center, WritingMode::Horizontal,
                               {{5.7f, -3.9f}});
    EXPECT_EQ(t.top, -3);
    EXPECT_EQ(t.bottom, 21);
    EXPECT_EQ(t.left, -5);
}

TEST(Shaping, MultiLineJustificationAndAnchors) {
    // "AAA BBB" at a maximum width of 40 breaks after the space.
    const ShapedText left = shape(u"AAA BBB", 40, SymbolAnchorType::TopLeft, TextJustifyType::Left);
    ASSERT_EQ(left.placedGlyphs.size(), 6u);
    EXPECT_FLOAT_EQ(left.placedGlyphs[0].x, 0);
    EXPECT_FLOAT_EQ(left.placedGlyphs[2].x, 20);
    EXPECT_FLOAT_EQ(left.placedGlyphs[3].x, 0);
    EXPECT_FLOAT_EQ(left.placedGlyphs[0].y, -5);
    EXPECT_FLOAT_EQ(left.placedGlyphs[3].y, 19);
    EXPECT_EQ(left.top, 0);
    EXPECT_EQ(left.bottom, 48);
    EXPECT_EQ(left.left, 0);
    EXPECT_EQ(left.right, 30);

    const ShapedText right = shape(u"AAA BBB", 40, SymbolAnchorType::BottomRight, TextJustifyType::Right);
    ASSERT_EQ(right.placedGlyphs.size(), 6u);
    EXPECT_FLOAT_EQ(right.placedGlyphs[0].x, -30);
    EXPECT_FLOAT_EQ(right.placedGlyphs[2].x, -10);
    EXPECT_FLOAT_EQ(right.placedGlyphs[0].y, -53);
    EXPECT_FLOAT_EQ(right.placedGlyphs[5].y, -29);
    EXPECT_EQ(right.top, -48);
    EXPECT_EQ(right.bottom, 0);
    EXPECT_EQ(right.left, -30);
    EXPECT_EQ(right.right, 0);
}

TEST(Shaping, EmptyLinesCountAndMissingGlyphsAreSkipped) {
    // Two line feeds make an empty middle line that still takes its height.
    const ShapedText s = shape(u"A\n\nB", 100, SymbolAnchorType::Center, TextJustifyType::Center);
    ASSERT_EQ(s.placedGlyphs.size(), 2u);
    EXPECT_EQ(s.bottom - s.top, 72);
    EXPECT_FLOAT_EQ(s.placedGlyphs[1].y - s.placedGlyphs[0].y, 48);

    // 'Z' has an empty entry and 'a' none: neither is placed nor advanced.
    const ShapedText z = shape(u"AZaB", 0, SymbolAnchorType::Left, TextJustifyType::Left);
    ASSERT_EQ(z.placedGlyphs.size(), 2u);
    EXPECT_FLOAT_EQ(z.placedGlyphs[1].x, 10);
    EXPECT_EQ(z.right - z.left, 20);

    EXPECT_FALSE(shape(u"", 0, SymbolAnchorType::Center, TextJustifyType::Center).hasText());
}

TEST(Shaping, VerticalTextStandsUpright) {
    const std::u16string text{char16_t(0x4E00), char16_t(0x4E00), u'A'};
    const ShapedText s = shape(text, 0, SymbolAnchorType::Left, TextJustifyType::Left, WritingMode::Vertical);
    ASSERT_EQ(s.placedGlyphs.size(), 3u);
    EXPECT_TRUE(s.placedGlyphs[0].vertical);
    EXPECT_FALSE(s.placedGlyphs[2].vertical);
    // Upright glyphs advance by the vertical height, not their own 30.
    EXPECT_FLOAT_EQ(s.placedGlyphs[1].x, 24);
    EXPECT_FLOAT_EQ(s.placedGlyphs[2].x, 48);
    EXPECT_FLOAT_EQ(s.placedGlyphs[0].y, s.placedGlyphs[1].y);
    EXPECT_EQ(s.writingMode, WritingMode::Vertical);
}

TEST(Shaping, LineBreakTable) {
    const Glyphs glyphs = testfix::fixedGlyphs();
    struct Case {
        const char* name;
        std::u16string text;
        float maxWidth;
        WritingMode mode;
        std::set<std::size_t> breaks;
    };
    const std::vector<Case> cases = {
        {"line placement", u"AAA BBB", 0, WritingMode::Horizontal, {}},
        {"vertical", u"AAA BBB", 40, WritingMode::Vertical, {}},
        {"empty", u"", 40, WritingMode::Horizontal, {}},
        {"negative width", u"AAA BBB", -40, WritingMode::Horizontal, {}},
        {"tiny width", u"AA BB", 1e-30f, WritingMode::Horizontal, {3, 5}},
        {"two equal lines", u"AAA BBB", 40, WritingMode::Horizontal, {4, 7}},
        {"fits on one line", u"AAA BBB", 1000, WritingMode::Horizontal, {7}},
        {"line feed forces a break", u"A\nBBBBBB", 1000, WritingMode::Horizontal, {2, 8}},
        {"trailing line feed makes no candidate", u"AB\n", 1000, WritingMode::Horizontal, {3}},
        {"three lines", u"AA BB CC", 20, WritingMode::Horizontal, {3, 6, 8}},
        {"parenthesis is penalised", u"AAAA (BB", 40, WritingMode::Horizontal, {5, 8}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chooseLineBreaks(c.text, 0, c.maxWidth, c.mode, glyphs), c.breaks) << c.name;
    }

    TextLineSplitter splitter;
    EXPECT_EQ(splitter.splitLines(u"AAA BBB", {4, 7}), (std::vector<std::u16string>{u"AAA ", u"BBB"}));
    EXPECT_EQ(splitter.splitLines(u"", {}), (std::vector<std::u16string>{u""}));
}

TEST(Shaping, VeryLongLabelBreaksWithoutStalling) {
    const Glyphs glyphs = testfix::fixedGlyphs();
    std::u16string text;
    for (int i = 0; i < 5000; ++i) text += u"A ";  // 10,000 units, 4,999 candidates
    const auto breaks = chooseLineBreaks(text, 0, 100, WritingMode::Horizontal, glyphs);
    ASSERT_GT(breaks.size(), 100u);
    EXPECT_EQ(*breaks.rbegin(), text.size());
    // Lines stay near the target width of ten words.
    std::size_t start = 0;
    for (std::size_t b : breaks) {
        EXPECT_LE(b - start, 40u);
        start = b;
    }
}

TEST(Shaping, IconBoxWithPixelAndRelativeOffsets) {
    ImagePosition image;
    image.pixelRatio = 2;
    image.textureRect = {{0, 0, 40, 20}};  // 20 × 10 icon pixels
    const ShapedIcon plain = shapeIconBox(image, {{3, 4}}, SymbolAnchorType::Center, 0.5f, false, 0, 0);
    EXPECT_FLOAT_EQ(plain.left, -7);
    EXPECT_FLOAT_EQ(plain.right, 13);
    EXPECT_FLOAT_EQ(plain.top, -1);
    EXPECT_FLOAT_EQ(plain.bottom, 9);
    EXPECT_FLOAT_EQ(plain.angle, 0.5f);

    const ShapedIcon rel = shapeIconBox(image, {{3, 4}}, SymbolAnchorType::Center, 0, true, 0.5f, -1);
    EXPECT_FLOAT_EQ(rel.left, 0);
    EXPECT_FLOAT_EQ(rel.right, 20);
    EXPECT_FLOAT_EQ(rel.top, -15);
    EXPECT_FLOAT_EQ(rel.bottom, -5);

    const ShapedIcon corner = shapeIconBox(image, {{0, 0}}, SymbolAnchorType::BottomRight, 0, false, 0, 0);
    EXPECT_FLOAT_EQ(corner.right, 0);
    EXPECT_FLOAT_EQ(corner.bottom, 0);
}
