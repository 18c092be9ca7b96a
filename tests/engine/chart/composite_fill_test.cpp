/*
 * Checks how polygon features of a scripted tile layer become one fill bucket made of separately
 * styled parts. Most tests set process-wide state first (depth contours, colour constants, quad
 * sets), then build a bucket from a layer whose properties are attribute templates, and read
 * colour, opacity and order back from the parts. State has to be set before the build, because the
 * parts carry paint that is already evaluated. The grid tests go one step further and send clicks
 * into a finished bucket, which must change both the part's style and the global quad selection.
 * Depth bands and vertex centroids are also tested directly, without a bucket.
 */
#include "chart_fixtures.hpp"

#include "engine/chart/composite_fill.hpp"
#include "engine/globals/chart_settings.hpp"
#include "engine/globals/download_grid.hpp"
#include "engine/globals/testing.hpp"

#include <gtest/gtest.h>

using namespace navgl;
using namespace charttest;

namespace {

// Settings, colour constants and quad sets are globals that outlive a test, so they are reset on
// both sides: before, to start from the defaults the expected numbers rely on, and after, so that
// tests outside this fixture do not inherit them.
class CompositeFill : public ::testing::Test {
protected:
    void SetUp() override { globals_detail::resetAllForTesting(); }
    void TearDown() override { globals_detail::resetAllForTesting(); }

    // An empty argument leaves its property unset instead of setting it to an empty text. The
    // optional arguments are positional, so a caller that wants only an opacity has to pass "" for
    // priority and image.
    static Immutable<style::FillLayer::Impl> layer(const std::string& id, const std::string& color,
                                                   const std::string& priority = "",
                                                   const std::string& image = "",
                                                   const std::string& opacity = "") {
        auto impl = makeMutable<style::FillLayer::Impl>(id, "charts");
        if (!color.empty()) impl->layout.LayoutFillColor = color;
        if (!priority.empty()) impl->layout.LayoutPriority = priority;
        if (!image.empty()) impl->layout.LayoutFillImage = image;
        if (!opacity.empty()) impl->layout.LayoutFillOpacity = opacity;
        return Immutable<style::FillLayer::Impl>(std::move(impl));
    }

    std::shared_ptr<CompositeFillBucketImpl> build(const style::FillLayer::Impl& l, const GeometryTileLayer& data,
                                                   uint8_t z = 12) {
        // Starts false, so the builder itself has to claim the layer. The claim is expected even
        // when no bucket comes back, which lets the obsolete and no-style cases use this helper
        // too. A null bucket passes through the cast as null.
        bool taken = false;
        auto bucket = buildCompositeFillLayerBucket(l, obsolete, data, OverscaledTileID(z, 0, 0), taken);
        EXPECT_TRUE(taken);
        return std::dynamic_pointer_cast<CompositeFillBucketImpl>(bucket);
    }

    static Color colorOf(const FillBucketWithStyle& part) {
        // Throws std::bad_variant_access if the part's colour is not a plain constant, so each use
        // also checks that the colour was fully evaluated.
        return std::get<Color>(part.evaluatedPaint().color);
    }

    std::atomic<bool> obsolete{false};
};

// Each token gets its own colour, so a wrong band shows up as a wrong colour. "@land" stands apart
// from the depth tokens and serves as the layer's own template in the test that uses this table.
const StyleColorConstants depthColours = {
    {"@c_DEPIT", "#101010"}, {"@c_DEPVS", "#202020"}, {"@c_DEPMS", "#303030"},
    {"@c_DEPMD", "#404040"}, {"@c_DEPDW", "#505050"}, {"@land", "#00ff00"},
};

} // namespace

