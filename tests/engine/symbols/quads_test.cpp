/*
 * Checks the corner and texture coordinates of icon and glyph quads, and whether a label fits the
 * bends of its line. Small fixtures give an icon and a text box with round numbers, so each
 * expected corner can be worked out by hand. Icon cases pass through fitting to the text, padding
 * and rotation; glyph cases run one text through point placement, line placement and viewport
 * alignment.
 */
#include "engine/symbols/quads.hpp"

#include "symbol_fixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace navgl;
using style::IconTextFitType;
using style::SymbolAnchorType;

namespace {

// Centred on the origin, the icon spans −10 to 10 and −5 to 5. Its quad is one pixel larger on
// each side, in position and in texture.
ShapedIcon icon20x10() {
    ImagePosition image;
    image.textureRect = {{10, 10, 20, 10}};
    return shapeIconBox(image, {{0, 0}}, SymbolAnchorType::Center, 0, false, 0, 0);
}

// One placed glyph makes this count as having text; the box is set by hand and does not follow
// from that glyph.
ShapedText textBox() {
    ShapedText t;
    t.placedGlyphs.push_back({u'A', 0, 0, false});
    t.left = -30;
    t.right = 30;
    t.top = -12;
    t.bottom = 12;
    return t;
}

// Suits upright boxes only: the remaining coordinates of the top right and bottom left corners are
// not compared.
void expectBox(const SymbolQuad& q, float left, float top, float right, float bottom, const char* name) {
    EXPECT_FLOAT_EQ(q.tl.x, left) << name;
    EXPECT_FLOAT_EQ(q.tl.y, top) << name;
    EXPECT_FLOAT_EQ(q.br.x, right) << name;
    EXPECT_FLOAT_EQ(q.br.y, bottom) << name;
    EXPECT_FLOAT_EQ(q.tr.x, right) << name;
    EXPECT_FLOAT_EQ(q.bl.y, bottom) << name;
}

} // namespace

TEST(SymbolQuads, IconTextFit) {
    struct Case {
        const char* name;
        IconTextFitType fit;
        bool withText;
        float left, top, right, bottom;
    };
    const std::vector<Case> cases = {
        {"none", IconTextFitType::None, true, -11, -6, 11, 6},
        {"fit without text", IconTextFitType::Both, false, -11, -6, 11, 6},
        {"both", IconTextFitType::Both, true, -34, -13, 32, 15},
        {"width", IconTextFitType::Width, true, -34, -7, 32, 9},
        {"height", IconTextFitType::Height, true, -15, -13, 13, 15},
    };
    for (const Case& c : cases) {
        SymbolQuadLayout layout;
        layout.iconTextFit = c.fit;
        // Padding is top, right, bottom, left. A fitted axis takes the text edge, so left is −30 −
        // 4 = −34. Under "width" the height keeps the icon's widened edge plus padding: −6 − 1 =
        // −7 and 6 + 3 = 9. Without a fit or a text the padding has no effect.
        layout.iconTextFitPadding = {{1, 2, 3, 4}};
        const SymbolQuad q = makeIconQuad(icon20x10(), layout, 24, c.withText ? textBox() : ShapedText{});
        expectBox(q, c.left, c.top, c.right, c.bottom, c.name);
        EXPECT_EQ(q.tex, (std::array<uint16_t, 4>{{9, 9, 22, 12}})) << c.name;
    }

    // A half text size halves the text box the icon is fitted to.
    SymbolQuadLayout layout;
    layout.iconTextFit = IconTextFitType::Both;
    // Size 12 against the base of 24 scales ±30 to ±15 and ±12 to ±6.
    expectBox(makeIconQuad(icon20x10(), layout, 12, textBox()), -15, -6, 15, 6, "half size");
}

TEST(SymbolQuads, IconAngleTurnsTheCorners) {
    ShapedIcon icon = icon20x10();
    icon.angle = float(M_PI / 2);
    const SymbolQuad q = makeIconQuad(icon, SymbolQuadLayout{}, 24, ShapedText{});
    // A quarter turn maps (x, y) to (−y, x), so the corner (−11, −6) lands on (6, −11).
    EXPECT_NEAR(q.tl.x, 6, 1e-4);
    EXPECT_NEAR(q.tl.y, -11, 1e-4);
}

