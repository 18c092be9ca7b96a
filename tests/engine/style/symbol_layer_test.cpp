/*
 * Checks the symbol layer's property accessors, defaults, layout text, layout comparison and
 * cloning. Two tests expand the property table as an X-macro, so they follow the table by
 * themselves, while expected defaults and key order are written out by hand. Most of the others
 * set properties on a fresh layer, then compare its layoutText or compare two baseImpl snapshots
 * with hasLayoutDifference.
 */
#include "engine/style/layers/symbol_layer.hpp"
#include "engine/style/layers/symbol_layer_impl.hpp"

#include "layer_test_support.hpp"

#include <vector>

using namespace style_test;

TEST(SymbolLayer, EveryPropertyOfTheTable) {
// The table included below expands every entry through these macros into test code inside this
// body. Only the name and the key are used; Kind, T and Default are dropped.
#define NAVGL_LAYOUT_PROPERTY(Name, Key, Kind, T, Default) STYLE_TEST_LAYOUT_PROPERTY(SymbolLayer, Name, Key)
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) STYLE_TEST_PAINT_PROPERTY(SymbolLayer, Name, Key)
#include "engine/style/layers/symbol_properties.def"
}

TEST(SymbolLayer, Defaults) {
    SymbolLayer layer("s", "src");
    EXPECT_EQ(uint32_t(layer.getType()), 3u);
    // A property that was never set is not written, so a fresh layer gives an empty object rather
    // than a list of defaults.
    EXPECT_EQ(layoutText(layer), "{}");
    EXPECT_EQ(SymbolLayer::getDefaultTextFont(),
              PropertyValue<StringList>(StringList{"Open Sans Regular", "Arial Unicode MS Regular"}));
    EXPECT_EQ(TextFont::defaultValue(), (StringList{"Open Sans Regular", "Arial Unicode MS Regular"}));
    EXPECT_EQ(SymbolLayer::getDefaultSymbolPlacement(), PropertyValue<SymbolPlacementType>(SymbolPlacementType::Point));
    EXPECT_EQ(SymbolLayer::getDefaultSymbolSpacing(), PropertyValue<float>(250.0f));
    EXPECT_EQ(SymbolLayer::getDefaultIconRotationAlignment(), PropertyValue<AlignmentType>(AlignmentType::Auto));
    EXPECT_EQ(SymbolLayer::getDefaultIconTextFitPadding(), PropertyValue<Float4>(Float4{{0, 0, 0, 0}}));
    // The wrapper type is part of the expectation. DataDrivenPropertyValue properties can also
    // take source and composite functions, as StringifiedLayoutCases does with text size.
    EXPECT_EQ(SymbolLayer::getDefaultTextSize(), DataDrivenPropertyValue<float>(16.0f));
    EXPECT_EQ(SymbolLayer::getDefaultTextMaxWidth(), DataDrivenPropertyValue<float>(10.0f));
    EXPECT_EQ(SymbolLayer::getDefaultTextLineHeight(), PropertyValue<float>(1.2f));
    EXPECT_EQ(SymbolLayer::getDefaultTextMaxAngle(), PropertyValue<float>(45.0f));
    EXPECT_EQ(SymbolLayer::getDefaultTextKeepUpright(), PropertyValue<bool>(true));
    EXPECT_EQ(SymbolLayer::getDefaultIconPadding(), PropertyValue<float>(2.0f));
    EXPECT_EQ(SymbolLayer::getDefaultIconAnchor(), DataDrivenPropertyValue<SymbolAnchorType>(SymbolAnchorType::Center));
    EXPECT_EQ(SymbolLayer::getDefaultTextTransform(), DataDrivenPropertyValue<TextTransformType>(TextTransformType::None));
    EXPECT_EQ(SymbolLayer::getDefaultClearCollisionCache(), PropertyValue<bool>(false));
    EXPECT_EQ(SymbolLayer::getDefaultIconColor(), DataDrivenPropertyValue<Color>(Color::black()));
    EXPECT_EQ(SymbolLayer::getDefaultTextColor(), DataDrivenPropertyValue<Color>(Color::black()));
    // Every component is zero, alpha included, so a halo stays invisible until a color is set.
    EXPECT_EQ(SymbolLayer::getDefaultIconHaloColor(), DataDrivenPropertyValue<Color>(Color(0, 0, 0, 0)));
    EXPECT_EQ(SymbolLayer::getDefaultTextHaloColor(), DataDrivenPropertyValue<Color>(Color(0, 0, 0, 0)));
}