TEST_F(CompositeFill, DepthTokenByBandWithTheContoursOfTheMoment) {
    struct Case {
        double depth;
        const char* token;
    };
    // With the default contours the lower bounds are 0, 3, 8 and 20, and each belongs to the
    // deeper band: 8 gives "@c_DEPMD" while 5 gives "@c_DEPMS". Below 0 is drying, and NaN is
    // expected there as well, not in the deepest band.
    for (const Case& c : {Case{25, "@c_DEPDW"}, {20, "@c_DEPDW"}, {19.9, "@c_DEPMD"}, {8, "@c_DEPMD"},
                          {5, "@c_DEPMS"}, {3, "@c_DEPMS"}, {2.9, "@c_DEPVS"}, {0, "@c_DEPVS"},
                          {-0.5, "@c_DEPIT"}, {std::nan(""), "@c_DEPIT"}}) {
        EXPECT_EQ(depthColorToken(c.depth), c.token) << c.depth;
    }
    // The same function must now follow the new contours: 5 lies beyond the deep contour 4, though
    // it was "@c_DEPMS" a moment ago, and 1.5 falls between 1 and 2, though the defaults would put
    // it below 3.
    setShadingShallowDepth(1);
    setShadingSafetyDepth(2);
    setShadingDeepDepth(4);
    EXPECT_EQ(depthColorToken(5), "@c_DEPDW");
    EXPECT_EQ(depthColorToken(1.5), "@c_DEPMS");
}

TEST_F(CompositeFill, DepthAreasColouredByBandWithAndWithoutOffset) {
    resetStyleColorConstants(depthColours);
    struct Case {
        const char* type;
        Value real0;
        double offset;
        bool shading;
        const char* expected; // the colour text the part shows
    };
    const std::vector<Case> cases = {
        {"DEPARE", 5.2, 0, true, "#303030"},           // medium shallow
        {"DEPARE", 5.2, 3.0, false, "#404040"},        // an offset alone turns shading on: 8.2, medium deep
        {"DEPARE", std::string("25"), 0, true, "#505050"}, // numeric text reads as the number
        {"DRGARE", -1.0, 0, true, "#101010"},          // drying
        {"DRGARE", 0.0, 0, true, "#202020"},
        {"DEPARE", 8.0, 0, true, "#404040"},           // on the safety contour: the deeper colour
        {"DEPARE", 5.2, 0, false, "#00ff00"},          // shading off: the layer's template
        {"LNDARE", 5.2, 0, true, "#00ff00"},           // other classes never take a depth token
        {"DEPARE", std::string("deep"), 0, true, "#00ff00"}, // not a number: template colour
    };
    for (const Case& c : cases) {
        // Clears what the previous row set, above all its offset, which would otherwise turn
        // shading on in the rows that expect the template colour. The colour constants set before
        // the loop must survive this reset, since the rows go on using them.
        globals_detail::resetChartSettingsForTesting();
        setCustomDepthShadingEnabled(c.shading);
        setDepthOffset(c.offset);
        ScriptedLayer data;
        data.add(area({{"type", std::string(c.type)}, {"real0", c.real0}}));
        auto bucket = build(*layer("__comp__areas", "@land"), data);
        ASSERT_TRUE(bucket);
        ASSERT_EQ(bucket->getPartCount(), 1u);
        const Color want = *Color::parse(c.expected);
        const Color got = colorOf(bucket->partAt(0));
        // Compared with a tolerance because the channels are floats. One step of an 8-bit channel
        // is 1/255, about 0.004, so 1e-6 still tells neighbouring colours apart.
        EXPECT_NEAR(got.r, want.r, 1e-6f);
        EXPECT_NEAR(got.g, want.g, 1e-6f);
        EXPECT_TRUE(std::abs(got.b - want.b) < 1e-6f && got.a == 1.0f) << c.type << " shading " << c.shading << " offset " << c.offset;
    }
}

