/*
 * Exercises the circle and fill-extrusion layers through their setters, getters, static defaults
 * and cloneRef. An edit leaves the earlier state intact and points baseImpl at a new one, so a
 * test copies that pointer before an edit and asks the new state whether it has a layout
 * difference from the old. A CountingObserver attached to a layer counts the edits that were
 * reported. The property tables are included as source text, which turns their rows into checks.
 */
#include "engine/style/layers/circle_layer.hpp"
#include "engine/style/layers/circle_layer_impl.hpp"
#include "engine/style/layers/fill_extrusion_layer.hpp"
#include "engine/style/layers/fill_extrusion_layer_impl.hpp"

#include "layer_test_support.hpp"

using namespace style_test;

TEST(CircleLayer, EveryPropertyOfTheTable) {
// The included table expands this macro once per paint row, so a property added to the table is
// tested without an edit here. The name is defined again further down with another body, which the
// language allows only after an #undef.
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) STYLE_TEST_PAINT_PROPERTY(CircleLayer, Name, Key)
#include "engine/style/layers/circle_properties.def"
}

TEST(CircleLayer, DefaultsAndLayout) {
    CircleLayer layer("c", "s");
    // The number itself matters: it is the first element of the layer's layout key, as in
    // [2,"pts",...].
    EXPECT_EQ(uint32_t(layer.getType()), 2u);
    EXPECT_EQ(CircleLayer::getDefaultCircleRadius(), DataDrivenPropertyValue<float>(5.0f));
    EXPECT_EQ(CircleLayer::getDefaultCircleColor(), DataDrivenPropertyValue<Color>(Color::black()));
    EXPECT_EQ(CircleLayer::getDefaultCirclePitchScale(), PropertyValue<CirclePitchScaleType>(CirclePitchScaleType::Map));
    EXPECT_EQ(CircleLayer::getDefaultCirclePitchAlignment(), PropertyValue<AlignmentType>(AlignmentType::Viewport));
    EXPECT_EQ(CircleLayer::getDefaultCircleStrokeWidth(), DataDrivenPropertyValue<float>(0.0f));
    EXPECT_EQ(CircleLayer::getDefaultCircleStrokeOpacity(), DataDrivenPropertyValue<float>(1.0f));
    // No layout: nothing is written, not even an empty object.
    EXPECT_EQ(layoutText(layer), "");
}

TEST(CircleLayer, DataDrivenDifferences) {
    CircleLayer layer("c", "s");
    CountingObserver observer;
    layer.setObserver(&observer);
    // 5 equals the default radius, yet setting it is still an edit: the count of 2 below is this
    // call plus the change to 8.
    layer.setCircleRadius(5.0f);
    auto before = layer.baseImpl;
    layer.setCircleRadius(8.0f);
    EXPECT_EQ(observer.count, 2);
    EXPECT_FALSE(layer.baseImpl->hasLayoutDifference(*before));
    before = layer.baseImpl;
    // The radius now comes from the feature property "r". Unlike a change between two constants,
    // this counts as a layout difference although the radius is a paint property.
    layer.setCircleRadius(SourceFunction<float>("r", IdentityStops<float>()));
    EXPECT_TRUE(layer.baseImpl->hasLayoutDifference(*before));
    before = layer.baseImpl;
    // Neither of these two properties takes per-feature values here, so one snapshot covers both
    // edits.
    layer.setCircleTranslate(Float2{{1, 1}});
    layer.setCirclePitchScale(CirclePitchScaleType::Viewport);
    EXPECT_FALSE(layer.baseImpl->hasLayoutDifference(*before));
    before = layer.baseImpl;
    layer.setCircleStrokeColor(SourceFunction<Color>("c", IdentityStops<Color>()));
    EXPECT_TRUE(layer.baseImpl->hasLayoutDifference(*before));
}

TEST(CircleLayer, CloneDropsPaintKeepsSourceLayerAndFilter) {
    CircleLayer layer("c", "s");
    layer.setSourceLayer("points");
    layer.setFilter(Filter(TypeEqualsFilter{FeatureType::Point}));
    // Gives the original a paint value, so that an undefined colour in the clone shows it was
    // dropped.
    layer.setCircleColor(SourceFunction<Color>("c", IdentityStops<Color>()));
    auto clone = layer.cloneRef("d");
    auto& c = static_cast<CircleLayer&>(*clone);
    EXPECT_TRUE(c.getCircleColor().isUndefined());
    EXPECT_EQ(c.getSourceLayer(), "points");
    EXPECT_EQ(c.getFilter(), layer.getFilter());
    EXPECT_EQ(c.getType(), LayerType::Circle);
}

TEST(FillExtrusionLayer, EveryPropertyOfTheTable) {
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) STYLE_TEST_PAINT_PROPERTY(FillExtrusionLayer, Name, Key)
#include "engine/style/layers/fill_extrusion_properties.def"
}

TEST(FillExtrusionLayer, DefaultsDifferencesAndClone) {
    FillExtrusionLayer layer("e", "s");
    EXPECT_EQ(uint32_t(layer.getType()), 7u);
    EXPECT_EQ(FillExtrusionLayer::getDefaultFillExtrusionOpacity(), PropertyValue<float>(1.0f));
    EXPECT_EQ(FillExtrusionLayer::getDefaultFillExtrusionHeight(), DataDrivenPropertyValue<float>(0.0f));
    EXPECT_EQ(FillExtrusionLayer::getDefaultFillExtrusionBase(), DataDrivenPropertyValue<float>(0.0f));
    EXPECT_EQ(FillExtrusionLayer::getDefaultFillExtrusionPattern(), PropertyValue<std::string>(std::string()));
    // Checked by the compiler: making the opacity data-driven stops the build here.
    static_assert(std::is_same<decltype(layer.getFillExtrusionOpacity()), PropertyValue<float>>::value,
                  "the extrusion opacity is one value for the whole layer");
    EXPECT_EQ(layoutText(layer), "");

    CountingObserver observer;
    layer.setObserver(&observer);
    layer.setFillExtrusionHeight(SourceFunction<float>("height", IdentityStops<float>()));
    auto before = layer.baseImpl;
    // Both values are source functions and only the feature property differs, "height" against
    // "levels". That alone must count as a layout difference.
    layer.setFillExtrusionHeight(SourceFunction<float>("levels", IdentityStops<float>()));
    EXPECT_TRUE(layer.baseImpl->hasLayoutDifference(*before));
    layer.setFillExtrusionOpacity(1.0f);
    before = layer.baseImpl;
    layer.setFillExtrusionOpacity(0.5f);
    // Two height edits and two opacity edits, including the one that sets the default 1.0.
    EXPECT_EQ(observer.count, 4);
    EXPECT_FALSE(layer.baseImpl->hasLayoutDifference(*before));

    layer.setSourceLayer("buildings");
    auto clone = layer.cloneRef("f");
    auto& c = static_cast<FillExtrusionLayer&>(*clone);
    EXPECT_TRUE(c.getFillExtrusionHeight().isUndefined());
    EXPECT_EQ(c.getSourceLayer(), "buildings");
}
