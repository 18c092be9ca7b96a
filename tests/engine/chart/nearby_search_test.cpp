#include "chart_fixtures.hpp"

#include "engine/chart/nearby_search.hpp"
#include "engine/globals/chart_settings.hpp"
#include "engine/globals/color_constants.hpp"
#include "engine/globals/testing.hpp"
#include "engine/globals/units.hpp"
#include "tests/support/comma_locale.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace navgl;
using namespace charttest;

namespace {

charttest::Feature pointAt(int16_t x, int16_t y, std::map<std::string, Value> props) {
    return charttest::Feature{FeatureType::Point, std::move(props), {{{x, y}}}};
}

charttest::Feature lineThrough(GeometryCoordinates points, std::map<std::string, Value> props) {
    return charttest::Feature{FeatureType::LineString, std::move(props), {std::move(points)}};
}

class NearbySearch : public ::testing::Test {
protected:
    void SetUp() override { globals_detail::resetAllForTesting(); }
    void TearDown() override { globals_detail::resetAllForTesting(); }

    FeaturesAtPoint search(int32_t x = 4000, int32_t y = 4000, int overzoom = 0) {
        FeaturesAtPoint result;
        FindNearbyFeaturesOnTile("charts").find(&data, x, y, overzoom, &result);
        return result;
    }
    static const NearbyFeatureImpl& at(const FeaturesAtPoint& r, std::size_t i) {
        return static_cast<const NearbyFeatureImpl&>(*r.features.at(i));
    }
    static std::vector<std::string> classes(const FeaturesAtPoint& r) {
        std::vector<std::string> out;
        for (const auto& f : r.features) out.push_back(f->className());
        return out;
    }

    ScriptedData data;
};

} // namespace

TEST_F(NearbySearch, NothingLoadedGivesThePlaceholder) {
    FeaturesAtPoint result;
    FindNearbyFeaturesOnTile search("charts");
    search.find(nullptr, -1, -1, 0, &result);
    EXPECT_TRUE(result.error);
    EXPECT_EQ(result.errorMessage, "Data from any map source not loaded at this point.");
    ASSERT_EQ(result.features.size(), 1u);
    EXPECT_EQ(result.features[0]->className(), "ERRORD");
    EXPECT_EQ(result.features[0]->geometryKind(), -1);
    EXPECT_EQ(result.features[0]->formattedText(), result.errorMessage);

    // The same record reused for a loaded tile with nothing in reach is reset.
    data.layers.emplace("empty", ScriptedLayer("empty"));
    search.find(&data, 10, 10, 0, &result);
    EXPECT_FALSE(result.error);
    EXPECT_TRUE(result.errorMessage.empty());
    EXPECT_TRUE(result.features.empty());
}

TEST_F(NearbySearch, PointsWithinReachByEuclideanDistance) {
    struct Case {
        int dx, dy;
        bool hit;
        float distance;
    };
    for (const Case& c : {Case{100, -300, true, std::hypot(100.0f, 300.0f)}, {0, 0, true, 0}, {512, 512, true,
                          std::hypot(512.0f, 512.0f)}, {513, 0, false, 0}, {0, -513, false, 0}}) {
        data.layers.clear();
        data.layers["marks"].add(pointAt(int16_t(4000 + c.dx), int16_t(4000 + c.dy), {{"type", std::string("BOYLAT")}}));
        const FeaturesAtPoint r = search();
        ASSERT_EQ(r.features.size(), c.hit ? 1u : 0u) << c.dx << "," << c.dy;
        if (c.hit) {
            EXPECT_FLOAT_EQ(at(r, 0).distance(), c.distance);
            EXPECT_EQ(r.features[0]->geometryKind(), 0);
        }
    }
}

// A tile drawn above its own zoom (station tiles exist at zooms 8 and 11 only)
// is searched within the same reach on screen: 512 units of a tile of the
// map's zoom are 512 / 2^n units of a tile n levels below it, for points and
// for lines alike.
TEST_F(NearbySearch, ReachShrinksWithTheOverzoomOfTheTile) {
    struct Case {
        int overzoom;
        int offset; // tile units east of the point
        bool hit;
    };
    const Case cases[] = {
        {0, 512, true}, {0, 513, false}, {1, 256, true}, {1, 300, false}, {2, 128, true}, {2, 129, false},
        {4, 32, true},  {4, 33, false},  {4, 0, true},   {8, 2, true},    {8, 3, false},  {40, 0, true},
        {40, 1, false}, {-1, 512, true}, {-1, 513, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "overzoom " << c.overzoom << ", offset " << c.offset);
        data.layers.clear();
        const int16_t x = int16_t(4000 + c.offset);
        data.layers["stations"].add(pointAt(x, 4000, {{"tstntype", std::string("TH")}, {"tstnid", std::string("a")}}));
        data.layers["lines"].add(lineThrough({{x, 3000}, {x, 5000}}, {{"type", std::string("CBLSUB")}}));
        std::vector<std::string> found = classes(search(4000, 4000, c.overzoom));
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.hit ? (std::vector<std::string>{"CBLSUB", "TIDESTN"}) : std::vector<std::string>{});
    }
}

