/*
 * Fills a feature index by hand, queries it and checks which features come back, in what order and
 * for which layer. A query combines index entries, the bucket's layer ids, the render layers
 * passed in and the tile data, so the fakes below supply the last two and record the arguments
 * they receive. Fake features carry their own index as property "n", which lets results be
 * compared as lists of numbers. The grid beneath the index and the static geometry helpers are
 * tested on their own.
 */
#include "engine/tiledata/feature_index.hpp"

#include "fake_feature.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace navgl;

namespace {

// Rounded to float, so the cosine of pi / 2 is only nearly zero; the translated results below are
// still whole units.
constexpr float pi = 3.14159265358979323846f;

GridBox box(int16_t x1, int16_t y1, int16_t x2, int16_t y2) { return GridBox{x1, y1, x2, y2}; }

// A render layer that records its tests and answers by a fixed rule.
struct TestLayer : QueryRenderLayer {
    // By default a layer is not a symbol layer and accepts every feature it is asked about.
    explicit TestLayer(std::string id_, bool symbol_ = false, bool hit_ = true) : id(std::move(id_)), symbol(symbol_), hit(hit_) {}
    const std::string& getID() const override { return id; }
    bool isSymbolLayer() const override { return symbol; }
    bool queryIntersectsFeature(const GeometryCoordinates&, const GeometryTileFeature&, float zoom_, float,
                                float ptu) const override {
        ++tests;
        zoom = zoom_;
        pixelsToTileUnits = ptu;
        return hit;
    }
    std::string id;
    bool symbol;
    bool hit;
    mutable int tests = 0;
    // Start at -1 so that a layer which was never tested cannot pass for one that received the
    // expected 3 and 16.
    mutable float zoom = -1, pixelsToTileUnits = -1;
};

// Returns its preset symbols whatever the query geometry is, and keeps the scale it was given for
// a later check.
struct TestCollisionTile : QueryCollisionTile {
    std::vector<IndexedSubfeature> symbols;
    mutable float scale = -1;
    std::vector<IndexedSubfeature> queryRenderedSymbols(const GeometryCoordinates&, float s) const override {
        scale = s;
        return symbols;
    }
};

// Layer "water" of features whose property "n" is their index.
tiletest::FakeData dataWith(int count) {
    tiletest::FakeData data;
    auto& layer = data.layers["water"];
    layer.name = "water";
    for (int i = 0; i < count; ++i) {
        tiletest::FakeFeature f;
        f.properties = {{"n", Value(uint64_t(i))}};
        // A single point at x = 100 * i, which fits int16_t up to i = 327. Tests insert their own
        // geometry into the index, so hits there do not follow from this point.
        f.geometries = {{{int16_t(100 * i), 0}}};
        layer.features.push_back(f);
    }
    return data;
}

std::vector<uint64_t> numbers(const std::vector<Feature>& features) {
    std::vector<uint64_t> out;
    // Needs "n" to be stored as uint64_t: at() throws when it is missing, and getIf gives a
    // pointer that is dereferenced unchecked.
    for (const auto& f : features) out.push_back(*f.properties.at("n").getIf<uint64_t>());
    return out;
}

} // namespace

TEST(GridIndex, BoxesLandInTheCellsTheyCover) {
    // 16 cells along each side of 8192 units makes cells 512 wide, numbered row * 16 + column.
    // Coordinates outside the tile count for the border cells: -100 falls in cell 0 and x = 9000
    // in column 15.
    GridIndex<int> grid(8192, 16, 0);
    EXPECT_EQ(grid.cellsOf(box(-100, -100, 100, 100)), (std::vector<size_t>{0}));
    EXPECT_EQ(grid.cellsOf(box(500, 0, 520, 0)), (std::vector<size_t>{0, 1}));
    EXPECT_EQ(grid.cellsOf(box(9000, 0, 9100, 0)), (std::vector<size_t>{15}));
    EXPECT_EQ(grid.cellsOf(box(0, 8191, 0, 9000)), (std::vector<size_t>{15 * 16}));
    // The order shows columns walked first and rows within them: 0 and 16 are column 0, 1 and 17
    // are column 1.
    EXPECT_EQ(grid.cellsOf(box(511, 511, 512, 512)), (std::vector<size_t>{0, 16, 1, 17}));

    grid.insert(1, box(500, 500, 520, 520)); // four cells
    grid.insert(2, box(1000, 1000, 1100, 1100));
    // Item 1 lies in four of the cells searched, yet must be returned once.
    EXPECT_EQ(grid.query(box(0, 0, 2000, 2000)), (std::vector<int>{1, 2}));
    // Touching at the border counts; one unit off does not.
    EXPECT_EQ(grid.query(box(520, 520, 600, 600)), (std::vector<int>{1}));
    // Cell 1 holds item 1 and is searched here, so only the comparison of the boxes themselves
    // (521 > 520, 499 < 500) rejects it.
    EXPECT_EQ(grid.query(box(521, 400, 600, 499)), (std::vector<int>{}));
    EXPECT_EQ(grid.query(box(400, 400, 500, 500)), (std::vector<int>{1}));
}

