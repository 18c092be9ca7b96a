/*
 * Checks how one feature's geometry and layout values become symbol instances. Layout values first
 * pass through symbolFeatureParams, which turns pixels into tile units at 16 to the pixel, and the
 * result goes with the geometry to addFeatureInstances. That function appends to a list and
 * consults a repeat filter, and Layouted holds both. Calls on one Layouted therefore build on each
 * other, and the order of adds matters wherever a test compares counts. Tests that need a clean
 * start create another Layouted.
 */
#include "engine/symbols/symbol_instance.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace navgl;
using style::SymbolPlacementType;

namespace {

// A shaping of a single glyph, so a drawn label has exactly one quad, in a box centred on the
// anchor.
ShapedText textOf(int32_t halfWidth) {
    ShapedText t;
    t.placedGlyphs.push_back({u'A', 0, 0, false});
    t.left = -halfWidth;
    t.right = halfWidth;
    t.top = -12;
    t.bottom = 12;
    return t;
}

struct Layouted {
    std::vector<SymbolInstance> instances;
    // Remembers where each text was placed, across calls to add, so that a later feature with the
    // same text can be held back.
    LabelRepeatFilter filter;

    // The text serves as the key for repeats and does not change the shaping, which is the same
    // one-glyph box for each call. With no text the label still gets instances but skips the
    // repeat check. The vertical shaping is empty and there is no icon.
    void add(FeatureType type, const GeometryCollection& g, const SymbolFeatureParams& p,
             std::optional<std::u16string> text = u"Buoy", bool still = false) {
        addFeatureInstances(instances, filter, type, g, text, textOf(20), ShapedText{}, std::nullopt,
                            SymbolQuadLayout{}, p, GlyphPositionMap{{u'A', GlyphPosition{}}}, IndexedSubfeature{},
                            0, 1, still);
    }
};

SymbolFeatureParams params(SymbolPlacementType placement, bool avoidEdges = false, float spacing = 250) {
    SymbolFeatureLayout layout;
    layout.placement = placement;
    layout.symbolAvoidEdges = avoidEdges;
    layout.symbolSpacing = spacing;
    return symbolFeatureParams(layout, std::nullopt, 16, 1, 1);
}

} // namespace

TEST(SymbolInstances, FeatureParams) {
    SymbolFeatureLayout layout;
    layout.textSize = 24;
    layout.maxTextSize = 48;
    const SymbolFeatureParams p = symbolFeatureParams(layout, std::nullopt, 16, 1.75f, 1.75f);
    // A text size of 24 gives a factor of 1, leaving 1.75 × 16 = 28. The largest size, 48, doubles
    // that to 56.
    EXPECT_FLOAT_EQ(p.textBoxScale, 1.75f * 16);
    EXPECT_FLOAT_EQ(p.iconBoxScale, 1.75f * 16);
    EXPECT_FLOAT_EQ(p.maxTextBoxScale, 1.75f * 48 * 16 / 24);
    EXPECT_FLOAT_EQ(p.symbolSpacing, 250 * 16);
    // Labels with the same text keep half the symbol spacing apart: 250 / 2 = 125 pixels. Neither
    // distance is multiplied by the 1.75.
    EXPECT_FLOAT_EQ(p.textRepeatDistance, 125 * 16);
    EXPECT_NEAR(p.maxAngle, M_PI / 4, 1e-6);

    // The icon's own width spaces icons along lines when asked for.
    ShapedIcon icon;
    icon.image.pixelRatio = 2;
    icon.image.textureRect = {{0, 0, 32, 32}};
    layout.symbolSpacingOpt = true;
    layout.placement = SymbolPlacementType::Line;
    // 32 texels at pixel ratio 2 are 16 logical pixels, and 16 × 16 = 256 tile units replace the
    // layout's spacing. Point placement below ignores the option.
    EXPECT_FLOAT_EQ(symbolFeatureParams(layout, icon, 16, 1, 1).symbolSpacing, 256);
    layout.placement = SymbolPlacementType::Point;
    EXPECT_FLOAT_EQ(symbolFeatureParams(layout, icon, 16, 1, 1).symbolSpacing, 250 * 16);
}

