/*
 * Checks how line features of a scripted tile layer are grouped by style and turned into drawable
 * line buckets. The tests follow the path in stages: attribute texts become paint properties,
 * features with equal style are collected into named and ordered parts, and the parts become
 * tessellated buckets with paint evaluated at the tile's zoom. There is no fixture, so tests that
 * depend on global settings reset them by hand before building.
 */
#include "chart_fixtures.hpp"

#include "engine/chart/composite_line.hpp"
#include "engine/globals/chart_settings.hpp"
#include "engine/globals/testing.hpp"
#include "engine/renderer/paint_evaluation.hpp"

#include <gtest/gtest.h>

using namespace navgl;
using namespace charttest;

namespace {

// Every feature gets the same two-point geometry, so differences between parts come from the
// attributes alone, and vertex counts can be compared between parts.
charttest::Feature line(std::map<std::string, Value> props) {
    return charttest::Feature{FeatureType::LineString, std::move(props), {{{0, 0}, {100, 100}}}};
}

// Each property is a reference to an attribute of the feature, so one layer can yield many styles.
// Without withPriority the priority property stays unset, and an "lpriority" attribute on the
// features then has no effect.
Immutable<style::LineLayer::Impl> lineLayer(const std::string& id, bool withPriority = true) {
    auto impl = makeMutable<style::LineLayer::Impl>(id, "charts");
    impl->layout.Color = std::string("{color}");
    impl->layout.Dlen = std::string("{dlen}");
    impl->layout.Dgap = std::string("{dgap}");
    impl->layout.Width = std::string("{width}");
    if (withPriority) impl->layout.Lpriority = std::string("{lpriority}");
    return Immutable<style::LineLayer::Impl>(std::move(impl));
}

} // namespace

TEST(CompositeLine, DashGapAndWidthFromAttributes) {
    const StyleColorConstants constants = {{"@c_CHRED", "#FF0000"}};
    struct Case {
        const char *color, *dlen, *dgap, *width;
        Color wantColor;
        std::optional<style::FloatList> wantDash; // nullopt: solid
        std::optional<float> wantWidth;            // nullopt: the default
    };
    // Lengths are in hundredths: a width of "200" is 2.0, and dash "300" with gap "100" is {3, 1}.
    // A dash pattern needs both numbers to be readable; with just one of them the line is solid. A
    // colour that is missing or names an unknown constant gives black.
    const std::vector<Case> cases = {
        {"", "", "", "200", Color::black(), std::nullopt, 2.0f},
        {"#FF0000", "", "", "", Color::red(), std::nullopt, std::nullopt},
        {"@c_CHRED", "300", "100", "", Color::red(), style::FloatList{3.0f, 1.0f}, std::nullopt},
        {"@c_NONE", "300", "", "", Color::black(), std::nullopt, std::nullopt},     // no gap: solid
        {"#00ff00", "", "100", "", Color::green(), std::nullopt, std::nullopt},     // no dash: solid
        {"#00ff00", "300", "wide", "", Color::green(), std::nullopt, std::nullopt}, // unreadable gap: solid
        {"", "", "", "thick", Color::black(), std::nullopt, std::nullopt},
        {"", "", "", "150", Color::black(), std::nullopt, 1.5f},
        {"", "", "", "150.000000", Color::black(), std::nullopt, 1.5f},             // a double attribute
    };
    for (const Case& c : cases) {
        const auto paint = linePaintForStyle(c.color, c.dlen, c.dgap, c.width, constants);
        EXPECT_EQ(paint.LineColor.value.asConstant(), c.wantColor) << c.color;
        if (c.wantDash) {
            // Must be fatal, because the next line reads the constant and is only meaningful when
            // there is one.
            ASSERT_TRUE(paint.LineDasharray.value.isConstant()) << c.dlen << "/" << c.dgap;
            EXPECT_EQ(paint.LineDasharray.value.asConstant(), *c.wantDash);
        } else {
            // A solid line leaves the property undefined instead of setting an empty list. The
            // width below follows the same rule, so the style's default can apply.
            EXPECT_TRUE(paint.LineDasharray.value.isUndefined()) << c.dlen << "/" << c.dgap;
        }
        if (c.wantWidth) {
            EXPECT_FLOAT_EQ(paint.LineWidth.value.asConstant(), *c.wantWidth) << c.width;
        } else {
            EXPECT_TRUE(paint.LineWidth.value.isUndefined()) << c.width;
        }
    }
}