TEST_F(NearbySearch, NearestOfEachKindAndDisplayOrder) {
    auto& marks = data.layers["marks"];
    marks.add(pointAt(4300, 4000, {{"type", std::string("BOYLAT")}}));          // 300
    marks.add(pointAt(4100, 4000, {{"type", std::string("BCNCAR")}}));          // 100
    marks.add(pointAt(4200, 4200, {{"tstntype", std::string("TH")}, {"tstnid", std::string("T1")}})); // 282.8
    marks.add(pointAt(4050, 4000, {{"tstntype", std::string("TS")}, {"tstnid", std::string("T2")}})); // 50: nearer
    marks.add(pointAt(4000, 4010, {{"tstntype", std::string("XX")}}));          // unknown type kept raw
    marks.add(pointAt(4000, 4020, {}));                                         // classless: dropped
    data.layers["layer_soundg"].add(pointAt(4400, 4000, {{"real0", 12.5}}));
    data.layers["layer_soundg"].add(pointAt(4000, 3800, {{"real0", std::string("7.5")}}));
    data.layers["layer_depcnt"].add(lineThrough({{3000, 4150}, {5000, 4150}}, {{"real0", 10.0}}));
    data.layers["layer_depcnt"].add(lineThrough({{3000, 3000}, {3900, 3960}, {5000, 3960}}, {{"real0", 5.0}}));
    data.layers["areas"].add(area({{"type", std::string("DEPARE")}}, {ring(3000, 3000, 5000, 5000)}));

    const FeaturesAtPoint r = search();
    EXPECT_EQ(classes(r), (std::vector<std::string>{"XX", "DEPCNT", "TIDESTN", "BCNCAR", "SOUNDG", "BOYLAT",
                                                    "DEPARE"}));
    ASSERT_EQ(r.features.size(), 7u);
    EXPECT_TRUE(r.features[1]->isDepthContour());
    EXPECT_FLOAT_EQ(r.features[1]->depthValue(), 5.0f) << "the nearer contour";
    EXPECT_FLOAT_EQ(at(r, 1).distance(), 40.0f) << "the contour's nearest segment";
    EXPECT_EQ(r.features[2]->stationId(), "T2");
    EXPECT_FLOAT_EQ(r.features[4]->depthValue(), 7.5f) << "the nearer sounding, read from text";
    EXPECT_EQ(r.features[6]->geometryKind(), 2);
}