TEST(SymbolInstances, SpacingBelowOnePixelCountsAsOne) {
    // NaN is in the list because it compares false with every number, so a plain "less than one"
    // test would let it through.
    for (float spacing : {0.0f, -20.0f, 0.25f, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_FLOAT_EQ(params(SymbolPlacementType::Line, false, spacing).symbolSpacing, 16) << spacing;
    }
    // A line label with a negative spacing ends with anchors.
    Layouted run;
    run.add(FeatureType::LineString, {{{100, 100}, {4000, 100}}}, params(SymbolPlacementType::Line, false, -5),
            std::nullopt);
    EXPECT_FALSE(run.instances.empty());
}

TEST(SymbolInstances, PointsEdgesAndBuffers) {
    Layouted run;
    // The tile spans 8192 units, so x = 8200 lies 8 units past its right edge.
    run.add(FeatureType::Point, {{{8200, 100}}}, params(SymbolPlacementType::Point));
    ASSERT_EQ(run.instances.size(), 1u);
    EXPECT_TRUE(run.instances[0].glyphQuads.empty());  // outside the tile: collision only
    EXPECT_EQ(run.instances[0].textCollisionFeature.boxes.size(), 1u);

    // The same text at the same point is added again, so the repeat distance does not hold back
    // point labels.
    run.add(FeatureType::Point, {{{8200, 100}}}, params(SymbolPlacementType::Point), u"Buoy", true);
    EXPECT_EQ(run.instances.back().glyphQuads.size(), 1u);  // still mode draws it

    Layouted edges;
    edges.add(FeatureType::Point, {{{8200, 100}}}, params(SymbolPlacementType::Point, true));
    EXPECT_TRUE(edges.instances.empty());
    // Lying outside the tile is not enough to be dropped: x = 9000 is past the edge and the label
    // stays.
    edges.add(FeatureType::Point, {{{9000, 8192}}}, params(SymbolPlacementType::Point, true));
    EXPECT_EQ(edges.instances.size(), 1u);
    edges.add(FeatureType::Point, {{{100, 100}, {200, 200}}}, params(SymbolPlacementType::Point, true));
    ASSERT_EQ(edges.instances.size(), 3u);
    // The index counts on across calls, and each point of a multipoint gets its own instance with
    // a line of just that point. Segment −1 marks an anchor that lies on no line segment.
    EXPECT_EQ(edges.instances[2].index, 2u);
    EXPECT_EQ(edges.instances[2].line, (GeometryCoordinates{{200, 200}}));
    EXPECT_EQ(edges.instances[2].writingModes, 1);
    EXPECT_EQ(edges.instances[2].anchor.segment, -1);
}

TEST(SymbolInstances, RepeatedLineLabelsKeepTheirDistance) {
    const SymbolFeatureParams p = params(SymbolPlacementType::Line);
    Layouted run;
    run.add(FeatureType::LineString, {{{100, 1000}, {8000, 1000}}}, p);
    // The count is kept rather than written out, since the test is about later adds changing it or
    // not.
    const std::size_t first = run.instances.size();
    ASSERT_GT(first, 0u);
    // A parallel line 100 units away: every anchor is within half the spacing.
    run.add(FeatureType::LineString, {{{100, 1100}, {8000, 1100}}}, p);
    EXPECT_EQ(run.instances.size(), first);
    // Another text does not repel; nor does a label without text.
    run.add(FeatureType::LineString, {{{100, 1100}, {8000, 1100}}}, p, u"buoy");
    const std::size_t second = run.instances.size();
    EXPECT_GT(second, first);
    run.add(FeatureType::LineString, {{{100, 1100}, {8000, 1100}}}, p, std::nullopt);
    EXPECT_GT(run.instances.size(), second);

    // Line placement ignores symbol-avoid-edges.
    Layouted edges;
    edges.add(FeatureType::LineString, {{{0, 1000}, {8192, 1000}}}, params(SymbolPlacementType::Line, true));
    EXPECT_FALSE(edges.instances.empty());
}

TEST(SymbolInstances, PolygonsAndLineStrings) {
    Layouted run;
    const GeometryCoordinates square{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}, {0, 0}};
    run.add(FeatureType::Polygon, {square}, params(SymbolPlacementType::Point));
    ASSERT_EQ(run.instances.size(), 1u);
    // The anchor may miss the exact centre by up to 16 units, one pixel.
    EXPECT_NEAR(run.instances[0].anchor.x, 500, 16);
    EXPECT_NEAR(run.instances[0].anchor.y, 500, 16);
    EXPECT_EQ(run.instances[0].line, square);

    // A hole in the middle pushes the anchor away from it.
    const GeometryCoordinates hole{{300, 300}, {300, 700}, {700, 700}, {700, 300}, {300, 300}};
    run.add(FeatureType::Polygon, {square, hole}, params(SymbolPlacementType::Point));
    ASSERT_EQ(run.instances.size(), 2u);
    const auto& a = run.instances[1].anchor;
    // The hole covers the centre at (500, 500), where the anchor would otherwise go.
    EXPECT_FALSE(a.x > 300 && a.x < 700 && a.y > 300 && a.y < 700);

    // A ring without area is ignored.
    run.add(FeatureType::Polygon, {{{0, 0}, {100, 0}, {0, 0}}}, params(SymbolPlacementType::Point));
    EXPECT_EQ(run.instances.size(), 2u);

    // With point placement a line string is labelled at its first vertex, and the instance still
    // keeps the whole line.
    run.add(FeatureType::LineString, {{{10, 20}, {30, 40}}}, params(SymbolPlacementType::Point));
    EXPECT_FLOAT_EQ(run.instances.back().anchor.x, 10);
    EXPECT_EQ(run.instances.back().line.size(), 2u);

    run.add(FeatureType::Unknown, {{{10, 20}}}, params(SymbolPlacementType::Point));
    // Two polygons and one line string make three, so the unknown type added nothing.
    EXPECT_EQ(run.instances.size(), 3u);
}

TEST(SymbolInstances, MalformedGeometryAddsNothing) {
    struct Case {
        const char* name;
        FeatureType type;
        SymbolPlacementType placement;
        GeometryCollection geometry;
    };
    const std::vector<Case> cases = {
        {"empty polygon", FeatureType::Polygon, SymbolPlacementType::Point, {{}}},
        {"no rings", FeatureType::Polygon, SymbolPlacementType::Point, {}},
        {"one-point line along", FeatureType::LineString, SymbolPlacementType::Line, {{{5, 5}}}},
        {"empty line", FeatureType::LineString, SymbolPlacementType::Point, {{}}},
        {"line far outside", FeatureType::LineString, SymbolPlacementType::Line, {{{-30000, -30000}, {-20000, -30000}}}},
        {"no points", FeatureType::Point, SymbolPlacementType::Point, {}},
    };
    for (const Case& c : cases) {
        // A new run for each case keeps the repeat filter empty. With a shared one, an earlier
        // label of the same text could hide an instance that should not be there.
        Layouted run;
        run.add(c.type, c.geometry, params(c.placement));
        EXPECT_TRUE(run.instances.empty()) << c.name;
    }
}