TEST(CompositeLine, GroupsInKeyOrderOrByPriority) {
    globals_detail::resetAllForTesting();
    std::atomic<bool> obsolete{false};
    ScriptedLayer data;
    data.add(line({{"color", std::string("#0000FF")}, {"lpriority", int64_t(10)}}));
    data.add(line({{"color", std::string("#FF0000")}, {"lpriority", std::string("9")}}));
    // Joins the part of the whole-number 10, so grouping uses the number read from the text and
    // not the text itself. Had "10.700000" been the key, there would be three parts.
    data.add(line({{"color", std::string("#0000FF")}, {"lpriority", 10.7}})); // "10.700000" reads as 10
    data.add(line({}));                                                     // no style: dropped
    data.add(line({{"color", std::string("#0000FF")}, {"lpriority", int64_t(10)}}));
    const auto parts = buildCompositeLineParts(*lineLayer("__comp__lines"), obsolete, data, {});
    ASSERT_EQ(parts.size(), 2u);
    // Priority 9 is drawn first although its key "9..." sorts after "10...".
    EXPECT_EQ(parts[0].paint.LineColor.value.asConstant(), Color::red());
    EXPECT_EQ(parts[0].lpriority, 9);
    EXPECT_EQ(parts[1].lpriority, 10);
    EXPECT_EQ(parts[1].features.size(), 3u) << "equal key texts share a part, wherever they are met";

    // Without priorities the parts stay in key-text order and are named by number.
    const auto plain = buildCompositeLineParts(*lineLayer("__comp__lines", false), obsolete, data, {});
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0].name, "__comp__lines_0");
    EXPECT_EQ(plain[1].name, "__comp__lines_1");
    EXPECT_EQ(plain[0].paint.LineColor.value.asConstant(), Color::blue()) << "#0000FF sorts before #FF0000";
    EXPECT_EQ(plain[0].features.size(), 3u);
}

TEST(CompositeLine, NothingToDrawForeignBaseMapAndObsolete) {
    globals_detail::resetAllForTesting();
    std::atomic<bool> obsolete{false};
    ScriptedLayer empty;
    empty.add(line({{"name", std::string("x")}}));
    EXPECT_TRUE(buildCompositeLineParts(*lineLayer("__comp__l"), obsolete, empty, {}).empty());

    ScriptedLayer roads;
    roads.add(line({{"type", std::string("ROADWY")}, {"color", std::string("#FF0000")}}));
    roads.add(line({{"type", std::string("DEPCNT")}, {"color", std::string("#FF0000")}}));
    // Both features have the same colour and share one part, so the feature count shows whether
    // the road was filtered out. at(0) throws if no part was built, where operator[] would be
    // undefined behaviour.
    EXPECT_EQ(buildCompositeLineParts(*lineLayer("__comp__l"), obsolete, roads, {}).at(0).features.size(), 2u);
    setEnableForeignBaseMap(true);
    EXPECT_EQ(buildCompositeLineParts(*lineLayer("__comp__l"), obsolete, roads, {}).at(0).features.size(), 1u);
    // The base map setting is global and would otherwise hide classes in later tests. Resetting it
    // here also means that the empty result below is due to the obsolete flag alone.
    globals_detail::resetAllForTesting();

    obsolete = true;
    EXPECT_TRUE(buildCompositeLineParts(*lineLayer("__comp__l"), obsolete, roads, {}).empty());
    EXPECT_TRUE(isCompositeLineLayer(*lineLayer("__comp__l")));
    EXPECT_FALSE(isCompositeLineLayer(*lineLayer("x__comp__l")));
}

