// The symbol layout over small source layers: gathering texts and icons,
// preparation into instances, placement into a bucket, and the vertices the
// bucket keeps.

#include "engine/globals/chart_settings.hpp"
#include "engine/symbols/symbol_layout.hpp"

#include "symbol_layout_fixtures.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>

using namespace navgl;
using namespace navgl::testfix;

namespace {

std::size_t quadCount(const SymbolBucketPart& part) { return part.vertices.size() / 4; }

} // namespace

TEST(SymbolLayout, LaysOutPointLabelsIntoTheBucket) {
    LayoutRun run(symbolLayer("names"),
                  {point(1000, 1000, "AB"), point(5000, 5000, "CDE"), point(3000, 3000, ""),
                   point(7000, 1000, "")});
    // Every feature gets a text, the empty ones too; they ask for no glyphs.
    ASSERT_EQ(run.layout.features.size(), 4u);
    EXPECT_EQ(run.glyphDependencies.at(testFont()), (GlyphIDs{u'A', u'B', u'C', u'D', u'E'}));
    EXPECT_TRUE(run.imageDependencies.empty());

    run.prepare();
    ASSERT_EQ(run.layout.symbolInstances.size(), 2u) << "texts without glyphs make no symbol";
    for (const SymbolFeature& f : run.layout.features) EXPECT_TRUE(f.geometry.empty());

    CollisionTile collision(placementConfig());
    auto bucket = run.layout.place(collision);
    ASSERT_TRUE(bucket);
    EXPECT_TRUE(bucket->hasTextData());
    EXPECT_FALSE(bucket->hasIconData());
    ASSERT_EQ(bucket->text.placedLabels.size(), 2u);
    EXPECT_EQ(quadCount(bucket->text), 5u);
    EXPECT_EQ(bucket->text.dynamicVertices.size(), 20u);
    EXPECT_EQ(bucket->text.triangles.size(), 30u);
    EXPECT_EQ(bucket->text.placedLabels[0].glyphOffsets.size(), 2u);
    EXPECT_EQ(bucket->text.placedLabels[1].glyphOffsets.size(), 3u);
    // Every vertex of a label carries its anchor; the first label's quads
    // lie left of its anchor and right of it, centred.
    EXPECT_EQ(bucket->text.vertices[0].x, 1000);
    EXPECT_EQ(bucket->text.vertices[0].y, 1000);
    EXPECT_LT(bucket->text.vertices[0].offsetX, 0);
    EXPECT_GT(bucket->text.vertices[7].offsetX, 0);
    EXPECT_EQ(bucket->text.vertices[8].x, 5000);
    ASSERT_EQ(bucket->layerBinders.count("names"), 1u);
    EXPECT_EQ(bucket->text.segments.size(), 1u);
}

TEST(SymbolLayout, OverlappingLabelsKeepTheEarlierOne) {
    LayoutRun run(symbolLayer("names"), {point(4000, 4000, "FIRST"), point(4010, 4005, "SECOND")});
    run.prepare();
    CollisionTile collision(placementConfig());
    auto bucket = run.layout.place(collision);
    ASSERT_EQ(bucket->text.placedLabels.size(), 1u);
    EXPECT_EQ(bucket->text.placedLabels[0].glyphOffsets.size(), 5u) << "FIRST wins";

    // Allowing overlap shows both.
    LayoutRun overlap(symbolLayer("names", [](auto& l) { l.TextAllowOverlap = true; }),
                      {point(4000, 4000, "FIRST"), point(4010, 4005, "SECOND")});
    overlap.prepare();
    CollisionTile again(placementConfig());
    EXPECT_EQ(overlap.layout.place(again)->text.placedLabels.size(), 2u);
}