// A point 100 units west of the border with the tile to the east: what that
// tile holds within reach is found too, what both tiles hold (the margin of
// one is the edge of the other) is listed once at its nearer distance, and
// the areas are those of the tile under the point alone.
TEST_F(NearbySearch, MarksAcrossATileBorderAreFoundOnce) {
    const int16_t x = 8092; // in the tile under the point; -100 in the one east of it
    ScriptedData east;
    // Across the border, 300 units east of the point: only the east tile holds it.
    east.layers["marks"].add(pointAt(200, 4000, {{"type", std::string("BCNLAT")}, {"char0", std::string("P1")}}));
    // Out of reach across the border (513 east).
    east.layers["marks"].add(pointAt(413, 4000, {{"type", std::string("BOYLAT")}}));
    // A mark on the border, in both tiles (the west one's margin).
    const std::map<std::string, Value> onBorder{{"type", std::string("BOYSPP")}};
    data.layers["marks"].add(pointAt(8192, 4050, onBorder));
    east.layers["marks"].add(pointAt(0, 4050, onBorder));
    // The same attributes at another place: a second mark, listed too.
    east.layers["marks"].add(pointAt(50, 4300, onBorder));
    // A cable across the border, nearer in the east tile's part.
    const std::map<std::string, Value> cable{{"type", std::string("CBLSUB")}};
    data.layers["lines"].add(lineThrough({{7000, 4400}, {8352, 4400}}, cable));
    east.layers["lines"].add(lineThrough({{-160, 4400}, {40, 4400}, {40, 3900}}, cable));
    // A sounding of each tile: the nearer one stays.
    data.layers["layer_soundg"].add(pointAt(8000, 4300, {{"real0", 4.0}}));
    east.layers["layer_soundg"].add(pointAt(20, 4000, {{"real0", 6.0}}));
    // The east tile's depth area does not hold the point; the margin of it
    // that reaches past the border in the east tile must not be taken.
    data.layers["areas"].add(area({{"type", std::string("DEPARE")}, {"real0", 3.0}}, {ring(0, 0, 8352, 8192)}));
    east.layers["areas"].add(area({{"type", std::string("DEPARE")}, {"real0", 3.0}}, {ring(-160, 0, 8192, 8192)}));

    FeaturesAtPoint r;
    FindNearbyFeaturesOnTile search("charts");
    search.findAround(&data, x, 4000, 0, {{&east, x - 8192, 4000}}, &r);
    ASSERT_FALSE(r.error);
    EXPECT_EQ(classes(r), (std::vector<std::string>{"BOYSPP", "SOUNDG", "CBLSUB", "BCNLAT", "BOYSPP", "DEPARE"}));
    ASSERT_EQ(r.features.size(), 6u);
    EXPECT_FLOAT_EQ(at(r, 0).distance(), std::hypot(100.0f, 50.0f));
    EXPECT_FLOAT_EQ(r.features[1]->depthValue(), 6.0f) << "the nearer sounding, across the border";
    EXPECT_FLOAT_EQ(at(r, 2).distance(), 140.0f) << "the cable at its nearest, in the east tile";
    bool named = false;
    EXPECT_EQ(r.features[3]->property("char0", named), "P1");
    EXPECT_FLOAT_EQ(at(r, 4).distance(), std::hypot(150.0f, 300.0f));

    // Alone, the tile under the point misses what lies across the border;
    // the same search object forgets the tiles of the last query.
    search.find(&data, x, 4000, 0, &r);
    EXPECT_EQ(classes(r), (std::vector<std::string>{"BOYSPP", "SOUNDG", "CBLSUB", "DEPARE"}));

    // A neighbour with no data or layers that cannot be listed adds nothing;
    // no tile under the point is still the placeholder.
    search.findAround(&data, x, 4000, 0, {{nullptr, x - 8192, 4000}}, &r);
    EXPECT_EQ(r.features.size(), 4u);
    search.findAround(nullptr, -1, -1, 0, {{&east, x - 8192, 4000}}, &r);
    EXPECT_TRUE(r.error);
    EXPECT_EQ(classes(r), std::vector<std::string>{"ERRORD"});
}

TEST_F(NearbySearch, AreasWithHolesAndSeveralParts) {
    // One feature: outer A with a hole, and a second outer ring B to the east.
    GeometryCoordinates hole = ring(1500, 1500, 2500, 2500);
    std::reverse(hole.begin(), hole.end());
    data.layers["areas"].add(area({{"type", std::string("SEAARE")}},
                                  {ring(1000, 1000, 3000, 3000), hole, ring(5000, 1000, 7000, 3000)}));
    struct Case {
        int x, y;
        bool hit;
    };
    for (const Case& c : {Case{1200, 1200, true}, {2000, 2000, false} /* in the hole */,
                          {6000, 2000, true} /* inside the second part */, {4000, 2000, false}}) {
        EXPECT_EQ(search(c.x, c.y).features.size(), c.hit ? 1u : 0u) << c.x << "," << c.y;
    }
}

TEST_F(NearbySearch, LandUnderAnOutlineIsDropped) {
    data.layers["areas"].add(area({{"type", std::string("LNDARE")}}, {ring(0, 0, 8000, 8000)}));
    EXPECT_EQ(classes(search()), (std::vector<std::string>{"LNDARE"}));
    data.layers["outlines"].add(area({{"type", std::string("outline")}}, {ring(3000, 3000, 5000, 5000)}));
    EXPECT_TRUE(search().features.empty());
    EXPECT_EQ(classes(search(100, 100)), (std::vector<std::string>{"LNDARE"})) << "outside the outline";
}

