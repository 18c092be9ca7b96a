#include "engine/symbols/line_labels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace navgl;

namespace {

SymbolFeature lineFeature(const std::u16string& text, GeometryCoordinates line) {
    SymbolFeature f(nullptr);
    f.geometry = GeometryCollection{std::move(line)};
    f.text = text;
    return f;
}

} // namespace

TEST(LineLabels, MergesLinesOfEqualText) {
    std::vector<SymbolFeature> features;
    features.push_back(lineFeature(u"Canal", {{0, 0}, {10, 0}}));
    features.push_back(lineFeature(u"Canal", {{10, 0}, {20, 0}}));
    features.push_back(lineFeature(u"Other", {{20, 0}, {30, 0}}));
    mergeLineFeatures(features);
    EXPECT_EQ(features[0].geometry[0], (GeometryCoordinates{{0, 0}, {10, 0}, {20, 0}}));
    EXPECT_TRUE(features[1].geometry[0].empty());
    EXPECT_EQ(*features[1].text, u"Canal");
    EXPECT_EQ(features[2].geometry[0].size(), 2u);

    // A line joining two kept lines makes one line of all three.
    std::vector<SymbolFeature> three;
    three.push_back(lineFeature(u"R", {{0, 0}, {10, 0}}));
    three.push_back(lineFeature(u"R", {{20, 0}, {30, 0}}));
    three.push_back(lineFeature(u"R", {{10, 0}, {20, 0}}));
    mergeLineFeatures(three);
    EXPECT_EQ(three[0].geometry[0], (GeometryCoordinates{{0, 0}, {10, 0}, {20, 0}, {30, 0}}));
    EXPECT_TRUE(three[1].geometry[0].empty());
    EXPECT_TRUE(three[2].geometry[0].empty());

    // A line that ends where a kept line starts is joined in front of it.
    std::vector<SymbolFeature> before;
    before.push_back(lineFeature(u"R", {{10, 0}, {20, 0}}));
    before.push_back(lineFeature(u"R", {{0, 0}, {10, 0}}));
    mergeLineFeatures(before);
    EXPECT_EQ(before[0].geometry[0], (GeometryCoordinates{{0, 0}, {10, 0}, {20, 0}}));
    EXPECT_TRUE(before[1].geometry[0].empty());
}

TEST(LineLabels, ClipsToTheTile) {
    struct Case {
        const char* name;
        GeometryCollection in;
        GeometryCollection out;
    };
    const std::vector<Case> cases = {
        {"enters from the left", {{{-100, 50}, {100, 50}}}, {{{0, 50}, {100, 50}}}},
        {"outside on the right", {{{8192, 10}, {9000, 10}}}, {}},
        {"leaves and returns",
         {{{10, 10}, {10, -10}, {20, -10}, {20, 10}}},
         {{{10, 10}, {10, 0}}, {{20, 0}, {20, 10}}}},
        {"continues the previous line", {{{10, 10}, {20, 10}}, {{20, 10}, {30, 10}}},
         {{{10, 10}, {20, 10}, {30, 10}}}},
        {"interpolates and rounds", {{{-10, 0}, {10, 5}}}, {{{0, 3}, {10, 5}}}},
        {"single point", {{{10, 10}}}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clipLineGeometry(c.in, 0, 0, 8192, 8192), c.out) << c.name;
    }
}

TEST(LineLabels, AnchorsAlongALine) {
    const GeometryCoordinates line{{100, 100}, {2100, 100}};
    // Label 100 wide at box scale 1: first anchor at (50 + 48) from the start.
    const Anchors anchors = lineLabelAnchors(line, 250, float(M_PI / 4), -50, 50, 0, 0, 24, 1, 1, false);
    ASSERT_FALSE(anchors.empty());
    EXPECT_FLOAT_EQ(anchors[0].x, 198);
    EXPECT_FLOAT_EQ(anchors[0].y, 100);
    EXPECT_FLOAT_EQ(anchors[0].scale, 0.5f);
    EXPECT_EQ(anchors[0].segment, 0);
    EXPECT_FLOAT_EQ(anchors[1].x - anchors[0].x, 250);
    for (const auto& a : anchors) EXPECT_LE(a.x + 50, 2100);

    // A label longer than the spacing widens it to length + spacing / 4.
    const Anchors wide = lineLabelAnchors(line, 250, float(M_PI / 4), -150, 150, 0, 0, 24, 1, 1, false);
    ASSERT_GE(wide.size(), 2u);
    EXPECT_NEAR(wide[1].x - wide[0].x, 362.5f, 0.5f);  // rounded positions
}

TEST(LineLabels, EdgesMiddleAndShortLines) {
    // A line starting on the tile edge: offset half the spacing.
    const GeometryCoordinates edge{{0, 100}, {1000, 100}};
    const Anchors fromEdge = lineLabelAnchors(edge, 200, float(M_PI), -10, 10, 0, 0, 24, 1, 1, false);
    ASSERT_FALSE(fromEdge.empty());
    EXPECT_FLOAT_EQ(fromEdge[0].x, 100);

    // Too short for the label: nothing in either pass.
    const GeometryCoordinates shortLine{{100, 100}, {150, 100}};
    EXPECT_TRUE(lineLabelAnchors(shortLine, 250, float(M_PI), -50, 50, 0, 0, 24, 1, 1, false).empty());

    // Long enough but the first mark falls past the end: anchored at the middle.
    const GeometryCoordinates mid{{100, 100}, {300, 100}};
    const Anchors middle = sampleLineAnchors(mid, 180, 1000, 0, float(M_PI), 100, false, false);
    ASSERT_EQ(middle.size(), 1u);
    EXPECT_FLOAT_EQ(middle[0].x, 200);

    // Positions on x = 8192 are off the tile; 0 is on it.
    const GeometryCoordinates right{{8000, 10}, {8192, 10}};
    EXPECT_TRUE(sampleLineAnchors(right, 192, 500, 0, float(M_PI), 0, true, false).empty());
    EXPECT_EQ(sampleLineAnchors(GeometryCoordinates{{0, 10}, {100, 10}}, 0, 500, 0, float(M_PI), 0, true, false)
                  .size(),
              1u);
}

TEST(LineLabels, NonPositiveSpacingEnds) {
    const GeometryCoordinates line{{100, 100}, {2100, 100}};
    for (float spacing : {0.0f, -10.0f, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_TRUE(lineLabelAnchors(line, spacing, float(M_PI), 0, 0, 0, 0, 24, 1, 1, true).empty()) << spacing;
    }
}