// A label near the edge between two tiles is in the data of both; only the
// tile whose square holds its anchor draws it, whatever the map's bearing
// (which reorders placement when overlap is allowed).
TEST(SymbolLayout, CrossTileDuplicatesDrawOnce) {
    struct Case {
        const char* name;
        int16_t leftX;  // anchor in the left tile
        float bearing;
    };
    const Case cases[] = {
        {"inside the left tile", 8190, 0},
        {"on the shared edge", 8192, 0},
        {"inside the left tile, bearing near pi", 8190, float(M_PI) - 1e-6f},
        {"on the shared edge, bearing pi", 8192, float(M_PI)},
        {"inside the left tile, bearing 3pi/2", 8000, float(3 * M_PI / 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t drawn = 0, instances = 0;
        for (int tile = 0; tile < 2; ++tile) {
            const int16_t x = tile == 0 ? c.leftX : int16_t(c.leftX - 8192);
            LayoutRun run(symbolLayer("names", [](auto& l) { l.TextAllowOverlap = true; }),
                          {point(x, 4000, "WRECK"), point(int16_t(x - 3), 4001, "WRECK")});
            run.prepare();
            instances += run.layout.symbolInstances.size();
            CollisionTile collision(placementConfig(c.bearing));
            auto bucket = run.layout.place(collision);
            drawn += quadCount(bucket->text);
        }
        EXPECT_EQ(instances, 4u) << "both tiles take part in collision";
        // Two features of five glyphs each, drawn by exactly one tile each.
        EXPECT_EQ(drawn, 10u);
    }
}

TEST(SymbolLayout, StillModeDrawsLabelsBeyondTheEdge) {
    LayoutRun continuous(symbolLayer("names"), {point(8200, 100, "AB")});
    continuous.prepare();
    CollisionTile a(placementConfig());
    auto bucket = continuous.layout.place(a);
    ASSERT_EQ(bucket->text.placedLabels.size(), 1u) << "placed without quads";
    EXPECT_TRUE(bucket->text.placedLabels[0].glyphOffsets.empty());
    EXPECT_TRUE(bucket->text.vertices.empty());

    LayoutRun still(symbolLayer("names"), {point(8200, 100, "AB")}, 14, true);
    still.prepare();
    CollisionTile b(placementConfig());
    EXPECT_EQ(quadCount(still.layout.place(b)->text), 2u);
}

// One malformed feature costs only its own label.
TEST(SymbolLayout, AMalformedFeatureIsSkippedAndLogged) {
    qovtest::LogCapture log;
    StubFeatureData broken = point(2000, 2000, "BAD");
    broken.failGeometry = true;
    StubFeatureData missingIcon = point(3000, 3000, "ICON");
    missingIcon.properties["icon"] = std::string("buoy");
    auto layer = symbolLayer("names", [](auto& l) { l.IconImage = std::string("{icon}"); });
    LayoutRun run(layer, {point(1000, 1000, "AB"), broken, missingIcon, point(6000, 6000, "CD")});
    EXPECT_EQ(run.layout.features.size(), 3u);

    // The icon is in the image map but not in the atlas positions: an
    // out-of-range error for that feature alone.
    ImageMap images;
    images.emplace("buoy", makeMutable<style::Image::Impl>("buoy", PremultipliedImage({4, 4}), 1.0f));
    run.prepare(images, {});
    ASSERT_EQ(run.layout.symbolInstances.size(), 2u);
    CollisionTile collision(placementConfig());
    EXPECT_EQ(run.layout.place(collision)->text.placedLabels.size(), 2u);
    EXPECT_EQ(log.lines.size(), 2u) << ::testing::PrintToString(log.messages());
}

// A 10,000-character label is shaped and placed without stalling the worker
// (line breaking stays linear past its look-back).
TEST(SymbolLayout, AnOversizedLabelStillLaysOut) {
    std::string longText;
    for (int i = 0; i < 2000; ++i) longText += "ABCD ";
    LayoutRun run(symbolLayer("names"), {point(4000, 4000, longText), point(100, 100, "AB")});
    run.prepare();
    EXPECT_EQ(run.layout.symbolInstances.size(), 2u);
    CollisionTile collision(placementConfig());
    EXPECT_TRUE(run.layout.place(collision)->hasTextData());
}

// Spacings below one pixel (and not a number) count as one pixel, so that
// anchors along a line still advance.
TEST(SymbolLayout, LineLabelsWithDegenerateSpacingFinish) {
    for (float spacing : {-5.0f, 0.0f, 0.25f, std::nanf("")}) {
        SCOPED_TRACE(spacing);
        LayoutRun run(symbolLayer("names",
                                  [spacing](auto& l) {
                                      l.SymbolPlacement = style::SymbolPlacementType::Line;
                                      l.SymbolSpacing = spacing;
                                  }),
                      {lineFeature({{100, 4000}, {8000, 4000}}, "AB")});
        run.prepare();
        // Repeats of the same text keep half a pixel's spacing apart at
        // least, so many anchors, but finitely many.
        EXPECT_GT(run.layout.symbolInstances.size(), 1u);
        EXPECT_LT(run.layout.symbolInstances.size(), 10000u);
    }
}

TEST(SymbolLayout, LineLabelsFollowTheirLine) {
    LayoutRun run(symbolLayer("names",
                              [](auto& l) {
                                  l.SymbolPlacement = style::SymbolPlacementType::Line;
                                  l.SymbolSpacing = 1000.0f;
                              }),
                  {lineFeature({{100, 4000}, {8000, 4000}}, "ABC")});
    run.prepare();
    CollisionTile collision(placementConfig());
    auto bucket = run.layout.place(collision);
    ASSERT_FALSE(bucket->text.placedLabels.empty());
    const PlacedLabel& label = bucket->text.placedLabels[0];
    EXPECT_EQ(label.line.size(), 2u);
    EXPECT_EQ(label.anchorPoint[1], 4000);
    EXPECT_EQ(label.glyphOffsets.size(), 3u);
    EXPECT_LT(label.glyphOffsets[0], label.glyphOffsets[2]);
    EXPECT_EQ(bucket->layout.textRotationAlignment, style::AlignmentType::Map) << "auto resolved for lines";
    EXPECT_EQ(bucket->layout.textPitchAlignment, style::AlignmentType::Map);
}

TEST(SymbolLayout, IconsFromTheAtlas) {
    StubFeatureData buoy = point(2000, 2000, "");
    buoy.properties["kind"] = std::string("buoy");
    auto layer = symbolLayer("marks", [](auto& l) {
        l.TextField = std::string();
        l.IconImage = std::string("{kind}");
    });
    LayoutRun run(layer, {buoy});
    EXPECT_EQ(run.imageDependencies, (ImageDependencies{"buoy"}));
    ImageMap images;
    images.emplace("buoy", makeMutable<style::Image::Impl>("buoy", PremultipliedImage({20, 10}), 2.0f));
    ImagePositions positions;
    positions["buoy"] = ImagePosition{2.0f, {{1, 1, 20, 10}}};
    run.prepare(images, positions);
    CollisionTile collision(placementConfig());
    auto bucket = run.layout.place(collision);
    ASSERT_TRUE(bucket->hasIconData());
    EXPECT_TRUE(bucket->iconsNeedLinearSampling) << "pixel ratio 2 on a display of 1";
    ASSERT_EQ(bucket->icon.vertices.size(), 4u);
    // A 10 × 5 logical-pixel icon centred, with its one-texel frame (half a
    // pixel at ratio 2): corners at ±5.5, ±3 pixels.
    EXPECT_EQ(bucket->icon.vertices[0].offsetX, -352);
    EXPECT_EQ(bucket->icon.vertices[3].offsetY, 192);
    EXPECT_EQ(bucket->icon.vertices[0].texX, 0);
    EXPECT_EQ(bucket->icon.vertices[3].texX, 22);
    EXPECT_EQ(bucket->icon.vertices[3].texY, 12);
}

TEST(SymbolLayout, TokenReplacement) {
    StubFeature f(StubFeatureData{});
    f.d.properties = {{"name", std::string("Buoy")}, {"depth", 1.5}, {"lit", true}, {"n", int64_t(-4)},
                      {"c", std::string("C")}, {"nothing", NullValue{}}, {"", std::string("E")},
                      {"nan", std::numeric_limits<double>::quiet_NaN()},
                      {"minusnan", -std::numeric_limits<double>::quiet_NaN()},
                      {"inf", -std::numeric_limits<double>::infinity()}, {"far", 1e300}};
    struct Case {
        const char* text;
        const char* construction;
        const char* preparation;
    };
    const Case cases[] = {
        {"{name}", "Buoy", "Buoy"},
        {"Depth {depth} m", "Depth 1.500000 m", "Depth 1.500000 m"},
        {"{lit}/{n}", "true/-4", "true/-4"},
        {"a{b{c}", "a{bC", "a{bC"},
        {"open {name", "open {name", "open {name"},
        {"{missing}", "", ""},
        {"{nothing}", "null", ""},
        {"{}", "E", "E"},
        {"{nan} {minusnan}", "nan nan", "nan nan"},
        {"{inf}", "-inf", "-inf"},
    };
    const std::string far = "1" + std::string(300, '0') + ".000000";
    EXPECT_EQ(replaceTokens("{far}", f, false).size(), far.size()) << "every digit of a large number";
    for (const Case& c : cases) {
        EXPECT_EQ(replaceTokens(c.text, f, true), c.construction) << c.text;
        EXPECT_EQ(replaceTokens(c.text, f, false), c.preparation) << c.text;
    }
}

TEST(SymbolLayout, LeadingNumbers) {
    const std::pair<const char*, float> cases[] = {
        {"4500", 4500}, {"  -12.5deg", -12.5f}, {"north", 0}, {"", 0}, {"1e60", 0}, {"+3", 3}, {"7,5", 7},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(readLeadingNumber(c.first), c.second) << c.first;
}

// A label shaped both horizontally and vertically (CJK along a line) draws
// one of its shapings only, kept upright or not, so it never shows twice.
TEST(SymbolLayout, LabelsShapedBothWaysDrawOnce) {
    struct Case {
        const char* name;
        bool keepUpright;
        GeometryCoordinates line;
        WritingMode drawn;
    };
    const Case cases[] = {
        {"upright, horizontal line", true, {{100, 4000}, {8000, 4000}}, WritingMode::Horizontal},
        {"upright, vertical line", true, {{4000, 100}, {4000, 8000}}, WritingMode::Vertical},
        {"not kept upright, horizontal line", false, {{100, 4000}, {8000, 4000}}, WritingMode::Horizontal},
        {"not kept upright, vertical line", false, {{4000, 100}, {4000, 8000}}, WritingMode::Vertical},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool keepUpright = c.keepUpright;
        LayoutRun run(symbolLayer("names",
                                  [keepUpright](auto& l) {
                                      l.SymbolPlacement = style::SymbolPlacementType::Line;
                                      l.SymbolSpacing = 2000.0f;
                                      l.TextKeepUpright = keepUpright;
                                  }),
                      {lineFeature(c.line, "\xE4\xB8\x80\xE4\xB8\x80")});
        run.glyphs.map[testFont()][0x4E00] = makeGlyph(0x4E00, 30);
        run.glyphs.positions[testFont()][0x4E00].metrics = (*run.glyphs.map[testFont()][0x4E00])->metrics;
        run.prepare();
        ASSERT_FALSE(run.layout.symbolInstances.empty());
        EXPECT_EQ(run.layout.symbolInstances[0].writingModes, 3) << "shaped both ways";
        EXPECT_EQ(run.layout.symbolInstances[0].glyphQuads.size(), 4u);
        CollisionTile collision(placementConfig());
        auto bucket = run.layout.place(collision);
        ASSERT_FALSE(bucket->text.placedLabels.empty());
        for (const PlacedLabel& label : bucket->text.placedLabels) {
            EXPECT_EQ(label.glyphOffsets.size(), 2u);
            EXPECT_EQ(label.useVerticalMode, c.drawn == WritingMode::Vertical);
        }
    }
}

// With the debug flag every collision box becomes four corners and four
// lines, its zooms clamped into a byte's tenths (an unbounded box shows up
// to 25.5, never wrapping round).
TEST(SymbolLayout, DebugCollisionBoxes) {
    LayoutRun run(symbolLayer("names"), {point(1000, 1000, "AB"), point(1005, 1003, "CD")});
    run.prepare();
    PlacementConfig config = placementConfig();
    config.debug = true;
    CollisionTile collision(config);
    auto bucket = run.layout.place(collision);
    ASSERT_TRUE(bucket->hasCollisionBoxData());
    std::size_t boxes = 0;
    for (const SymbolInstance& s : run.layout.symbolInstances) {
        boxes += s.textCollisionFeature.boxes.size() + s.iconCollisionFeature.boxes.size();
    }
    ASSERT_EQ(boxes, 2u);
    const auto& v = bucket->collisionBoxes.vertices;
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(bucket->collisionBoxes.lines, (std::vector<uint16_t>{0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4}));
    EXPECT_EQ(v[0].maxZoom, 255);
    EXPECT_EQ(v[0].anchorX, 1000);
    EXPECT_LT(v[0].extrudeX, 0) << "top-left corner";
    EXPECT_GT(v[2].extrudeY, 0) << "bottom-right corner";
    // The second label overlaps the first: it shows only from a larger
    // scale, which its placement zoom byte tells.
    EXPECT_EQ(v[0].placementZoom, 130) << "zoom 14 + log2 of the minimum scale 0.5";
    EXPECT_GT(v[4].placementZoom, v[0].placementZoom);
}

// "icon-angle" rotates icons by a template value: hundredths of a degree on
// the weather layers, degrees elsewhere; a missing value falls back to
// icon-rotate, an unreadable one rotates by 0.
TEST(SymbolLayout, IconAngleTemplates) {
    struct Case {
        const char* layerID;
        const char* angleTemplate;
        float expectedDegrees;
    };
    const Case cases[] = {
        {"wind_style_layer_gust", "{dir}", 45},
        {"marks", "{dir}", 4500},
        {"marks", "{nothing}", 90},
        {"marks", "north {dir}", 0},
        {"marks", "", 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layerID) + " " + c.angleTemplate);
        StubFeatureData d = point(2000, 2000, "");
        d.properties["dir"] = int64_t(4500);
        d.properties["kind"] = std::string("arrow");
        const std::string angle = c.angleTemplate;
        LayoutRun run(symbolLayer(c.layerID,
                                  [angle](auto& l) {
                                      l.TextField = std::string();
                                      l.IconImage = std::string("{kind}");
                                      l.IconAngle = angle;
                                      l.IconRotate = 90.0f;
                                  }),
                      {d});
        ImageMap images;
        images.emplace("arrow", makeMutable<style::Image::Impl>("arrow", PremultipliedImage({20, 10}), 1.0f));
        run.prepare(images, {{"arrow", ImagePosition{1.0f, {{1, 1, 20, 10}}}}});
        ASSERT_EQ(run.layout.symbolInstances.size(), 1u);
        const SymbolQuad& q = *run.layout.symbolInstances[0].iconQuad;
        // The top-left corner (−11, −6) of the unturned quad, turned.
        const double a = double(c.expectedDegrees) * M_PI / 180;
        EXPECT_NEAR(q.tl.x, -11 * std::cos(a) + 6 * std::sin(a), 1e-3);
        EXPECT_NEAR(q.tl.y, -11 * std::sin(a) - 6 * std::cos(a), 1e-3);
    }
}

TEST(SymbolLayout, AccessibilityScalesConstantTextSizes) {
    setAccessibilityModeOn(true);
    LayoutRun unset(symbolLayer("names"), {point(1000, 1000, "AB")});
    LayoutRun byZoom(symbolLayer("names",
                                 [](auto& l) {
                                     l.TextSize = style::CameraFunction<float>(
                                         style::ExponentialStops<float>({{0, 10}, {20, 10}}));
                                 }),
                     {point(1000, 1000, "AB")});
    setAccessibilityModeOn(false);
    for (LayoutRun* run : {&unset, &byZoom}) run->prepare();
    CollisionTile a(placementConfig()), b(placementConfig());
    EXPECT_FLOAT_EQ(unset.layout.place(a)->textSizeBinder->sizeForZoom(14).size, 16 * 1.75f);
    EXPECT_FLOAT_EQ(byZoom.layout.place(b)->textSizeBinder->sizeForZoom(14).size, 10);
}

// A name written with combining marks is laid out composed: the glyphs asked
// for are the precomposed letters, after the text transform.
TEST(SymbolLayout, TextsAreComposedAfterTheTransform) {
    LayoutRun run(symbolLayer("names", [](auto& l) { l.TextTransform = style::TextTransformType::Uppercase; }),
                  {point(1000, 1000, "a\xCC\x81x\xCC\x81")});
    ASSERT_EQ(run.layout.features.size(), 1u);
    EXPECT_EQ(*run.layout.features[0].text, u"\u00C1X\u0301");
    EXPECT_EQ(run.glyphDependencies.at(testFont()), (GlyphIDs{u'X', 0x00C1, 0x0301}));
}

// "text-format" replaces text-field with a chart label template; the text
// transform still applies.
TEST(SymbolLayout, TextFormatTemplates) {
    StubFeatureData d = point(2000, 2000, "Tower");
    d.properties["kind"] = std::string("bridge");
    LayoutRun run(symbolLayer("names",
                              [](auto& l) {
                                  l.TextField = std::string();
                                  l.TextFormat = std::string("{name}");
                                  l.TextTransform = style::TextTransformType::Uppercase;
                              }),
                  {d, point(3000, 3000, "")});
    ASSERT_EQ(run.layout.features.size(), 2u);
    EXPECT_EQ(*run.layout.features[0].text, u"TOWER");
    EXPECT_EQ(*run.layout.features[1].text, u"") << "the attribute is missing";
    EXPECT_EQ(run.glyphDependencies.at(testFont()), (GlyphIDs{u'E', u'O', u'R', u'T', u'W'}));
}