TEST_F(NearbySearch, FishingLinesAndSummaries) {
    setHeightUnit(1);
    data.layers["layer_fishing_line"].add(lineThrough({{3000, 4000}, {5000, 4000}}, {{"type", std::string("x")}}));
    data.layers["layer_fishing_line"].add(lineThrough({{3000, 4001}, {5000, 4001}}, {}));
    data.layers["lines"].add(lineThrough({{3000, 3990}, {5000, 3990}},
                                         {{"type", std::string("BRIDGE")}, {"frmtd", std::string("Old bridge")},
                                          {"real0", 25.0}}));
    data.layers["lines"].add(lineThrough({{3000, 3980}, {5000, 3980}}, {{"type", std::string("BRIDGE")},
                                                                         {"frmtd", std::string("Footbridge")}}));
    const FeaturesAtPoint r = search();
    ASSERT_EQ(classes(r), (std::vector<std::string>{"FISHING_BREAK_LINE_AI", "BRIDGE", "BRIDGE"}))
        << "one fishing line only";
    EXPECT_EQ(r.features[0]->color(), 0xFFD2691Eu);
    EXPECT_TRUE(r.features[0]->isDashed());
    EXPECT_FLOAT_EQ(r.features[0]->dashLength(), 2.0f);
    EXPECT_EQ(r.features[1]->formattedText().rfind("Old bridge HORCLR:25", 0), 0u) << r.features[1]->formattedText();
    EXPECT_EQ(r.features[2]->formattedText(), "Footbridge");
}

TEST_F(NearbySearch, DepthAreaRecolouredWhileShadingIsActive) {
    resetStyleColorConstants({{"@c_DEPMS", "#303030"}, {"@c_DEPMD", "#404040"}});
    data.layers["areas"].add(area({{"type", std::string("DEPARE")}, {"real0", 5.2}, {"color", std::string("#123456")}},
                                  {ring(0, 0, 8000, 8000)}));
    EXPECT_EQ(search().features.at(0)->color(), 0xFF123456u) << "shading off";
    setDepthOffset(3.0);
    EXPECT_EQ(search().features.at(0)->color(), 0xFF404040u) << "5.2 + 3 is medium deep";
}

TEST(NearbyFeatureRecord, AttributesAndDefaults) {
    const StyleColorConstants constants;
    NearbyFeatureImpl r(2, 10);
    EXPECT_FALSE(r.hasColor());
    EXPECT_EQ(r.color(), 0u);
    EXPECT_FALSE(r.isDashed());
    EXPECT_FLOAT_EQ(r.dashLength(), 2.0f);
    EXPECT_FLOAT_EQ(r.gapLength(), 2.0f);
    EXPECT_FLOAT_EQ(r.lineWidth(), 2.0f);
    EXPECT_EQ(r.propertiesText(), "");
    EXPECT_EQ(r.stationId(), "");

    r.addProperty("a", "1", constants);
    r.addProperty("b", "2", constants);
    r.addProperty("a", "3", constants);
    EXPECT_EQ(r.propertiesText(), "a=1:b=2:a=3");
    bool found = false;
    EXPECT_EQ(r.property("a", found), "1");
    EXPECT_TRUE(found);
    EXPECT_EQ(r.property("c", found), "");
    EXPECT_FALSE(found);

    r.addProperty("dlen", "300", constants);
    r.addProperty("dgap", "x", constants);
    EXPECT_TRUE(r.isDashed());
    EXPECT_FLOAT_EQ(r.dashLength(), 3.0f);
    EXPECT_FLOAT_EQ(r.gapLength(), 2.0f);
    r.addProperty("real2", "abc", constants);
    EXPECT_FALSE(r.hasReal2());
    r.addProperty("real1", "4.5", constants);
    EXPECT_TRUE(r.hasReal1());
    r.addProperty("type", "DEPCNT", constants);
    EXPECT_TRUE(r.isDepthContour());
    EXPECT_FLOAT_EQ(r.lineWidth(), 1.0f);
    EXPECT_EQ(r.color(), 0xFF585858u);

    // A malformed arc leaves no arc (and no exception); a good one reads back.
    EXPECT_NO_THROW(r.addProperty("carc", "#000000,1,#FF0000", constants));
    EXPECT_FALSE(r.hasArcInstruction());
    int32_t radius = -7, arc = 0, outline = 0;
    float f[5] = {};
    EXPECT_FALSE(r.arcInstructionValues(radius, arc, outline, f[0], f[1], f[2], f[3], f[4]));
    EXPECT_EQ(radius, -7);
    r.addProperty("carc", "#000000,1,#FF0000,4,45,135,10,20", constants);
    ASSERT_TRUE(r.arcInstructionValues(radius, arc, outline, f[0], f[1], f[2], f[3], f[4]));
    EXPECT_EQ(radius, 10);
    EXPECT_EQ(uint32_t(arc), 0xFFFF0000u);
    EXPECT_FLOAT_EQ(f[0], 315.0f);
    EXPECT_FLOAT_EQ(f[4], 20.0f);
}