TEST_F(CompositeFill, GroupsByKeyTextSplitsPatternsAndSortsByPriority) {
    ScriptedLayer data;
    data.add(area({{"c", std::string("#FF0000")}, {"p", int64_t(5)}}));                  // red, 5
    data.add(area({{"c", std::string("#00FF00")}, {"p", int64_t(2)}, {"i", std::string("dots")}})); // green + pattern
    data.add(area({{"c", std::string("#FF0000")}, {"p", int64_t(5)}}));                  // red again: same part
    data.add(area({{"p", int64_t(9)}}));                                                 // nothing to draw
    // Every property is a reference, so a feature lacking the attribute contributes nothing for
    // it. The last feature has only a priority, which is not enough to be drawn, and the second
    // yields two parts, a colour and a pattern, giving three parts from four features.
    auto l = layer("__comp__mixed", "{c}", "{p}", "{i}");
    auto bucket = build(*l, data);
    ASSERT_TRUE(bucket);
    ASSERT_EQ(bucket->getPartCount(), 3u);
    // Sorted by priority: green fill (2), its pattern (3), red (5).
    EXPECT_EQ(colorOf(bucket->partAt(0)), Color::green());
    EXPECT_EQ(bucket->partAt(1).evaluatedPaint().pattern.to, "dots");
    EXPECT_EQ(colorOf(bucket->partAt(2)), Color::red());
    // Each part is its own layer id; the red part holds both red features.
    EXPECT_NE(bucket->partAt(0).name(), bucket->partAt(2).name());
    // rfind with position 0 can match only at the start, so this is a prefix test: the part's name
    // is the layer id, an underscore and a suffix.
    EXPECT_EQ(bucket->partAt(2).name().rfind("__comp__mixed_", 0), 0u);
    EXPECT_EQ(bucket->partAt(2).triangleSegments.size(), 1u);
    // Both red features have the same default ring as the green one, so sharing a part must
    // exactly double the vertices: 10 against 5.
    EXPECT_EQ(bucket->partAt(2).vertices.size(), 2 * bucket->partAt(0).vertices.size());
    // The outline takes the part's fill colour.
    EXPECT_EQ(std::get<Color>(bucket->partAt(2).evaluatedPaint().outlineColor), Color::red());
    // Index 3 is one past the last part. It must be refused with false, not read.
    EXPECT_FALSE(bucket->togglePartStyle(3));
    EXPECT_FALSE(bucket->togglePartStyle(0)) << "ordinary parts have no selection style";
}

TEST_F(CompositeFill, OpacityAndColourTexts) {
    struct Case {
        const char* color;
        const char* opacity;
        Color wantColor;
        float wantOpacity;
    };
    // Opacity is a percentage: "75" becomes 0.75, and "150" becomes 1.5 without being clamped.
    // Text that is not a number leaves it at 1. A colour may lack its "#", and an unknown constant
    // gives black.
    for (const Case& c : {Case{"#00FF00", "75", Color::green(), 0.75f}, {"00ff00", "150", Color::green(), 1.5f},
                          {"#00FF00", "most", Color::green(), 1.0f}, {"@missing", "", Color::black(), 1.0f}}) {
        ScriptedLayer data;
        data.add(area({}));
        auto bucket = build(*layer("__comp__o", c.color, "", "", c.opacity), data);
        ASSERT_TRUE(bucket);
        const auto& part = bucket->partAt(0);
        EXPECT_EQ(colorOf(part), c.wantColor) << c.color;
        EXPECT_FLOAT_EQ(std::get<float>(part.evaluatedPaint().opacity), c.wantOpacity) << c.opacity;
    }
}

TEST_F(CompositeFill, EmptyColourConstantGivesBlackWithoutFailingTheTile) {
    resetStyleColorConstants({{"@c_DEPMS", ""}});
    setCustomDepthShadingEnabled(true);
    ScriptedLayer data;
    // Depth 5.0 lies between the default contours 3 and 8, so the area takes "@c_DEPMS". The
    // result has to come from that constant: the layer's red would show that the depth token was
    // skipped.
    data.add(area({{"type", std::string("DEPARE")}, {"real0", 5.0}}));
    std::shared_ptr<CompositeFillBucketImpl> bucket;
    ASSERT_NO_THROW(bucket = build(*layer("__comp__a", "#ff0000"), data));
    ASSERT_TRUE(bucket);
    EXPECT_EQ(colorOf(bucket->partAt(0)), Color::black());
}

TEST_F(CompositeFill, NoBucketWhenObsoleteEmptyOrNotComposite) {
    ScriptedLayer data;
    data.add(area({}));
    obsolete = true;
    EXPECT_FALSE(build(*layer("__comp__a", "#ff0000"), data));
    // Cleared again so that the next null result can only come from the layer having nothing to
    // draw.
    obsolete = false;
    EXPECT_FALSE(build(*layer("__comp__a", ""), data)) << "no colour, opacity or image";
    // Starts true, so the check below passes only if the builder clears the flag itself. The call
    // bypasses build(), which would expect the layer to be claimed.
    bool taken = true;
    EXPECT_FALSE(buildCompositeFillLayerBucket(*layer("x__comp__a", "#ff0000"), obsolete, data,
                                               OverscaledTileID(1, 0, 0), taken));
    EXPECT_FALSE(taken) << "the marker counts only at the start of the id";
}

