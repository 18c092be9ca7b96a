/*
 * Checks VectorTileData from raw bytes to decoded features, on tiles read from GDAL fixtures and
 * on tiles built in memory by the vttest encoder. The usual path is a LayerSpec encoded by tileOf,
 * then getLayer, getFeature and the getters of the feature. Errors matter as much as values: the
 * tests pin down the exact messages and the stage at which a malformed tile fails, since decoding
 * happens on access and not in the constructor. Expected coordinates are in units of 8192 per tile
 * side, whatever extent the layer declares.
 */
#include "engine/tiledata/tile_geometry.hpp"
#include "engine/tiledata/vector_tile_data.hpp"

#include "vt_test_encoder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>

using namespace navgl;
using vttest::Geometry;
using vttest::RawValue;

namespace {

// Binary mode keeps the bytes as they are on platforms that translate line ends. A file that
// cannot be opened is reported with its name, but the test goes on with an empty string, so later
// failures may follow from this one.
std::shared_ptr<const std::string> fixture(const std::string& name) {
    std::ifstream in(std::string(QOV_TEST_DATA_DIR) + "/tiledata/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::make_shared<std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes go in through a shared pointer, so the tile can outlive this function's locals.
VectorTileData tileOf(const std::vector<vttest::LayerSpec>& layers) {
    return VectorTileData(std::make_shared<std::string>(vttest::encodeTile(layers)));
}

GeometryCoordinates coords(std::initializer_list<std::pair<int16_t, int16_t>> points) {
    GeometryCoordinates out;
    for (const auto& [x, y] : points) out.emplace_back(x, y);
    return out;
}

} // namespace

TEST(VectorTileData, GdalTilesOfBothExtentsGiveTheSameScaledFeatures) {
    // GDAL quantises the same input to 4096 or 8192 units; in tile units of
    // 8192 both agree within the coarser grid's rounding (2 units).
    const VectorTileData coarse(fixture("charts_4096.mvt"));
    const VectorTileData fine(fixture("charts_8192.mvt"));
    // Stops here if the names differ, because the loop below dereferences both layers.
    ASSERT_EQ(*coarse.layerNameList(), (std::vector<std::string>{"areas", "marks"}));
    ASSERT_EQ(*fine.layerNameList(), *coarse.layerNameList());
    for (const std::string name : {"areas", "marks"}) {
        auto a = coarse.getLayer(name);
        auto b = fine.getLayer(name);
        ASSERT_TRUE(a && b);
        // extent() reports what the layer declares, not the 8192 units that coordinates are scaled
        // to. The cast is needed because extent() is reached through VectorTileLayer, not through
        // the type getLayer returns.
        EXPECT_EQ(static_cast<const VectorTileLayer&>(*a).extent(), 4096u);
        EXPECT_EQ(static_cast<const VectorTileLayer&>(*b).extent(), 8192u);
        ASSERT_EQ(a->featureCount(), b->featureCount());
        for (size_t i = 0; i < a->featureCount(); ++i) {
            auto fa = a->getFeature(i);
            auto fb = b->getFeature(i);
            EXPECT_EQ(fa->getType(), fb->getType());
            EXPECT_EQ(fa->getProperties(), fb->getProperties());
            const auto ga = fa->getGeometries();
            const auto gb = fb->getGeometries();
            // The sizes are asserted before indexing, so a mismatch ends the test instead of
            // reading past the end of a ring.
            ASSERT_EQ(ga.size(), gb.size());
            for (size_t r = 0; r < ga.size(); ++r) {
                ASSERT_EQ(ga[r].size(), gb[r].size());
                for (size_t p = 0; p < ga[r].size(); ++p) {
                    EXPECT_EQ(ga[r][p].x % 2, 0) << "4096 units are doubled";
                    EXPECT_NEAR(ga[r][p].x, gb[r][p].x, 2);
                    EXPECT_NEAR(ga[r][p].y, gb[r][p].y, 2);
                }
            }
        }
    }
    // The first mark: a point at lon 10, lat 20 with properties of four kinds.
    auto marks = coarse.getLayer("marks");
    auto buoy = marks->getFeature(0);
    EXPECT_EQ(buoy->getType(), FeatureType::Point);
    // Longitude 10 lies at 190 / 360 * 4096 = 2161.8, rounded to 2162 and doubled to 4324.
    // Latitude 20 lies at about 1815.7 in Web Mercator, rounded to 1816 and doubled to 3632.
    EXPECT_EQ(buoy->getGeometries(), (GeometryCollection{coords({{4324, 3632}})}));
    EXPECT_EQ(buoy->getValue("name"), Value(std::string("Buoy 1")));
    EXPECT_EQ(buoy->getValue("depth"), Value(12.5));
    EXPECT_EQ(buoy->getValue("lit"), Value(true));
    // A key the feature lacks gives an empty result, not an error.
    EXPECT_FALSE(buoy->getValue("colour"));
    // Bytes outside ASCII must come through unchanged.
    EXPECT_EQ(marks->getFeature(1)->getValue("name"), Value(std::string("\xc3\x86r\xc3\xb8 light")));
}

// The layers are encoded as b, a, Z but listed as Z, a, b: an upper-case letter has a lower byte
// value than any lower-case one, and the order in the tile does not count.
TEST(VectorTileData, LayersAreLookedUpByNameInByteOrder) {
    vttest::LayerSpec b, a, upper;
    b.name = "b";
    a.name = "a";
    upper.name = "Z";
    const auto tile = tileOf({b, a, upper});
    EXPECT_EQ(*tile.layerNameList(), (std::vector<std::string>{"Z", "a", "b"}));
    // An unknown name gives null rather than an exception, so callers have to check the pointer.
    EXPECT_EQ(tile.getLayer("missing"), nullptr);
    ASSERT_NE(tile.getLayer("a"), nullptr);
    // Asked for a second time on purpose: a lookup must not use the layer up.
    ASSERT_NE(tile.getLayer("a"), nullptr);
    EXPECT_EQ(tile.getLayer("a")->getName(), "a");
    EXPECT_EQ(tile.getLayer("a")->featureCount(), 0u);
    auto copy = tile.clone();
    EXPECT_EQ(*copy->layerNameList(), *tile.layerNameList());
}

TEST(VectorTileData, FeaturesDecodeValuesIdentifiersTypesAndGeometry) {
    vttest::LayerSpec spec;
    // An extent of 8192 makes the scale 1, so the geometry below comes back with the numbers it
    // was given.
    spec.extent = 8192;
    spec.keys = {"s", "f", "d", "i", "u", "z", "b"};
    // One value of each kind the format knows. 1.5 is exact as a float, so it can be compared with
    // a double, and the largest uint64_t would not fit a signed integer.
    spec.values = {RawValue::string("text"), RawValue::floating(1.5f), RawValue::real(-2.25),
                   RawValue::int64(-7), RawValue::uint64(std::numeric_limits<uint64_t>::max()),
                   RawValue::sint64(-9), RawValue::boolean(true)};
    vttest::FeatureSpec line;
    line.id = 42;
    line.type = 2;
    // Pairs of key index and value index: 0, 0 joins "s" to "text", and 6, 6 joins "b" to true.
    line.tags = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6};
    // The second MoveTo starts a second line within the same feature.
    line.geometry = Geometry().moveTo({{10, 20}}).lineTo({{30, 20}, {30, -5}}).moveTo({{0, 0}}).lineTo({{1, 1}}).out;
    vttest::FeatureSpec odd;
    odd.type = 9;
    vttest::FeatureSpec none; // no type field: unknown
    // FeatureSpec defaults to type 1, so the field has to be reset to be left out of the bytes.
    none.type.reset();
    none.id = 0;
    spec.features = {line, odd, none};
    const auto tile = tileOf({spec});
    auto layer = tile.getLayer("layer");
    ASSERT_EQ(layer->featureCount(), 3u);
    auto f = layer->getFeature(0);
    EXPECT_EQ(f->getType(), FeatureType::LineString);
    EXPECT_EQ(f->getID(), std::optional<FeatureIdentifier>(uint64_t(42)));
    // Seven wire kinds become five: float and double both arrive as double, int64 and sint64 both
    // as int64_t, while uint64 stays unsigned.
    const PropertyMap expected{{"s", Value(std::string("text"))},
                               {"f", Value(1.5)},
                               {"d", Value(-2.25)},
                               {"i", Value(int64_t(-7))},
                               {"u", Value(std::numeric_limits<uint64_t>::max())},
                               {"z", Value(int64_t(-9))},
                               {"b", Value(true)}};
    EXPECT_EQ(f->getProperties(), expected);
    EXPECT_EQ(f->getValue("u"), Value(std::numeric_limits<uint64_t>::max()));
    EXPECT_EQ(f->getGeometries(),
              (GeometryCollection{coords({{10, 20}, {30, 20}, {30, -5}}), coords({{0, 0}, {1, 1}})}));
    EXPECT_EQ(layer->getFeature(1)->getType(), FeatureType::Unknown);
    EXPECT_EQ(layer->getFeature(2)->getType(), FeatureType::Unknown);
    // The second feature was encoded without an identifier, which shows as an empty optional.
    EXPECT_FALSE(layer->getFeature(1)->getID());
    // Valid indices are 0 to 2, so 3 is the first one past the end.
    EXPECT_THROW(layer->getFeature(3), std::out_of_range);
    try {
        layer->getFeature(3);
    } catch (const std::out_of_range& e) {
        // The exact text is part of what is tested, so rewording the exception breaks this line.
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
}

TEST(VectorTileData, VersionOnePolygonsAreRepairedVersionTwoAsEncoded) {
    // A bow tie: the two lobes cross at (50, 50).
    const auto bowTie = Geometry().ring({{0, 0}, {100, 100}, {100, 0}, {0, 100}}).out;
    // ClosePath repeats the first point, so four encoded points come back as five. The lobes wind
    // in opposite directions, and the signed area of the whole ring is 0.
    const GeometryCollection asEncoded{coords({{0, 0}, {100, 100}, {100, 0}, {0, 100}, {0, 0}})};
    for (uint32_t version : {1u, 2u}) {
        vttest::LayerSpec spec;
        spec.version = version;
        spec.extent = 8192;
        spec.features = {vttest::FeatureSpec{std::nullopt, 3, {}, bowTie}};
        // The tile, layer and feature are temporaries that last until the end of this statement;
        // the rings are kept by value.
        const auto rings = tileOf({spec}).getLayer("layer")->getFeature(0)->getGeometries();
        if (version == 2) {
            EXPECT_EQ(rings, asEncoded);
            continue;
        }
        ASSERT_EQ(rings.size(), 2u) << "two triangles";
        for (const auto& ring : rings) {
            EXPECT_GT(signedArea(ring), 0);
            EXPECT_EQ(ring.front(), ring.back());
            // Each lobe has base 100 and height 50, an area of 2500, and signedArea gives twice
            // that.
            EXPECT_EQ(std::abs(signedArea(ring)), 2 * 2500.0);
        }
    }
    // A missing version is version 1.
    vttest::LayerSpec unversioned;
    unversioned.version.reset();
    unversioned.extent = 8192;
    unversioned.features = {vttest::FeatureSpec{std::nullopt, 3, {}, bowTie}};
    EXPECT_EQ(tileOf({unversioned}).getLayer("layer")->getFeature(0)->getGeometries().size(), 2u);
}

// Each coordinate is multiplied by 8192 / extent, rounded, then clamped to int16_t. With extent
// 4096, 30000 becomes 60000 and is clamped to 32767.
TEST(VectorTileData, CoordinatesAreScaledFromTheLayerExtent) {
    struct Case {
        uint32_t extent;
        // The encoded point, in units of the layer's extent; ex and ey are the decoded point
        // expected.
        int32_t x, y;
        int16_t ex, ey;
    } cases[] = {
        {4096, 100, 4096, 200, 8192},   // doubled
        {8192, 100, 4096, 100, 4096},   // unchanged
        {512, 3, -1, 48, -16},          // 16 times
        {4096, 30000, -30000, 32767, -32768}, // clamped to 16 bits
        {3000, 1, 1, 3, 3},             // 2.73 rounds to 3
    };
    for (const auto& c : cases) {
        vttest::LayerSpec spec;
        spec.extent = c.extent;
        spec.features = {vttest::FeatureSpec{std::nullopt, 1, {}, Geometry().moveTo({{c.x, c.y}}).out}};
        EXPECT_EQ(tileOf({spec}).getLayer("layer")->getFeature(0)->getGeometries(),
                  (GeometryCollection{coords({{c.ex, c.ey}})}))
            << c.extent << " " << c.x;
    }
}

TEST(VectorTileData, MalformedTilesRaiseTheReadersError) {
    // Wraps one feature in an otherwise valid layer with one key and one value, so index 0 is the
    // sole valid tag index and index 1 is already out of range.
    auto withFeature = [](vttest::FeatureSpec f, std::vector<std::string> keys = {"k"}) {
        vttest::LayerSpec spec;
        spec.keys = std::move(keys);
        spec.values = {RawValue::string("v")};
        spec.features = {std::move(f)};
        return vttest::encodeTile({spec});
    };
    const auto point = Geometry().moveTo({{1, 1}}).out;
    vttest::LayerSpec nameless;
    nameless.name.reset();
    vttest::LayerSpec flat;
    flat.extent = 0;
    std::string truncated = vttest::encodeTile({vttest::LayerSpec{}});
    // 0x1a is field 3 with wire type 2, which promises a length that never comes.
    truncated.push_back(char(0x1a)); // a layer field whose length is missing
    // 0x08 opens a varint field. The eleven 0xff bytes all have the continuation bit set, while a
    // 64-bit varint takes ten bytes at most.
    std::string longVarint = vttest::encodeTile({}) + std::string("\x08") + std::string(11, char(0xff));

    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
        // Tells the stage of the failure: false if getLayer must throw, true if the layer must
        // load and the error comes when its geometry is decoded.
        bool atGeometry;
    } cases[] = {
        {"layer without a name", vttest::encodeTile({nameless}), "malformed vector tile: layer without a name", false},
        {"extent 0", vttest::encodeTile({flat}), "malformed vector tile: layer \"layer\" has extent 0", false},
        {"odd tag count", withFeature({std::nullopt, 1, {0}, point}), "malformed vector tile: feature tags are not in pairs", false},
        {"key out of range", withFeature({std::nullopt, 1, {1, 0}, point}), "malformed vector tile: feature tag refers to a missing key", false},
        {"value out of range", withFeature({std::nullopt, 1, {0, 1}, point}), "malformed vector tile: feature tag refers to a missing value", false},
        {"unknown command", withFeature({std::nullopt, 2, {}, Geometry().moveTo({{1, 1}}).raw(3 | 8).raw(0).raw(0).out}), "malformed vector tile: unknown geometry command 3", true},
        {"LineTo first", withFeature({std::nullopt, 2, {}, Geometry().lineTo({{1, 1}}).out}), "malformed vector tile: LineTo before MoveTo", true},
        {"ClosePath first", withFeature({std::nullopt, 3, {}, Geometry().closePath().out}), "malformed vector tile: ClosePath before MoveTo", true},
        {"LineTo in points", withFeature({std::nullopt, 1, {}, Geometry().moveTo({{1, 1}}).lineTo({{2, 2}}).out}), "malformed vector tile: LineTo in a point geometry", true},
        {"parameters missing", withFeature({std::nullopt, 2, {}, Geometry().raw(1 | (5 << 3)).raw(2).raw(2).out}), "malformed vector tile: truncated geometry", true},
        {"odd parameter", withFeature({std::nullopt, 2, {}, Geometry().raw(1 | (1 << 3)).raw(2).raw(2).raw(2 | (1 << 3)).raw(4).out}), "malformed vector tile: truncated geometry", true},
        {"truncated length", truncated, "malformed vector tile: end of buffer exception", false},
        {"varint too long", longVarint, "malformed vector tile: varint too long exception", false},
    };
    for (const auto& c : cases) {
        // Built outside the try block, so an exception from the constructor would fail the test:
        // errors have to wait for the first access.
        const VectorTileData tile(std::make_shared<std::string>(c.bytes));
        try {
            auto layer = tile.getLayer("layer");
            // Reached when getLayer did not throw, which is right just for the geometry cases.
            ASSERT_TRUE(c.atGeometry) << c.what << ": no error from getLayer";
            ASSERT_NE(layer, nullptr) << c.what;
            layer->getFeature(0)->getGeometries();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const vtile::Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
    }
    // A tile over the limits of one tile is refused whole, before any layer
    // is read; one at the limits is read.
    auto pointLayer = [&](const char* name, std::size_t n) {
        vttest::LayerSpec spec;
        spec.name = name;
        // Each such feature takes 9 bytes, so even 200001 of them come to about 1.8 million bytes.
        // These tiles meet the feature limit well before the byte limit.
        spec.features.assign(n, vttest::FeatureSpec{std::nullopt, 1, {}, point});
        return spec;
    };
    vttest::LayerSpec bulky;
    // The key alone fills the byte limit, so the field headers around it push the tile over.
    bulky.keys = {std::string(vtile::maxTileBytes, 'k')};
    const std::string big = vttest::encodeTile({bulky});
    const struct {
        const char* what;
        std::string bytes;
        std::string message;
    } overLimit[] = {
        {"features over the limit in one layer", vttest::encodeTile({pointLayer("layer", vtile::maxTileFeatures + 1)}),
         "vector tile holds more than the limit of 200000 features"},
        {"features over the limit in all layers",
         vttest::encodeTile({pointLayer("layer", 100000), pointLayer("more", 100001)}),
         "vector tile holds more than the limit of 200000 features"},
        {"bytes over the limit", big,
         "vector tile of " + std::to_string(big.size()) + " bytes is over the limit of 4194304 bytes"},
    };
    for (const auto& c : overLimit) {
        const VectorTileData tile(std::make_shared<std::string>(c.bytes));
        try {
            tile.getLayer("layer");
            ADD_FAILURE() << c.what << ": no error";
        } catch (const vtile::Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
    }
    // Exactly 200000 features must still load, so the limit itself is allowed.
    const VectorTileData atLimit(
        std::make_shared<std::string>(vttest::encodeTile({pointLayer("layer", vtile::maxTileFeatures)})));
    EXPECT_EQ(atLimit.getLayer("layer")->featureCount(), vtile::maxTileFeatures);

    // A failed first read leaves the tile unread: the next call reads again
    // and fails the same way.
    const VectorTileData bad(std::make_shared<std::string>(vttest::encodeTile({nameless})));
    EXPECT_THROW(bad.layerNameList(), vtile::Error);
    EXPECT_THROW(bad.getLayer("layer"), vtile::Error);
    // A bad layer does not spoil the others of its tile.
    vttest::LayerSpec good;
    good.name = "good";
    good.features = {vttest::FeatureSpec{std::nullopt, 1, {}, point}};
    const auto mixed = tileOf({flat, good});
    // The extent of 0 is reported when its own layer is asked for, so the other layer can still be
    // read.
    EXPECT_THROW(mixed.getLayer("layer"), vtile::Error);
    // The point (1, 1) is doubled from the default extent of 4096.
    EXPECT_EQ(mixed.getLayer("good")->getFeature(0)->getGeometries(), (GeometryCollection{coords({{2, 2}})}));
}
