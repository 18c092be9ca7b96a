/*
 * Exercises the fill layer, which holds two kinds of values: layout texts, which are written out
 * as JSON, and paint values, which are not. Some keys, such as fill-color, exist in both kinds,
 * and the tests hold the two apart. As each edit replaces the state behind baseImpl, a saved
 * pointer serves as the "before" side of a layout comparison. The composite marker, found from the
 * layer id and then remembered, is followed through edits and cloning.
 */
#include "engine/style/layers/fill_layer.hpp"
#include "engine/style/layers/fill_layer_impl.hpp"

#include "layer_test_support.hpp"

using namespace style_test;

TEST(FillLayer, EveryPropertyOfTheTable) {
// Both macros are defined before the include because the fill table has layout rows as well as
// paint rows.
#define NAVGL_LAYOUT_PROPERTY(Name, Key, Kind, T, Default) STYLE_TEST_LAYOUT_PROPERTY(FillLayer, Name, Key)
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) STYLE_TEST_PAINT_PROPERTY(FillLayer, Name, Key)
#include "engine/style/layers/fill_properties.def"
}

TEST(FillLayer, Defaults) {
    FillLayer layer("f", "s");
    EXPECT_EQ(uint32_t(layer.getType()), 0u);
    EXPECT_EQ(FillLayer::getDefaultDisableAtMaxZoom(), PropertyValue<float>(32000.0f));
    EXPECT_EQ(FillLayer::getDefaultFillAntialias(), PropertyValue<bool>(true));
    EXPECT_EQ(FillLayer::getDefaultFillOpacity(), DataDrivenPropertyValue<float>(1.0f));
    EXPECT_EQ(FillLayer::getDefaultFillColor(), DataDrivenPropertyValue<Color>(Color(0, 0, 0, 1)));
    EXPECT_EQ(FillLayer::getDefaultFillOutlineColor(), DataDrivenPropertyValue<Color>(Color(0, 0, 0, 0)));
    EXPECT_EQ(FillLayer::getDefaultFillTranslateAnchor(), PropertyValue<TranslateAnchorType>(TranslateAnchorType::Map));
    EXPECT_EQ(FillLayer::getDefaultFillPattern(), PropertyValue<std::string>(std::string()));
    EXPECT_EQ(FillLayer::getDefaultLayoutFillColor(), PropertyValue<std::string>(std::string()));
    EXPECT_EQ(FillLayer::getDefaultLayoutPriority(), PropertyValue<std::string>(std::string()));
}

TEST(FillLayer, LayoutTextsAreIndependentOfPaintWithTheSameKeys) {
    FillLayer layer("f", "s");
    // The key fill-color names both this text and the paint colour; setting one must leave the
    // other undefined or unchanged.
    layer.setLayoutFillColor(std::string("{COL}"));
    EXPECT_TRUE(layer.getFillColor().isUndefined());
    layer.setFillColor(Color::white());
    EXPECT_EQ(layer.getLayoutFillColor(), PropertyValue<std::string>(std::string("{COL}")));
    layer.setLayoutFillOpacity(std::string("{OP}"));
    EXPECT_TRUE(layer.getFillOpacity().isUndefined());
    // The parser's names of the first two texts.
    layer.setPriority(std::string("3"));
    layer.setFillImage(std::string("img"));
    // Reading through the getLayout names shows that setPriority and setFillImage write the same
    // values as setLayoutPriority and setLayoutFillImage.
    EXPECT_EQ(layer.getLayoutPriority(), PropertyValue<std::string>(std::string("3")));
    EXPECT_EQ(layer.getLayoutFillImage(), PropertyValue<std::string>(std::string("img")));
}

TEST(FillLayer, StringifiedLayoutInRecordOrder) {
    FillLayer layer("f", "s");
    // A fill layer has a layout record, so with nothing set it writes an empty object, where a
    // circle layer writes no text at all.
    EXPECT_EQ(layoutText(layer), "{}");
    // The colour is set before the priority, yet the priority comes first in the text: the order
    // is that of the record, not of the calls.
    layer.setLayoutFillColor(std::string("c"));
    layer.setLayoutPriority(std::string("p"));
    EXPECT_EQ(layoutText(layer), R"({"priority":"p","fill-color":"c"})");
    layer.setLayoutFillOpacity(std::string("o"));
    layer.setLayoutFillImage(std::string("i"));
    EXPECT_EQ(layoutText(layer), R"({"priority":"p","fill-image":"i","fill-opacity":"o","fill-color":"c"})");
    // Paint values never appear.
    layer.setFillColor(Color::white());
    layer.setFillOpacity(0.5f);
    EXPECT_EQ(layoutText(layer), R"({"priority":"p","fill-image":"i","fill-opacity":"o","fill-color":"c"})");
}