TEST(FeatureIndex, QueryReturnsLatestFirstThenSymbols) {
    FeatureIndex index;
    const auto data = dataWith(6);
    // Each box is shifted by one unit, and all four still contain the query point (1005, 1005).
    for (uint64_t i = 0; i < 4; ++i) {
        index.insert({{{int16_t(1000 + i), 1000}, {int16_t(1010 + i), 1010}}}, i, "water", "fill");
    }
    // Feature 4 has two rings near the query and is reported once.
    index.insert({{{1000, 1000}, {1006, 1006}}, {{1004, 1004}, {1008, 1008}}}, 4, "water", "fill");
    // "absent" belongs to the bucket but no render layer with that id is passed to the query, so
    // it must get no results.
    index.setBucketLayerIDs("fill", {"fill", "absent", "outline"});
    TestLayer fill("fill"), outline("outline", false, false), again("fill");
    TestCollisionTile symbols;
    // Feature 5 is not in the index and can only come from here. Feature 1 is in both, and is
    // reported twice: once among the indexed results and once among the symbols.
    symbols.symbols = {IndexedSubfeature{5, "water", "fill", 9}, IndexedSubfeature{1, "water", "fill", 2}};

    QueryResult result;
    // The layer should see zoom 3 from the tile id and 8192 / 512 = 16 tile units per pixel.
    index.query(result, {{1005, 1005}}, 0, 512, 1, {}, data, CanonicalTileID(3, 1, 2), {&fill, &outline, &again},
                &symbols, 0);
    EXPECT_EQ(numbers(result["fill"]), (std::vector<uint64_t>{4, 3, 2, 1, 0, 1, 5}));
    EXPECT_EQ(result.count("outline"), 0u) << "its intersection test says no";
    EXPECT_EQ(result.count("absent"), 0u);
    EXPECT_EQ(again.tests, 0) << "only the first layer of an id is tested";
    EXPECT_EQ(fill.zoom, 3.0f);
    EXPECT_EQ(fill.pixelsToTileUnits, 16.0f);
    EXPECT_EQ(symbols.scale, 1.0f);
    EXPECT_EQ(result["fill"].front().properties.at("n"), Value(uint64_t(4)));
}