TEST(SymbolLayer, LayoutKeysInDocumentedOrder) {
    const std::vector<std::string> order = {
        "icon-offset-x-perc", "icon-offset-y-perc", "clear-collision-cache", "icon-angle",
        "disable-intl-vert-char", "text-format", "symbol-spacing-opt", "symbol-placement",
        "symbol-spacing", "symbol-avoid-edges", "icon-allow-overlap", "icon-ignore-placement",
        "icon-optional", "icon-rotation-alignment", "icon-size", "icon-text-fit",
        "icon-text-fit-padding", "icon-image", "icon-rotate", "icon-padding", "icon-keep-upright",
        "icon-offset", "icon-anchor", "icon-pitch-alignment", "text-pitch-alignment",
        "text-rotation-alignment", "text-field", "text-font", "text-size", "text-max-width",
        "text-line-height", "text-letter-spacing", "text-justify", "text-anchor", "text-max-angle",
        "text-rotate", "text-padding", "text-keep-upright", "text-transform", "text-offset",
        "text-allow-overlap", "text-ignore-placement", "text-optional"};
    // The loop below looks only for keys in this list. A property added to the table is checked
    // for order only once its key is added here and this count raised.
    ASSERT_EQ(order.size(), 43u);

    // Set every layout property to its default, then read the key order back.
    SymbolLayer layer("s", "src");
// Each layout entry becomes one setter call. The defaults have to be set explicitly because unset
// properties are left out of the text.
#define NAVGL_LAYOUT_PROPERTY(Name, Key, Kind, T, Default) layer.set##Name(SymbolLayer::getDefault##Name());
#include "engine/style/layers/symbol_properties.def"
    const std::string text = layoutText(layer);
    // Zero works as the start value because the text opens with a brace: the first key's quote is
    // at index 1, which is already greater.
    size_t last = 0;
    for (const auto& key : order) {
        SCOPED_TRACE(key);
        // The quotes and colon make the match exact. A bare icon-offset would be found inside
        // icon-offset-x-perc near the start of the text and break the order check.
        const size_t at = text.find("\"" + key + "\":");
        ASSERT_NE(at, std::string::npos);
        EXPECT_GT(at, last);
        last = at;
    }
    EXPECT_NE(text.find(R"("text-font":["Open Sans Regular","Arial Unicode MS Regular"])"), std::string::npos);
    EXPECT_NE(text.find(R"("icon-text-fit-padding":[0.0,0.0,0.0,0.0])"), std::string::npos);
    EXPECT_NE(text.find(R"("icon-anchor":"center")"), std::string::npos);
}

TEST(SymbolLayer, StringifiedLayoutCases) {
    SymbolLayer layer("s", "src");
    // Text size is set first but expected last: keys come out in the layer's fixed order, not in
    // the order of the calls.
    layer.setTextSize(12.0f);
    layer.setIconOffsetXPerc(std::string("{xx}"));
    EXPECT_EQ(layoutText(layer), R"({"icon-offset-x-perc":"{xx}","text-size":12.0})");

    SymbolLayer empty("e", "src");
    // A value that was set is written even when it is an empty string; only an undefined property
    // is skipped.
    empty.setIconOffsetXPerc(std::string());
    EXPECT_EQ(layoutText(empty), R"({"icon-offset-x-perc":""})");

    SymbolLayer functions("f", "src");
    CompositeExponentialStops<float>::Stops stops;
    // The outer key is the zoom and the inner one the feature value. Value 10 is stored before 5,
    // yet the expected text lists 5 first, because stops are sorted by key.
    stops[2.0f][10.0f] = 1.0f;
    stops[2.0f][5.0f] = 2.0f;
    // The last argument, 3, is the function's fallback and appears as "default":3.0. The icon
    // offset function below has none, so its text carries no default key.
    functions.setTextSize(CompositeFunction<float>("rank", CompositeExponentialStops<float>(stops, 2.0f), 3.0f));
    functions.setIconOffset(SourceFunction<Float2>(
        "o", ExponentialStops<Float2>(ExponentialStops<Float2>::Stops{{1.0f, Float2{{1, 2}}}}, 1.0f)));
    EXPECT_EQ(layoutText(functions),
              R"({"icon-offset":{"property":"o","type":"exponential","base":1.0,"stops":[[1.0,[1.0,2.0]]]},)"
              R"("text-size":{"property":"rank","type":"exponential","base":2.0,"stops":)"
              R"([[{"zoom":2.0,"value":5.0},2.0],[{"zoom":2.0,"value":10.0},1.0]],"default":3.0}})");
}

TEST(SymbolLayer, ChartPropertiesSeparateLayoutsPaintDoesNot) {
    SymbolLayer a("a", "src");
    SymbolLayer b("b", "src");
    // This property has to count in both the layout key and the layout comparison, or two layers
    // that differ only here would pass as having the same layout.
    b.setSymbolSpacingOpt(true);
    EXPECT_NE(layerLayoutKey(*a.baseImpl), layerLayoutKey(*b.baseImpl));
    EXPECT_TRUE(b.baseImpl->hasLayoutDifference(*a.baseImpl));

    SymbolLayer c("c", "src");
    c.setTextOpacity(0.5f);
    EXPECT_EQ(layerLayoutKey(*a.baseImpl), layerLayoutKey(*c.baseImpl));
    EXPECT_FALSE(c.baseImpl->hasLayoutDifference(*a.baseImpl));

    // Setters put a new object into baseImpl instead of changing the old one, so this copy keeps
    // the earlier state. Otherwise the comparisons below would set an object against itself.
    auto before = c.baseImpl;
    c.setTextColor(Color::white());
    EXPECT_FALSE(c.baseImpl->hasLayoutDifference(*before));
    before = c.baseImpl;
    // Text color is a paint property, but moving from a constant to a value read from each feature
    // does count as a layout difference.
    c.setTextColor(SourceFunction<Color>("c", IdentityStops<Color>()));
    EXPECT_TRUE(c.baseImpl->hasLayoutDifference(*before));
    before = c.baseImpl;
    // A camera function depends on zoom alone, not on the features, so unlike the source function
    // above it leaves the layout as it was.
    c.setIconTranslate(CameraFunction<Float2>(
        IntervalStops<Float2>(IntervalStops<Float2>::Stops{{1.0f, Float2{{1, 1}}}})));
    EXPECT_FALSE(c.baseImpl->hasLayoutDifference(*before));
}

TEST(SymbolLayer, CloneKeepsLayoutDropsPaint) {
    SymbolLayer layer("s", "src");
    layer.setClearCollisionCache(true);
    layer.setTextColor(Color::white());
    auto clone = layer.cloneRef("t");
    // c refers to the object that clone owns, so clone has to stay alive while c is used.
    auto& c = static_cast<SymbolLayer&>(*clone);
    EXPECT_EQ(c.getClearCollisionCache(), PropertyValue<bool>(true));
    EXPECT_TRUE(c.getTextColor().isUndefined());
}