// Each of the four layout texts is compared by the layout-difference test,
// as the line layer's texts are: an edit of one of them lays tiles out again.
TEST(FillLayer, LayoutTextEditsMakeALayoutDifference) {
    struct Case {
        const char* key;
        // A pointer to a member function, so that one loop can drive all four setters.
        void (FillLayer::*set)(PropertyValue<std::string>);
    };
    const Case cases[] = {
        {"priority", &FillLayer::setLayoutPriority},
        {"fill-image", &FillLayer::setLayoutFillImage},
        {"fill-opacity", &FillLayer::setLayoutFillOpacity},
        {"fill-color", &FillLayer::setLayoutFillColor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // A new layer and observer for each row keep the count at exactly the two edits made
        // before it is checked.
        FillLayer layer("__comp__f", "s");
        CountingObserver observer;
        layer.setObserver(&observer);
        (layer.*c.set)(std::string("{A}"));
        const auto before = layer.baseImpl;
        (layer.*c.set)(std::string("{B}"));
        EXPECT_EQ(observer.count, 2);
        EXPECT_TRUE(layer.baseImpl->hasLayoutDifference(*before));
        // Asked from both sides, since the answer must not depend on which state is the older one.
        EXPECT_TRUE(before->hasLayoutDifference(*layer.baseImpl));
        // A camera function against a constant text differs as well.
        const auto constant = layer.baseImpl;
        (layer.*c.set)(CameraFunction<std::string>(
            IntervalStops<std::string>(IntervalStops<std::string>::Stops{{5.0f, "{B}"}})));
        // The function's only stop holds the same text "{B}" as the constant. The two still
        // differ, because the kind of value is compared and not just the text it would give.
        EXPECT_TRUE(layer.baseImpl->hasLayoutDifference(*constant));
    }
}

TEST(FillLayer, PaintLayoutDifferences) {
    FillLayer layer("f", "s");
    // Saves the state, runs the edit and compares the two states. The edits pile up on one layer,
    // but each is judged only against the state just before it.
    auto check = [&](const char* what, auto edit, bool expected) {
        SCOPED_TRACE(what);
        const auto before = layer.baseImpl;
        edit();
        EXPECT_EQ(layer.baseImpl->hasLayoutDifference(*before), expected);
    };
    check("opacity constant", [&] { layer.setFillOpacity(0.3f); }, false);
    // Colour and outline colour are paint values, but making them depend on a feature property
    // counts as a layout difference.
    check("colour to source function", [&] {
        layer.setFillColor(SourceFunction<Color>("c", IdentityStops<Color>()));
    }, true);
    check("outline colour to source function", [&] {
        layer.setFillOutlineColor(SourceFunction<Color>("c", IdentityStops<Color>()));
    }, true);
    check("disable at max zoom", [&] { layer.setDisableAtMaxZoom(10.0f); }, false);
    check("antialias", [&] { layer.setFillAntialias(false); }, false);
    check("pattern", [&] { layer.setFillPattern(std::string("p")); }, false);
    // Filter and visibility belong to no property table, yet a change of either must count as a
    // layout difference.
    check("filter", [&] { layer.setFilter(Filter(HasFilter{"k"})); }, true);
    check("visibility", [&] { layer.setVisibility(VisibilityType::None); }, true);
}

TEST(FillLayer, CompositeMarkerAndClone) {
    FillLayer composite("__comp__depare", "s");
    // Must be read before isComposite is called: that call does the check on first use and sets
    // compositeChecked.
    EXPECT_FALSE(composite.impl().compositeChecked);
    EXPECT_TRUE(composite.impl().isComposite());
    EXPECT_TRUE(composite.impl().compositeChecked);
    EXPECT_TRUE(composite.impl().composite);
    // The marker counts only at the start of the id. The negative answer is remembered too, so
    // compositeChecked becomes true while the layer is not composite.
    FillLayer plain("depare__comp__", "s");
    EXPECT_FALSE(plain.impl().isComposite());
    EXPECT_TRUE(plain.impl().compositeChecked);

    composite.setLayoutPriority(std::string("2"));
    EXPECT_TRUE(composite.impl().compositeChecked); // kept by edits
    composite.setFillOpacity(0.5f);
    // The clone has another id, so the answer remembered for the old id must not carry over:
    // "copy" lacks the marker. The layout text is kept and the paint value dropped.
    auto clone = composite.cloneRef("copy");
    auto& c = static_cast<FillLayer&>(*clone);
    EXPECT_FALSE(c.impl().compositeChecked);
    EXPECT_FALSE(c.impl().composite);
    EXPECT_EQ(c.getLayoutPriority(), PropertyValue<std::string>(std::string("2")));
    EXPECT_TRUE(c.getFillOpacity().isUndefined());
}

TEST(FillLayer, PaintRecordStandsAlone) {
    // Chart buckets build their own paint records.
    FillPaintProperties paint;
    // A record built without a layer starts with its values undefined, not filled with the
    // defaults.
    EXPECT_TRUE(paint.FillColor.value.isUndefined());
    paint.FillOpacity.value = 0.25f;
    EXPECT_EQ(paint.FillOpacity.value, DataDrivenPropertyValue<float>(0.25f));
}