TEST_F(CompositeFill, ForeignBaseMapHidesLandClasses) {
    setEnableForeignBaseMap(true);
    ScriptedLayer data;
    // Both areas have the same colour and would share one part of 10 vertices. Five vertices
    // therefore mean that the land area was dropped and the depth area kept.
    data.add(area({{"type", std::string("LNDARE")}}));
    data.add(area({{"type", std::string("DEPARE")}}));
    auto bucket = build(*layer("__comp__a", "#ff0000"), data);
    ASSERT_TRUE(bucket);
    EXPECT_EQ(bucket->partAt(0).vertices.size(), 5u) << "only the depth area's ring is drawn";
}

// ---- Download grid -------------------------------------------------------------

namespace {

// The cells of a tile at zoom z with grid zoom 9 (n cells a side), each a
// square with its quad key and state.
ScriptedLayer gridTile(int n, const std::function<std::string(int index)>& state) {
    ScriptedLayer data("grid");
    // Cell size in tile units for an extent of 8192. n has to divide 8192, or a strip at the far
    // edges stays uncovered; 4 gives cells of 2048.
    const int w = 8192 / n;
    for (int col = 0; col < n; ++col) {
        for (int row = 0; row < n; ++row) {
            // Numbers cells down each column first. The click tests rely on this: column 1, row 2
            // of a 4 by 4 grid is 4 * 1 + 2 = 6.
            const int index = n * col + row;
            data.add(area({{"dsn", std::string("q" + std::to_string(index))}, {"st", state(index)}},
                          {ring(int16_t(col * w), int16_t(row * w), int16_t(col * w + w - 1),
                                int16_t(row * w + w - 1))}));
        }
    }
    return data;
}

} // namespace

TEST_F(CompositeFill, GridKindsFromStateAndQuadSets) {
    // Quads are collected in a temporary set and count as downloaded once committed. "q3" is put
    // in both the downloaded and the selected set to test which one wins.
    addToTmpDownloadedQuads("q1");
    addToTmpDownloadedQuads("q3");
    commitTmpDownloadedQuads();
    selectQuad("q2");
    selectQuad("q3");
    // n = 4 at zoom 7 (grid zoom 9): 16 cells.
    ScriptedLayer data = gridTile(4, [](int i) { return i == 0 ? "Avail" : "avail"; });
    // The grid layer has no colour of its own. Its state template travels in the priority
    // property, the third argument of layer().
    auto bucket = build(*layer("__comp__grid__cells", "", "{st}"), data, 7);
    ASSERT_TRUE(bucket);
    // Four zoom levels' worth of cells would be too many here: two levels between 7 and 9 give 4
    // cells a side. Ordinary parts with equal style merge, but each cell stays a part of its own,
    // so that it can be toggled alone.
    ASSERT_EQ(bucket->getPartCount(), 16u);
    struct Case {
        int cell;
        uint8_t kind;
        Color color;
        float opacity;
    };
    for (const Case& c : {Case{0, 1, Color{0.83f, 0.83f, 0.83f, 1}, 0.5f}, // case matters: no charts
                          {1, 2, Color{0, 1, 0, 1}, 0.5f},                  // downloaded
                          {2, 4, Color{0, 0, 1, 1}, 0.5f},                  // selected
                          {3, 2, Color{0, 1, 0, 1}, 0.5f},                  // downloaded wins over selected
                          {10, 3, Color{1, 1, 1, 1}, 0.001f}}) {             // available
        const auto& part = bucket->partAt(std::size_t(c.cell));
        EXPECT_EQ(part.quadKey(), "q" + std::to_string(c.cell)) << "part k is cell k after the sort";
        EXPECT_EQ(part.styleKind(), c.kind) << c.cell;
        EXPECT_EQ(colorOf(part), c.color) << c.cell;
        EXPECT_FLOAT_EQ(std::get<float>(part.evaluatedPaint().opacity), c.opacity) << c.cell;
        EXPECT_EQ(std::get<Color>(part.evaluatedPaint().outlineColor), Color::transparent());
    }
}