TEST(SymbolQuads, GlyphQuadsAtPointsAndAlongLines) {
    ShapedText text;
    text.placedGlyphs = {{u'A', -10, -17, false}, {u'Q', 0, -17, false}, {u'B', 10, -17, true}};
    GlyphPositionMap positions;
    GlyphPosition pos;
    pos.rect = {{100, 50, 16, 22}};
    pos.metrics.left = 1;
    pos.metrics.top = -2;
    pos.metrics.advance = 10;
    positions[u'A'] = pos;
    positions[u'B'] = pos;  // no entry for 'Q'

    SymbolQuadLayout layout;
    layout.textOffset = {{1, 0}};
    const SymbolQuads point = makeGlyphQuads(text, layout, style::SymbolPlacementType::Point, positions);
    // Three glyphs are placed but 'Q' has no atlas position, so it yields no quad and 'B' follows
    // at index 1.
    ASSERT_EQ(point.size(), 2u);
    // x1 = left − 4 − halfAdvance + (x + halfAdvance + 24).
    EXPECT_FLOAT_EQ(point[0].tl.x, 1 - 4 - 5 + (-10 + 5 + 24));
    EXPECT_FLOAT_EQ(point[0].tl.y, 2 - 4 - 17);
    EXPECT_FLOAT_EQ(point[0].br.x, point[0].tl.x + 16);
    EXPECT_FLOAT_EQ(point[0].glyphOffset.x, 0);
    EXPECT_EQ(point[0].tex, pos.rect);

    const SymbolQuads line = makeGlyphQuads(text, layout, style::SymbolPlacementType::Line, positions);
    ASSERT_EQ(line.size(), 2u);
    // Along a line the glyph's centre, −10 + 5, goes into the offset instead of the corners, which
    // stay relative to that point.
    EXPECT_FLOAT_EQ(line[0].glyphOffset.x, -5);
    EXPECT_FLOAT_EQ(line[0].glyphOffset.y, -17);
    EXPECT_FLOAT_EQ(line[0].tl.x, 1 - 4 - 5);  // no text offset along lines
    // The vertical glyph is turned a quarter: its width becomes its height.
    EXPECT_NEAR(line[1].bl.y - line[1].tl.y, 0, 1e-4);
    EXPECT_NEAR(std::fabs(line[1].tr.y - line[1].tl.y), 16, 1e-4);

    layout.textRotationAlignment = style::AlignmentType::Viewport;
    const SymbolQuads viewport = makeGlyphQuads(text, layout, style::SymbolPlacementType::Line, positions);
    EXPECT_FLOAT_EQ(viewport[1].br.x - viewport[1].tl.x, 16);  // not turned
}

TEST(SymbolQuads, AngleCheck) {
    const GeometryCoordinates straight{{0, 0}, {100, 0}, {200, 0}};
    const GeometryCoordinates bent{{0, 0}, {100, 0}, {100, 100}};
    struct Case {
        const char* name;
        const GeometryCoordinates* line;
        Anchor anchor;
        float labelLength;
        bool fits;
    };
    // The label reaches half its length to each side of the anchor. From x = 50 a length of 120
    // would start at −10, off the line; at x = 90 a length of 60 crosses the right-angled corner
    // at 100, which exceeds the 45° limit. A segment of −1 skips the check, so even length 1000
    // passes.
    const std::vector<Case> cases = {
        {"straight", &straight, Anchor(100, 0, 0, 0.5f, 1), 100, true},
        {"no segment", &bent, Anchor(100, 0, 0, 0.5f, -1), 1000, true},
        {"ends exactly on the line's ends", &straight, Anchor(100, 0, 0, 0.5f, 0), 200, true},
        {"beyond the start", &straight, Anchor(50, 0, 0, 0.5f, 0), 120, false},
        {"beyond the end", &straight, Anchor(150, 0, 0, 0.5f, 1), 120, false},
        {"sharp corner", &bent, Anchor(90, 0, 0, 0.5f, 0), 60, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fitsMaxAngle(*c.line, c.anchor, c.labelLength, 30, float(M_PI / 4)), c.fits) << c.name;
    }
}