// The attribute list as callers read it through the interface: in stored
// order, duplicates kept, the first of a repeated key found, an absent key
// leaving the caller's string alone.
TEST(NearbyFeatureRecord, PropertiesThroughTheInterface) {
    const StyleColorConstants constants;
    auto impl = std::make_shared<NearbyFeatureImpl>(1, 0);
    const NearbyFeature& r = *impl;
    EXPECT_FALSE(r.hasType());
    EXPECT_TRUE(r.properties().empty());
    impl->addProperty("a", "1", constants);
    impl->addProperty("b", "", constants);
    impl->addProperty("a", "3", constants);
    EXPECT_FALSE(r.hasType()) << "attributes alone do not make the class known";
    impl->setClass("BOYLAT");
    EXPECT_TRUE(r.hasType());

    const NearbyFeature::Properties expected{{"a", "1"}, {"b", ""}, {"a", "3"}};
    EXPECT_EQ(r.properties(), expected);

    struct Case {
        const char* key;
        bool found;
        const char* value;
    } cases[] = {{"a", true, "1"}, {"b", true, ""}, {"c", false, "untouched"}, {"A", false, "untouched"}};
    for (const Case& c : cases) {
        std::string value = "untouched";
        EXPECT_EQ(r.findProperty(c.key, value), c.found) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
    }

    testing::internal::CaptureStderr();
    r.printProperties();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "a=1\nb=\na=3\n");
}

TEST(NearbyFeatureRecord, ValueTexts) {
    EXPECT_EQ(propertyValueText(Value(std::string("x"))), "x");
    EXPECT_EQ(propertyValueText(Value(2.5)), "2.500000");
    EXPECT_EQ(propertyValueText(Value(int64_t(-3))), "-3");
    EXPECT_EQ(propertyValueText(Value(uint64_t(7))), "7");
    EXPECT_EQ(propertyValueText(Value(true)), "true");
    EXPECT_EQ(propertyValueText(Value(NullValue{})), "unknown");
}

// Depths and heights written and read back as the object query does, under
// a decimal-comma locale: the 4.5 m sounding stays 4.5, not 4.
TEST(NearbyFeatureRecord, ValueTextsIgnoreACommaLocale) {
    qovtest::CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << comma.missing();
    const struct {
        double value;
        const char* text;
    } cases[] = {{4.5, "4.500000"}, {0.9, "0.900000"}, {-1.4, "-1.400000"}, {1234.25, "1234.250000"}};
    for (const auto& c : cases) {
        const std::string text = propertyValueText(Value(c.value));
        EXPECT_EQ(text, c.text);
        NearbyFeatureImpl feature(1, 0);
        feature.addProperty("real0", text, StyleColorConstants());
        EXPECT_FLOAT_EQ(feature.depthValue(), float(c.value)) << text;
    }
}

TEST_F(NearbySearch, LightSummaryCarriesTheHeightUnit) {
    struct Case {
        std::map<std::string, Value> props;
        int32_t heightUnit;
        std::string want;
    };
    const std::vector<Case> cases = {
        {{{"ltxt1", std::string("Fl WRG 3s")}, {"real0", 6.0}, {"ltxt2", std::string("6M")}}, 1, "Fl WRG 3s 6m 6M"},
        {{{"ltxt1", std::string("Fl WRG 3s")}, {"real0", 6.0}, {"ltxt2", std::string("6M")}}, 0,
         "Fl WRG 3s 19.7ft 6M"},
        // no height: neither its space nor its unit remain
        {{{"ltxt1", std::string("Q")}, {"ltxt2", std::string("3M")}}, 1, "Q 3M"},
        {{{"ltxt1", std::string("Q")}}, 1, "Q"},
        // a height that is no finite number is no height
        {{{"ltxt1", std::string("Fl R 3s")}, {"real0", std::string("nan")}, {"ltxt2", std::string("9M")}}, 0,
         "Fl R 3s 9M"},
        {{{"ltxt1", std::string("Fl R 3s")}, {"real0", std::nan("")}, {"ltxt2", std::string("9M")}}, 1, "Fl R 3s 9M"},
        {{{"ltxt1", std::string("Fl R 3s")}, {"real0", std::string("-inf")}}, 1, "Fl R 3s"},
    };
    for (const Case& c : cases) {
        data.layers.erase("lights");
        auto props = c.props;
        props["type"] = std::string("LIGHTS");
        data.layers["lights"].add(pointAt(4000, 4000, props));
        setHeightUnit(c.heightUnit);
        const FeaturesAtPoint r = search();
        ASSERT_EQ(r.features.size(), 1u);
        EXPECT_EQ(r.features[0]->formattedText(), c.want);
    }
}