TEST_F(CompositeFill, GridClickTogglesTheCellUnderThePointer) {
    ScriptedLayer data = gridTile(4, [](int i) { return i == 5 ? "none" : "avail"; });
    auto bucket = build(*layer("__comp__grid__cells", "", "{st}"), data, 7);
    ASSERT_TRUE(bucket);
    // Cell 6 is column 1, row 2: x in [2048, 4096), y in [4096, 6144).
    struct Click {
        double fx, fy;
        bool hit;
        const char* quad;
    };
    // Fractions scale to tile units and then to a cell: 3000 / 2048 is column 1 and 5000 / 2048 is
    // row 2, hence cell 6. The 4095.9 row fails if the position is rounded up instead of cut off,
    // as 4096 already belongs to column 2.
    for (const Click& c : {Click{3000.0 / 8192, 5000.0 / 8192, true, "q6"},
                           Click{2048.0 / 8192, 4096.0 / 8192, true, "q6"},       // the cell's first unit
                           Click{4095.9 / 8192, 6143.9 / 8192, true, "q6"},       // its last, not the next cell
                           Click{0.99999, 0.99999, true, "q15"}}) {
        EXPECT_EQ(toggleGridCellAt(*bucket, 7, c.fx, c.fy), c.hit);
        EXPECT_TRUE(isQuadSelected(c.quad)) << c.quad;
        // A click changes the global selection as well as the part's style. Clearing the set and
        // rebuilding gives each row an unselected cell; otherwise the second click on cell 6 would
        // deselect it.
        clearSelectedQuads();
        bucket = build(*layer("__comp__grid__cells", "", "{st}"), data, 7);
    }
    EXPECT_FALSE(toggleGridCellAt(*bucket, 7, 1.0, 0.5)) << "outside the tile";
    EXPECT_FALSE(toggleGridCellAt(*bucket, 7, -0.1, 0.5));
    EXPECT_FALSE(toggleGridCellAt(*bucket, 7, 3000.0 / 8192, 3000.0 / 8192)) << "cell 5 has no charts";
    // The set may be absent or merely empty; either way the refused clicks must have selected
    // nothing.
    EXPECT_FALSE(getSelectedQuads() && !getSelectedQuads()->empty());

    // Two clicks select and deselect; each reports a change.
    EXPECT_TRUE(bucket->togglePartStyle(6));
    EXPECT_EQ(bucket->partAt(6).styleKind(), 4);
    EXPECT_TRUE(isQuadSelected("q6"));
    EXPECT_TRUE(bucket->togglePartStyle(6));
    EXPECT_EQ(bucket->partAt(6).styleKind(), 3);
    EXPECT_FALSE(isQuadSelected("q6"));
    EXPECT_FALSE(bucket->togglePartStyle(16));
    EXPECT_FALSE(bucket->togglePartStyle(-1));
}

TEST_F(CompositeFill, GridMissingCellsAndZoomsAboveTheGrid) {
    ScriptedLayer data = gridTile(4, [](int) { return "avail"; });
    // Removes "q15", the last cell added, so one of the 16 expected areas is missing. The bucket
    // is still built, and the mismatch is only reported.
    data.features.pop_back();
    // Capturing has to start before the build, which writes the message, and end before the checks
    // that read it.
    testing::internal::CaptureStderr();
    auto bucket = build(*layer("__comp__grid__cells", "", "{st}"), data, 7);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(bucket);
    EXPECT_EQ(bucket->getPartCount(), 15u);
    EXPECT_NE(err.find("Mismatch in number of areas found and numexpected:15!=16"), std::string::npos) << err;

    // Zoom 11 is deeper than grid zoom 9, so a single cell covers the whole tile. The expected
    // count is then 1, and a click anywhere inside, such as (0.7, 0.2), hits cell 0.
    ScriptedLayer one = gridTile(1, [](int) { return "avail"; });
    auto top = build(*layer("__comp__grid__cells", "", "{st}"), one, 11);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->getPartCount(), 1u);
    EXPECT_TRUE(toggleGridCellAt(*top, 11, 0.7, 0.2));
    EXPECT_TRUE(isQuadSelected("q0"));
}

TEST(FeatureCentroid, MeanOfEveryVertexOrNone) {
    ScriptedFeature square(area({}, {ring(0, 0, 100, 100)}));
    int32_t x = 0, y = 0;
    ASSERT_TRUE(featureVertexCentroid(square, x, y));
    EXPECT_EQ(x, 40); // (0 + 100 + 100 + 0 + 0) / 5
    EXPECT_EQ(y, 40);
    ScriptedFeature none(area({}, {}));
    EXPECT_FALSE(featureVertexCentroid(none, x, y));
    // A failed call still writes its output: x becomes -4096 and does not keep the 40 from the
    // call before.
    EXPECT_EQ(x, -4096);
}