TEST(FeatureIndex, FilterRadiusAndSymbolLayers) {
    FeatureIndex index;
    const auto data = dataWith(3);
    index.insert({{{0, 0}}}, 0, "water", "labels");
    index.insert({{{2000, 2000}}}, 1, "water", "labels");
    index.insert({{{4000, 4000}}}, 2, "water", "labels");
    index.setBucketLayerIDs("labels", {"labels"});
    // Set to refuse every feature, so the results below can only appear if a symbol layer is not
    // asked.
    TestLayer labels("labels", true, false);
    RenderedQueryOptions options;
    options.filter = style::Filter(style::NotEqualsFilter{"n", Value(uint64_t(2))});

    // Radius 100 px at 16 units per pixel reaches 1600 units: features 0 and 1
    // only with the radius; symbol layers are not tested for intersection.
    QueryResult near;
    index.query(near, {{1000, 1000}}, 0, 512, 1, {}, data, {0, 0, 0}, {&labels}, nullptr, 0);
    EXPECT_TRUE(near.empty());
    // The padded box runs from -600 to 2600 on both axes and leaves out feature 2 at 4000. No
    // filter is set in this call, so distance alone excludes it. Reusing the result is fine
    // because the first query left it empty.
    index.query(near, {{1000, 1000}}, 0, 512, 1, {}, data, {0, 0, 0}, {&labels}, nullptr, 100);
    EXPECT_EQ(numbers(near["labels"]), (std::vector<uint64_t>{1, 0}));
    EXPECT_EQ(labels.tests, 0);
    // The whole tile, with a filter that drops feature 2.
    QueryResult filtered;
    // Two opposite corners are enough, as the search covers the box around the query points.
    index.query(filtered, {{0, 0}, {8191, 8191}}, 0, 512, 1, options, data, {0, 0, 0}, {&labels}, nullptr, 0);
    EXPECT_EQ(numbers(filtered["labels"]), (std::vector<uint64_t>{1, 0}));
    // An entry whose feature is gone from the data adds nothing.
    index.insert({{{10, 10}}}, 99, "water", "labels");
    QueryResult stale;
    index.query(stale, {{0, 0}, {10, 10}}, 0, 512, 1, {}, data, {0, 0, 0}, {&labels}, nullptr, 0);
    EXPECT_EQ(numbers(stale["labels"]), (std::vector<uint64_t>{0}));
}

// The padding is radius times units per pixel, cut to whole units and held between 0 and 8192: 20
// * 512 = 10240 becomes 8192, and 0.9 becomes 0. NaN and negative radii give 0, while 1e30 * 1e30
// overflows float to infinity and still gives the cap.
TEST(FeatureIndex, QueryRadiusIsCappedAtOneTile) {
    struct Case {
        float radius, pixelsToTileUnits;
        int16_t expected;
    } cases[] = {{20, 512, 8192}, {40, 1024, 8192}, {10, 16, 160}, {0.9f, 1, 0}, {-5, 16, 0}, {NAN, 16, 0}, {1e30f, 1e30f, 8192}};
    for (const auto& c : cases) {
        EXPECT_EQ(FeatureIndex::queryPadding(c.radius, c.pixelsToTileUnits), c.expected) << c.radius;
    }
}

// The geometry moves against the translation, which is scaled to tile units first. In the last
// case 100 * 100 = 10000 units would take -32000 to -42000, beyond int16_t.
TEST(FeatureIndex, TranslateQueryGeometry) {
    using style::TranslateAnchorType;
    const GeometryCoordinates geometry{{100, 100}, {200, -50}};
    // A zero translation yields an empty optional, not an unchanged copy.
    EXPECT_FALSE(FeatureIndex::translateQueryGeometry(geometry, {0, 0}, TranslateAnchorType::Map, 1, 16));
    // 10 * 16 = 160 units are subtracted from x, so 100 becomes -60. The bearing has no effect
    // with the Map anchor.
    EXPECT_EQ(FeatureIndex::translateQueryGeometry(geometry, {10, 0}, TranslateAnchorType::Map, pi / 2, 16),
              (GeometryCoordinates{{-60, 100}, {40, -50}}));
    // With the Viewport anchor the offset is turned back by the bearing: (160, 0) becomes (0,
    // -160), and subtracting that adds 160 to y.
    EXPECT_EQ(FeatureIndex::translateQueryGeometry(geometry, {10, 0}, TranslateAnchorType::Viewport, pi / 2, 16),
              (GeometryCoordinates{{100, 260}, {200, 110}}));
    // Both offsets drop to zero, where rounding down would have made -0.9 into -1. Unlike a zero
    // translation, this returns a geometry.
    EXPECT_EQ(FeatureIndex::translateQueryGeometry(geometry, {0.5f, -0.9f}, TranslateAnchorType::Map, 0, 1),
              geometry) << "truncated to whole units";
    // Moves saturate at the 16-bit limits instead of wrapping round.
    EXPECT_EQ(FeatureIndex::translateQueryGeometry({{-32000, 32000}}, {100, -100}, TranslateAnchorType::Map, 0, 100),
              (GeometryCoordinates{{-32768, 32767}}));
}