// The parts become line buckets: each with its own tessellated lines, its
// paint evaluated at the tile's zoom and binders under its name, which is the
// id the line layer draws it by.
TEST(CompositeLine, BucketHoldsOneLineBucketPerPartInDrawingOrder) {
    globals_detail::resetAllForTesting();
    std::atomic<bool> obsolete{false};
    ScriptedLayer data;
    // Added out of drawing order on purpose: the priorities 2, 1, 2, 3 must give blue, red, green,
    // with the two red lines in one part.
    data.add(line({{"color", std::string("#FF0000")}, {"width", int64_t(300)}, {"lpriority", int64_t(2)}}));
    data.add(line({{"color", std::string("#0000FF")}, {"dlen", int64_t(400)}, {"dgap", int64_t(200)},
                   {"lpriority", int64_t(1)}}));
    data.add(line({{"color", std::string("#FF0000")}, {"width", int64_t(300)}, {"lpriority", int64_t(2)}}));
    data.add(line({{"color", std::string("#00FF00")}, {"lpriority", int64_t(3)}}));
    // Overscaled and canonical zoom are both 12, which is why each part's overscaling is expected
    // to be 1.
    const OverscaledTileID tileID(12, 0, 12, 100, 200);
    auto bucket = buildCompositeLineBucket(*lineLayer("__comp__lines"), obsolete, data, tileID, {});
    auto* composite = dynamic_cast<CompositeLineBucketImpl*>(bucket.get());
    ASSERT_TRUE(composite);
    ASSERT_EQ(composite->partCount(), 3u);
    EXPECT_EQ(composite->getPartCount(), 3u) << "each part takes its own depth slot";

    struct Want {
        Color colour;
        float width;
        std::vector<float> dashes;
    };
    // Hundredths again: width 300 is 3.0, and dash 400 with gap 200 is {4, 2}. Blue and green set
    // no width and evaluate to the default of 1.
    const Want wants[] = {{Color::blue(), 1.0f, {4.0f, 2.0f}}, {Color::red(), 3.0f, {}}, {Color::green(), 1.0f, {}}};
    std::size_t previousVertices = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        LinePart part = composite->part(k);
        EXPECT_EQ(part.id, composite->partAt(k).name());
        // Binders are looked up by part name. Under the id of the whole layer there must be none,
        // or a lookup with the wrong id would go unnoticed.
        EXPECT_NE(part.bucket.binders(part.id), nullptr);
        EXPECT_EQ(part.bucket.binders("__comp__lines"), nullptr);
        // The fallback differs from each expected colour, and likewise 0 from each expected width,
        // so a value that is not constant fails the check instead of passing by chance.
        EXPECT_EQ(paintvalues::constantOr(part.evaluated.color, Color::transparent()), wants[k].colour);
        EXPECT_FLOAT_EQ(paintvalues::constantOr(part.evaluated.width, 0.0f), wants[k].width);
        EXPECT_EQ(part.evaluated.dasharray.to, wants[k].dashes);
        EXPECT_TRUE(part.bucket.hasData());
        EXPECT_EQ(part.bucket.overscaling, 1u);
        // Here previousVertices belongs to the blue part, which holds one line of the same shape.
        // Two lines in the red part must therefore give more vertices.
        if (k == 1) {
            EXPECT_GT(part.bucket.vertices.size(), previousVertices) << "two lines in the red part";
        }
        previousVertices = part.bucket.vertices.size();
    }

    // Nothing drawable, or an obsolete tile: no bucket.
    ScriptedLayer bare;
    bare.add(line({{"name", std::string("x")}}));
    EXPECT_FALSE(buildCompositeLineBucket(*lineLayer("__comp__lines"), obsolete, bare, tileID, {}));
    obsolete = true;
    EXPECT_FALSE(buildCompositeLineBucket(*lineLayer("__comp__lines"), obsolete, data, tileID, {}));
}

// The parts are laid out with the default line layout whatever cap, join and
// limits the "__comp__" layer itself sets: a bent line with round caps and
// joins on the layer tessellates exactly as on a layer without them.
TEST(CompositeLine, PartsIgnoreTheLayersOwnLineLayout) {
    globals_detail::resetAllForTesting();
    std::atomic<bool> obsolete{false};
    ScriptedLayer data;
    // The right-angled bend is what makes the join matter: a straight line would tessellate
    // without one, and a wrong join style could not be seen.
    data.add(charttest::Feature{FeatureType::LineString,
                                {{"color", std::string("#FF0000")}, {"width", int64_t(400)}},
                                {{{0, 0}, {2000, 0}, {2000, 2000}}}});
    const OverscaledTileID tileID(12, 0, 12, 100, 200);

    auto styled = makeMutable<style::LineLayer::Impl>("__comp__lines", "charts");
    // Copies the templates, so both layers produce the same part from the feature, and only then
    // overrides cap, join and limits. This has to happen before the move below, after which the
    // layer can no longer be changed.
    styled->layout = lineLayer("__comp__lines")->layout;
    styled->layout.LineCap = style::LineCapType::Round;
    styled->layout.LineJoin = style::LineJoinType::Round;
    styled->layout.LineMiterLimit = 9.0f;
    styled->layout.LineRoundLimit = 3.0f;
    const Immutable<style::LineLayer::Impl> styledLayer(std::move(styled));

    auto plain = buildCompositeLineBucket(*lineLayer("__comp__lines"), obsolete, data, tileID, {});
    auto rounded = buildCompositeLineBucket(*styledLayer, obsolete, data, tileID, {});
    auto* p = dynamic_cast<CompositeLineBucketImpl*>(plain.get());
    auto* r = dynamic_cast<CompositeLineBucketImpl*>(rounded.get());
    ASSERT_TRUE(p && r);
    ASSERT_EQ(r->partCount(), 1u);
    const LineBucket& part = r->partAt(0);
    // These are the default values, each different from what the layer sets, so a single property
    // leaking through from the layer is caught.
    EXPECT_EQ(part.layout.cap, style::LineCapType::Butt);
    ASSERT_TRUE(part.layout.join.isConstant());
    EXPECT_EQ(part.layout.join.asConstant(), style::LineJoinType::Miter);
    EXPECT_FLOAT_EQ(part.layout.miterLimit, 2.0f);
    EXPECT_FLOAT_EQ(part.layout.roundLimit, 1.0f);
    EXPECT_EQ(part.vertices.size(), p->partAt(0).vertices.size());
    // Equal vertex counts could still hide a different mesh, so the triangle indices are compared
    // too.
    EXPECT_EQ(part.triangles, p->partAt(0).triangles);
}
