// The chart attribute schema as the chart code reads it from a tile made by
// GDAL (tools/chart_fixtures): numbers stored as doubles, integers or text
// read the same, and the builders and the search see the same values.

#include "engine/chart/chart_attributes.hpp"
#include "engine/chart/composite_fill.hpp"
#include "engine/chart/nearby_search.hpp"
#include "engine/globals/chart_settings.hpp"
#include "engine/globals/color_constants.hpp"
#include "engine/globals/testing.hpp"
#include "engine/globals/units.hpp"
#include "engine/tiledata/vector_tile_data.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

using namespace navgl;

namespace {

std::shared_ptr<const std::string> chartTile() {
    std::ifstream in(std::string(QOV_TEST_DATA_DIR) + "/tiledata/chart_z0.mvt", std::ios::binary);
    EXPECT_TRUE(in);
    return std::make_shared<std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Tile units of a longitude and latitude at zoom 0.
std::pair<int32_t, int32_t> unitsOf(double lon, double lat) {
    // Web Mercator scaled to 8192 units. Longitude 45 gives 225 / 360 x 8192 = 5120, and latitude
    // 0 gives ln(tan 45°) = 0, so y = 4096. y grows southwards, and the poles are out of range
    // because the logarithm diverges.
    const double x = (lon + 180.0) / 360.0 * 8192.0;
    const double phi = lat * M_PI / 180.0;
    const double y = (1.0 - std::log(std::tan(M_PI / 4 + phi / 2)) / M_PI) / 2.0 * 8192.0;
    return {int32_t(x), int32_t(y)};
}

class ChartTile : public ::testing::Test {
protected:
    // The units are set after the reset, which would otherwise undo them. They are fixed so that
    // the depths and heights expected below don't depend on the defaults.
    void SetUp() override {
        globals_detail::resetAllForTesting();
        setHeightUnit(1);
        setDepthUnit(1);
    }
    void TearDown() override { globals_detail::resetAllForTesting(); }
    // Read afresh for each test when the fixture is constructed, which is before SetUp runs.
    VectorTileData data{chartTile()};
};

} // namespace

TEST_F(ChartTile, LayersAndAttributeKeys) {
    ASSERT_TRUE(data.layerNameList());
    // Compares the order as well as the names, so a layer added to the fixture tile has to be
    // added here in its place.
    EXPECT_EQ(*data.layerNameList(), (std::vector<std::string>{"bridges", "depare", "drgare", "layer_depcnt",
                                                               "layer_soundg", "lights"}));
    auto lights = data.getLayer("lights");
    ASSERT_TRUE(lights);
    ASSERT_EQ(lights->featureCount(), 3u);
    auto light = lights->getFeature(0);
    EXPECT_EQ(light->getType(), FeatureType::Point);
    EXPECT_EQ(attributeText(attributeLookup(*light), "type"), "LIGHTS");
    EXPECT_EQ(attributeText(attributeLookup(*light), "carc"), "#000000,1,#FF0000,4,0,120,10,20");
    EXPECT_EQ(attributeText(attributeLookup(*light), "real0"), "12") << "a whole number comes as an integer";

    // real0 as a double and as text give the same depth.
    auto depare = data.getLayer("depare");
    auto drgare = data.getLayer("drgare");
    ASSERT_TRUE(depare && drgare);
    // A double is written out with six decimals, whereas a stored text comes back unchanged, as
    // "5.2" on the next line. The two forms differ as strings, so depths have to be compared as
    // numbers.
    EXPECT_EQ(attributeText(attributeLookup(*depare->getFeature(1)), "real0"), "2.400000");
    EXPECT_EQ(attributeText(attributeLookup(*drgare->getFeature(0)), "real0"), "5.2");
    EXPECT_EQ(depare->getFeature(0)->getType(), FeatureType::Polygon);
}

TEST_F(ChartTile, DepthBandsOfTheGdalTile) {
    // Greys with a different level per token, so the red channel alone tells which band an area
    // was given.
    resetStyleColorConstants({{"@c_DEPIT", "#101010"}, {"@c_DEPVS", "#202020"}, {"@c_DEPMS", "#303030"},
                              {"@c_DEPMD", "#404040"}, {"@c_DEPDW", "#505050"}});
    setCustomDepthShadingEnabled(true);
    auto impl = makeMutable<style::FillLayer::Impl>("__comp__depth", "charts");
    impl->layout.LayoutFillColor = std::string("#FF00FF");
    std::atomic<bool> obsolete{false};
    bool taken = false;
    std::vector<float> greys;
    for (const char* name : {"depare", "drgare"}) {
        auto layer = data.getLayer(name);
        // The layer's data is passed in directly, so one style layer without a source layer name
        // serves both.
        auto bucket = std::dynamic_pointer_cast<CompositeFillBucketImpl>(
            buildCompositeFillLayerBucket(*impl, obsolete, *layer, OverscaledTileID(0, 0, 0), taken));
        ASSERT_TRUE(bucket) << name;
        for (std::size_t i = 0; i < bucket->getPartCount(); ++i) {
            // std::get throws if the part's colour is not a constant. Multiplying by 255 turns the
            // 0 to 1 channel back into the byte of the hex colour.
            greys.push_back(std::get<Color>(bucket->partAt(i).evaluatedPaint().color).r * 255.0f);
        }
    }
    // Three parts come from depare and one from drgare. Within a bucket the parts follow the token
    // names, DEPDW before DEPIT before DEPVS, not the depths and not the order of the features.
    ASSERT_EQ(greys.size(), 4u);
    // Deep, drying, very shallow (the key order of the tokens), then the
    // dredged area's medium shallow.
    EXPECT_NEAR(greys[0], 0x50, 0.01);
    EXPECT_NEAR(greys[1], 0x10, 0.01);
    EXPECT_NEAR(greys[2], 0x20, 0.01);
    EXPECT_NEAR(greys[3], 0x30, 0.01);
}

TEST_F(ChartTile, SearchReadsTheSchema) {
    FindNearbyFeaturesOnTile search("charts");
    FeaturesAtPoint result;
    const auto light = unitsOf(45, 0);
    // The offset of 3 and -4 units makes the distance exactly 5.
    search.find(&data, light.first + 3, light.second - 4, 0, &result);
    ASSERT_FALSE(result.error);
    // Three light sectors at 5 units, then the dredged area under them.
    ASSERT_EQ(result.features.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        const auto& f = *result.features[std::size_t(i)];
        EXPECT_TRUE(f.isLight());
        EXPECT_TRUE(f.hasArcInstruction());
        // The distance is read through the implementation class, so the cast relies on the search
        // creating objects of that type.
        EXPECT_FLOAT_EQ(static_cast<const NearbyFeatureImpl&>(f).distance(), 5.0f);
    }
    EXPECT_TRUE(result.features[3]->isDredgedArea());
    EXPECT_FLOAT_EQ(result.features[3]->depthValue(), 5.2f);
    EXPECT_FLOAT_EQ(result.features[3]->real1(), 8.0f);
    bool sawSummary = false;
    for (int i = 0; i < 3; ++i) {
        const std::string text = result.features[std::size_t(i)]->formattedText();
        // A match at position 0 means the text starts with the light's character. One of the three
        // sectors having it is enough, as the order of equally distant lights is not checked.
        if (text.find("Fl(3)WRG.10s") == 0) {
            sawSummary = true;
            EXPECT_NE(text.find("12"), std::string::npos) << text;
            EXPECT_NE(text.find("9M"), std::string::npos) << text;
        }
    }
    EXPECT_TRUE(sawSummary);

    const auto sounding = unitsOf(-45, 30);
    search.find(&data, sounding.first, sounding.second + 100, 0, &result);
    // The same result object held four features after the first search; a count of 2 shows that
    // find replaces the list and does not append to it.
    ASSERT_EQ(result.features.size(), 2u);
    EXPECT_TRUE(result.features[0]->isSounding()) << "a feature of layer_soundg is a sounding";
    EXPECT_FLOAT_EQ(result.features[0]->depthValue(), 2.4f);
    EXPECT_TRUE(result.features[1]->isDepthArea());

    const auto bridge = unitsOf(-135, 70);
    search.find(&data, bridge.first, bridge.second + 20, 0, &result);
    ASSERT_EQ(result.features.size(), 1u);
    EXPECT_TRUE(result.features[0]->isBridge());
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(result.features[0]->formattedText().rfind("Swing bridge HORCLR:25", 0), 0u)
        << result.features[0]->formattedText();
    bool found = false;
    // The integer comes back as text, and the flag tells a missing attribute from an empty one.
    EXPECT_EQ(result.features[0]->property("int0", found), "3");
    EXPECT_TRUE(found);
}

namespace {

// The bytes of a small version-2 tile, written here field by field.
struct TileBytes {
    std::string out;
    // Writes seven bits at a time, lowest first, with the high bit set while more follow: 300
    // becomes 0xAC 0x02. A value below 0x80 takes a single byte.
    TileBytes& varint(uint64_t v) {
        while (v >= 0x80) {
            out.push_back(char(0x80 | (v & 0x7f)));
            v >>= 7;
        }
        out.push_back(char(v));
        return *this;
    }
    // A length-delimited field: the key is the field number shifted by 3 with wire type 2 in the
    // low bits, so field 3 starts with 0x1A. The byte count comes next, then the bytes. Returning
    // *this lets calls be chained.
    TileBytes& field(uint32_t number, const std::string& bytes) {
        varint((uint64_t(number) << 3) | 2).varint(bytes.size());
        out += bytes;
        return *this;
    }
    // Wire type 0, so the key is just the shifted number: field 15 with value 2 is written as 0x78
    // 0x02.
    TileBytes& number(uint32_t number, uint64_t v) { return varint(uint64_t(number) << 3).varint(v); }
    // The values are encoded into a separate buffer first, because their total length in bytes has
    // to be written ahead of them.
    TileBytes& packed(uint32_t number, std::initializer_list<uint64_t> values) {
        TileBytes inner;
        for (uint64_t v : values) inner.varint(v);
        return field(number, inner.out);
    }
};

// The coordinates used below, 4096, 4090 and 1, come out doubled as 8192, 8180 and 2.
uint64_t zigzag(int32_t v) { return (uint64_t(uint32_t(v)) << 1) ^ uint64_t(int64_t(v) >> 31); }

// One point feature: id, tags, geometry commands.
std::string pointFeature(uint64_t id, std::initializer_list<uint64_t> tags, std::initializer_list<uint64_t> geometry) {
    // Tags are pairs of indexes into the layer's keys and values, so {0, 0} reads as type =
    // LIGHTS. The 1 in field 3 marks a point. In the geometry, 9 is one MoveTo (1 | 1 << 3)
    // followed by its two coordinates.
    return TileBytes().number(1, id).packed(2, tags).number(3, 1).packed(4, geometry).out;
}

// A layer of lights: key 0 "type", value 0 "LIGHTS".
std::string lightsLayer(const std::string& name, const std::vector<std::string>& features, uint64_t extent = 8192) {
    TileBytes layer;
    layer.number(15, 2).field(1, name);
    for (const auto& f : features) layer.field(2, f);
    // One key and one value are written, so 0 is the only valid index in a feature's tags.
    layer.field(3, "type").field(4, TileBytes().field(1, "LIGHTS").out).number(5, extent);
    return layer.out;
}

} // namespace

// A feature or layer that the tile cannot give whole is left out of the
// object query; the sound light beside it is still found, and no error is
// raised at the caller.
TEST(ChartTileSearch, DamagedFeaturesAndLayersAreLeftOut) {
    // The search point (4099, 4092) is 5 units from this light. The damaged features at (4090,
    // 4090) would be about 9.2 away, so the distance shows which one was found.
    const std::string light = pointFeature(1, {0, 0}, {9, zigzag(4096), zigzag(4096)});
    struct Case {
        const char* what;
        std::string tile;
    };
    // Damage to a geometry costs one feature, and the sound light in the same layer stays. A
    // missing key (index 5 of one) or an extent of 0 costs the whole layer, including the sound
    // light in it, which is why those cases carry a second layer. The short geometry announces
    // five points and gives one. The last case is the control.
    const Case cases[] = {
        {"a LineTo in a point geometry",
         TileBytes().field(3, lightsLayer("lights", {light, pointFeature(2, {0, 0}, {9, zigzag(4090), zigzag(4090),
                                                                                        10, zigzag(1), zigzag(1)})}))
             .out},
        {"a layer whose feature names a missing key",
         TileBytes()
             .field(3, lightsLayer("named", {pointFeature(2, {5, 0}, {9, zigzag(4090), zigzag(4090)}), light}))
             .field(3, lightsLayer("lights", {light}))
             .out},
        {"a geometry cut short",
         TileBytes().field(3, lightsLayer("lights", {pointFeature(2, {0, 0}, {1 | (5 << 3), 2, 2}), light})).out},
        {"a layer of extent 0",
         TileBytes()
             .field(3, lightsLayer("flat", {light}, 0))
             .field(3, lightsLayer("lights", {light}))
             .out},
        {"no damage", TileBytes().field(3, lightsLayer("lights", {light})).out},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VectorTileData tile(std::make_shared<const std::string>(c.tile));
        FeaturesAtPoint result;
        ASSERT_NO_THROW(FindNearbyFeaturesOnTile("charts").find(&tile, 4099, 4092, 0, &result));
        EXPECT_FALSE(result.error) << result.errorMessage;
        ASSERT_EQ(result.features.size(), 1u);
        EXPECT_TRUE(result.features[0]->isLight());
        EXPECT_FLOAT_EQ(static_cast<const NearbyFeatureImpl&>(*result.features[0]).distance(), 5.0f);
    }

    // No layer can be listed (one has no name): the answer of a tile not loaded.
    const std::string nameless = TileBytes().number(15, 2).number(5, 8192).out;
    // The sound lights layer does not help here: one layer without a name makes the whole list
    // unavailable.
    const VectorTileData unnamed(std::make_shared<const std::string>(
        TileBytes().field(3, nameless).field(3, lightsLayer("lights", {light})).out));
    FeaturesAtPoint result;
    ASSERT_NO_THROW(FindNearbyFeaturesOnTile("charts").find(&unnamed, 4099, 4092, 0, &result));
    EXPECT_TRUE(result.error);
    // The failure also arrives as an entry in the list, so a caller must look at error before
    // treating the features as chart objects.
    ASSERT_EQ(result.features.size(), 1u);
    EXPECT_EQ(result.features[0]->className(), "ERRORD");
}
