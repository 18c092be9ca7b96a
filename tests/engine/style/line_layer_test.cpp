/*
 * Checks the line layer from its property table down to the exact text of its stringified layout.
 * Setters work on the immutable record in baseImpl, so most tests hold an earlier handle or
 * address and compare it after an edit, alongside the observer's count of notices. The tests
 * separate three results of an edit that do not always go together: a new record, a notice, and a
 * layout difference. Clones are checked for what they keep (common fields and layout) and what
 * they drop (paint, cached answers and the observer).
 */
#include "engine/style/layers/line_layer.hpp"
#include "engine/style/layers/line_layer_impl.hpp"

#include "layer_test_support.hpp"

using namespace style_test;

TEST(LineLayer, EveryPropertyOfTheTable) {
// Both macros must be defined before the table is included, because its entries expand right here
// into check calls. Only the name and the key are used; the value types are deduced from the
// member pointers.
#define NAVGL_LAYOUT_PROPERTY(Name, Key, Kind, T, Default) STYLE_TEST_LAYOUT_PROPERTY(LineLayer, Name, Key)
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) STYLE_TEST_PAINT_PROPERTY(LineLayer, Name, Key)
#include "engine/style/layers/line_properties.def"
}

TEST(LineLayer, Defaults) {
    LineLayer layer("l", "s");
    EXPECT_EQ(layer.getType(), LayerType::Line);
    // The number itself is pinned as well as the name, since a layer's layout key begins with it;
    // the background layer's key starts with 5 in the same way.
    EXPECT_EQ(uint32_t(layer.getType()), 1u);
    EXPECT_EQ(layer.getSourceID(), "s");
    EXPECT_EQ(layer.getSourceLayer(), "");
    EXPECT_TRUE(layer.getFilter().isNull());
    EXPECT_EQ(layer.getMinZoom(), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(layer.getMaxZoom(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(layer.getVisibility(), VisibilityType::Visible);
    EXPECT_TRUE(layer.is<LineLayer>());
    EXPECT_EQ(layer.as<LineLayer>(), &layer);

    EXPECT_EQ(LineLayer::getDefaultLineCap(), PropertyValue<LineCapType>(LineCapType::Butt));
    // The wrapper type matters here: DataDrivenPropertyValue marks the properties that also accept
    // source and composite functions, while PropertyValue is used for those set by constants or
    // zoom functions.
    EXPECT_EQ(LineLayer::getDefaultLineJoin(), DataDrivenPropertyValue<LineJoinType>(LineJoinType::Miter));
    EXPECT_EQ(LineLayer::getDefaultLineMiterLimit(), PropertyValue<float>(2.0f));
    EXPECT_EQ(LineLayer::getDefaultLineRoundLimit(), PropertyValue<float>(1.0f));
    EXPECT_EQ(LineLayer::getDefaultLineColor(), DataDrivenPropertyValue<Color>(Color(0, 0, 0, 1)));
    EXPECT_EQ(LineLayer::getDefaultLineDasharray(), PropertyValue<FloatList>(FloatList()));
    EXPECT_EQ(LineLayer::getDefaultLineTranslateAnchor(), PropertyValue<TranslateAnchorType>(TranslateAnchorType::Map));
    EXPECT_EQ(LineLayer::getDefaultLineTranslate(), PropertyValue<Float2>(Float2{{0, 0}}));
    EXPECT_EQ(LineLayer::getDefaultIconInstruction(), PropertyValue<std::string>(std::string()));
    EXPECT_EQ(LineLayer::getDefaultLineOpacity(), DataDrivenPropertyValue<float>(1.0f));
    EXPECT_EQ(LineLayer::getDefaultLineWidth(), DataDrivenPropertyValue<float>(1.0f));
    EXPECT_EQ(LineLayer::getDefaultLineGapWidth(), DataDrivenPropertyValue<float>(0.0f));
}

TEST(LineLayer, ChartTextsAreIndependentOfPaint) {
    LineLayer layer("l", "s");
    // Color and Width are layout texts, while LineColor and LineWidth are typed paint values. The
    // names are close but the fields are separate, so setting one of a pair must leave the other
    // Undefined.
    layer.setColor(std::string("{COLOUR}"));
    EXPECT_TRUE(layer.getLineColor().isUndefined());
    layer.setLineWidth(3.0f);
    EXPECT_TRUE(layer.getWidth().isUndefined());
    EXPECT_EQ(layer.getColor(), PropertyValue<std::string>(std::string("{COLOUR}")));
}

TEST(LineLayer, StringifiedLayoutInRecordOrder) {
    LineLayer layer("l", "s");
    EXPECT_EQ(layoutText(layer), "{}");
    layer.setLineCap(LineCapType::Round);
    layer.setWidth(std::string("{WIDTH}"));
    // Undefined properties are left out, and width comes before line-cap although it was set
    // later.
    EXPECT_EQ(layoutText(layer), R"({"width":"{WIDTH}","line-cap":"round"})");

    // Every key in the documented order.
    LineLayer all("a", "s");
    // The setters run in exactly the reverse of the expected output, so a match shows that the
    // order comes from the record and not from the edits. The two limits equal their defaults and
    // are still written, because only Undefined is skipped.
    all.setLineRoundLimit(1.0f);
    all.setLineMiterLimit(2.0f);
    all.setLineJoin(LineJoinType::Bevel);
    all.setLineCap(LineCapType::Square);
    all.setWidth(std::string("w"));
    all.setDgap(std::string("g"));
    all.setDlen(std::string("d"));
    all.setColor(std::string("c"));
    all.setLpriority(std::string("p"));
    all.setIconInstruction(std::string("i"));
    EXPECT_EQ(layoutText(all),
              R"({"icon-instruction":"i","lpriority":"p","color":"c","dlen":"d","dgap":"g","width":"w",)"
              R"("line-cap":"square","line-join":"bevel","line-miter-limit":2.0,"line-round-limit":1.0})");
}

TEST(LineLayer, StringifiedFunctions) {
    LineLayer layer("l", "s");
    CategoricalStops<LineJoinType>::Stops categories;
    // The keys go in as string, integer, boolean but are written as true, 3, "a": the map orders
    // booleans before integers and integers before strings.
    categories[CategoricalValue(std::string("a"))] = LineJoinType::Round;
    categories[CategoricalValue(int64_t(3))] = LineJoinType::Bevel;
    categories[CategoricalValue(true)] = LineJoinType::Miter;
    layer.setLineJoin(SourceFunction<LineJoinType>("kind", CategoricalStops<LineJoinType>(categories),
                                                   LineJoinType::FlipBevel));
    EXPECT_EQ(layoutText(layer),
              R"({"line-join":{"property":"kind","type":"categorical","stops":[[true,"miter"],[3,"bevel"],)"
              R"(["a","round"]],"default":"flipbevel"}})");

    // Without a fallback value the "default" member is left out altogether, not written as null.
    layer.setLineJoin(SourceFunction<LineJoinType>("kind", CategoricalStops<LineJoinType>(categories)));
    EXPECT_EQ(layoutText(layer).find("default"), std::string::npos);

    layer.setLineJoin(SourceFunction<LineJoinType>("kind", IdentityStops<LineJoinType>()));
    EXPECT_EQ(layoutText(layer), R"({"line-join":{"property":"kind","type":"identity"}})");

    CompositeIntervalStops<LineJoinType>::Stops composite;
    // The outer key is the zoom and the inner key the property value. The nested maps are
    // flattened on output, so zoom 5 with two values gives two stops that each repeat "zoom":5.0.
    composite[5.0f][1.0f] = LineJoinType::Round;
    composite[5.0f][2.0f] = LineJoinType::Bevel;
    composite[10.0f][1.0f] = LineJoinType::Miter;
    layer.setLineJoin(CompositeFunction<LineJoinType>("rank", CompositeIntervalStops<LineJoinType>(composite)));
    EXPECT_EQ(layoutText(layer),
              R"({"line-join":{"property":"rank","type":"interval","stops":[[{"zoom":5.0,"value":1.0},"round"],)"
              R"([{"zoom":5.0,"value":2.0},"bevel"],[{"zoom":10.0,"value":1.0},"miter"]]}})");

    CompositeCategoricalStops<LineJoinType>::Stops byZoom;
    // Within one zoom the values keep the categorical order, so false is written before "a"
    // although it is added after it. Zoom takes precedence over that order, which puts -2 last.
    byZoom[5.0f][CategoricalValue(std::string("a"))] = LineJoinType::Round;
    byZoom[5.0f][CategoricalValue(false)] = LineJoinType::Bevel;
    byZoom[8.0f][CategoricalValue(int64_t(-2))] = LineJoinType::Miter;
    layer.setLineJoin(CompositeFunction<LineJoinType>("kind", CompositeCategoricalStops<LineJoinType>(byZoom),
                                                      LineJoinType::Round));
    EXPECT_EQ(layoutText(layer),
              R"({"line-join":{"property":"kind","type":"categorical","stops":[[{"zoom":5.0,"value":false},)"
              R"("bevel"],[{"zoom":5.0,"value":"a"},"round"],[{"zoom":8.0,"value":-2},"miter"]],"default":"round"}})");

    LineLayer zoom("z", "s");
    // Zoom functions have no "property" member, and "base" is written for exponential stops but
    // not for interval stops.
    zoom.setLineMiterLimit(CameraFunction<float>(ExponentialStops<float>({{1.0f, 2.0f}, {10.0f, 4.0f}}, 1.5f)));
    zoom.setLineCap(CameraFunction<LineCapType>(IntervalStops<LineCapType>({{3.0f, LineCapType::Round}})));
    EXPECT_EQ(layoutText(zoom),
              R"({"line-cap":{"type":"interval","stops":[[3.0,"round"]]},)"
              R"("line-miter-limit":{"type":"exponential","base":1.5,"stops":[[1.0,2.0],[10.0,4.0]]}})");
}

TEST(LineLayer, EqualityShortCuts) {
    LineLayer layer("l", "s");
    CountingObserver observer;
    layer.setObserver(&observer);

    // Lists are compared element by element including their length, so {2, 1, 0} and {2, 1} differ
    // even though the extra entry is zero. Only the repeated {2, 1} is dropped.
    layer.setLineDasharray(FloatList{2, 1, 0});
    EXPECT_EQ(observer.count, 1);
    layer.setLineDasharray(FloatList{2, 1});
    EXPECT_EQ(observer.count, 2);
    layer.setLineDasharray(FloatList{2, 1});
    EXPECT_EQ(observer.count, 2);

    // The flag of a zoom function takes no part in comparisons.
    CameraFunction<float> a(IntervalStops<float>(IntervalStops<float>::Stops{{1.0f, 2.0f}}));
    CameraFunction<float> b = a;
    b.useIntegerZoom = true;
    layer.setLineMiterLimit(a);
    EXPECT_EQ(observer.count, 3);
    const auto* record = layer.baseImpl.get();
    // Since b compares equal to a, the setter returns without storing it. The layer therefore
    // keeps the function it had, and the changed flag never reaches the record.
    layer.setLineMiterLimit(b);
    EXPECT_EQ(observer.count, 3);
    EXPECT_EQ(layer.baseImpl.get(), record);
    // Different bases or kinds of stops differ.
    layer.setLineMiterLimit(CameraFunction<float>(ExponentialStops<float>(ExponentialStops<float>::Stops{{1.0f, 2.0f}}, 1.0f)));
    EXPECT_EQ(observer.count, 4);
    layer.setLineMiterLimit(CameraFunction<float>(ExponentialStops<float>(ExponentialStops<float>::Stops{{1.0f, 2.0f}}, 2.0f)));
    EXPECT_EQ(observer.count, 5);
}

TEST(LineLayer, CommonEditsAndTheirNotices) {
    LineLayer layer("l", "s");
    CountingObserver observer;
    layer.setObserver(&observer);

    struct Edit {
        const char* name;
        std::function<void()> run;
        bool newRecord;
        bool notifies;
    };
    // The rows share one layer and must run in this order, since the two "same" rows repeat the
    // value of an earlier row. Setting an equal filter still makes a record and a notice, as
    // filters are not compared, while an equal visibility is dropped. Source layer and zoom edits
    // change the record silently.
    const Edit edits[] = {
        {"filter", [&] { layer.setFilter(Filter(HasFilter{"a"})); }, true, true},
        {"same filter again", [&] { layer.setFilter(Filter(HasFilter{"a"})); }, true, true},
        {"source layer", [&] { layer.setSourceLayer("roads"); }, true, false},
        {"min zoom", [&] { layer.setMinZoom(3); }, true, false},
        {"max zoom", [&] { layer.setMaxZoom(12); }, true, false},
        {"visibility", [&] { layer.setVisibility(VisibilityType::None); }, true, true},
        {"same visibility", [&] { layer.setVisibility(VisibilityType::None); }, false, false},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.name);
        // Holding the handle makes the record shared, which forces an edit to copy it and keeps
        // its address from being reused while the two are compared.
        const auto before = layer.baseImpl;
        const int count = observer.count;
        edit.run();
        EXPECT_EQ(layer.baseImpl.get() != before.get(), edit.newRecord);
        EXPECT_EQ(observer.count - count, edit.notifies ? 1 : 0);
    }
    EXPECT_EQ(layer.getSourceLayer(), "roads");
    EXPECT_EQ(layer.getMinZoom(), 3);
    EXPECT_EQ(layer.getMaxZoom(), 12);

    // A null observer installs the do-nothing one.
    layer.setObserver(nullptr);
    EXPECT_NE(layer.getObserver(), nullptr);
    layer.setLineWidth(4.0f);
    // Three is the two filter edits and the one effective visibility edit; the width edit went to
    // the do-nothing observer.
    EXPECT_EQ(observer.count, 3);
}

TEST(LineLayer, LayoutDifferences) {
    LineLayer layer("l", "s");
    // Each call compares the record after the edit with the one just before it, so a result
    // depends on the edits of the earlier calls. Moving a line can change the expected answers.
    auto check = [&](const char* what, auto edit, bool expected) {
        SCOPED_TRACE(what);
        const auto before = layer.baseImpl;
        edit();
        EXPECT_EQ(layer.baseImpl->hasLayoutDifference(*before), expected);
    };
    check("opacity constant", [&] { layer.setLineOpacity(1.0f); }, false);
    check("opacity constant to constant", [&] { layer.setLineOpacity(2.0f); }, false);
    // A paint edit makes a layout difference once a source function is involved on either side:
    // constant to function, function on "o" to function on "p", and function back to constant.
    check("opacity to source function", [&] {
        layer.setLineOpacity(SourceFunction<float>("o", IdentityStops<float>()));
    }, true);
    check("source function on another property", [&] {
        layer.setLineOpacity(SourceFunction<float>("p", IdentityStops<float>()));
    }, true);
    check("source function to constant", [&] { layer.setLineOpacity(0.5f); }, true);
    // What counts is the value held and not the property's type: LineBlur could take feature data,
    // but a function of zoom alone makes no difference.
    check("zoom function of a data-driven property", [&] {
        layer.setLineBlur(CameraFunction<float>(IntervalStops<float>(IntervalStops<float>::Stops{{1.0f, 1.0f}})));
    }, false);
    check("translate", [&] { layer.setLineTranslate(Float2{{1, 2}}); }, false);
    check("pattern", [&] { layer.setLinePattern(std::string("p")); }, false);
    check("a chart text", [&] { layer.setDgap(std::string("{G}")); }, true);
    check("filter", [&] { layer.setFilter(Filter(HasFilter{"k"})); }, true);
    check("visibility", [&] { layer.setVisibility(VisibilityType::None); }, true);
    check("zoom range", [&] { layer.setMinZoom(4); }, false);
}

TEST(LineLayer, ChartMarkersAndTheirCachedAnswers) {
    struct Case {
        const char* id;
        bool composite, instruction, heatmap;
    };
    // A marker must be a complete, lower-case prefix of the id. The cases cover a marker further
    // inside the id, the wrong case, a missing final underscore and an empty id.
    const Case cases[] = {
        {"__comp__depth", true, false, false},
        {"x__comp__depth", false, false, false},
        {"__carc__lights", false, true, false},
        {"__ihmap__wind", false, false, true},
        {"__COMP__", false, false, false},
        {"__comp_", false, false, false},
        {"", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        LineLayer layer(c.id, "s");
        const auto& impl = layer.impl();
        // Nothing is worked out when the layer is built. The const queries below fill in the
        // answer and its checked flag inside the record on first use, so the flags must be read
        // before the queries.
        EXPECT_FALSE(impl.compositeChecked || impl.instructionChecked || impl.interpHeatmapChecked);
        EXPECT_EQ(impl.isComposite(), c.composite);
        EXPECT_EQ(impl.isInstruction(), c.instruction);
        EXPECT_EQ(impl.isInterpHeatmap(), c.heatmap);
        EXPECT_TRUE(impl.compositeChecked && impl.instructionChecked && impl.interpHeatmapChecked);
        EXPECT_EQ(impl.composite, c.composite);
        EXPECT_EQ(impl.instruction, c.instruction);
        EXPECT_EQ(impl.interpHeatmap, c.heatmap);
    }

    // An edit keeps the answers (same id); a clone starts over.
    LineLayer layer("__comp__a", "s");
    // This query fills the cache first; without it the next checks would have no stored answer to
    // find in the edited record.
    EXPECT_TRUE(layer.impl().isComposite());
    layer.setLpriority(std::string("5"));
    EXPECT_TRUE(layer.impl().compositeChecked);
    EXPECT_TRUE(layer.impl().composite);
    layer.setLineOpacity(0.5f);
    auto clone = layer.cloneRef("plain");
    // The source's id has the composite marker and its cached answer is true, but "plain" has
    // none. Copying the cache into the clone would make isComposite wrong, so the flags and the
    // answers must both be reset.
    const auto& cloned = static_cast<LineLayer&>(*clone).impl();
    EXPECT_FALSE(cloned.compositeChecked || cloned.composite || cloned.instructionChecked ||
                 cloned.instruction || cloned.interpHeatmapChecked || cloned.interpHeatmap);
    EXPECT_FALSE(cloned.isComposite());
    EXPECT_EQ(static_cast<LineLayer&>(*clone).getLpriority(), PropertyValue<std::string>(std::string("5")));
    EXPECT_TRUE(static_cast<LineLayer&>(*clone).getLineOpacity().isUndefined());
}

TEST(LineLayer, CloneKeepsCommonFieldsAndDropsPaint) {
    LineLayer layer("l", "s");
    CountingObserver observer;
    layer.setObserver(&observer);
    layer.setSourceLayer("depth");
    layer.setFilter(Filter(EqualsFilter{"k", Value(int64_t(3))}));
    layer.setMinZoom(2);
    layer.setMaxZoom(9);
    layer.setVisibility(VisibilityType::None);
    layer.setLineJoin(LineJoinType::Round);
    layer.setLineColor(Color::white());
    // The color and its transition are both set so that the clone can be shown to lose the whole
    // paint record, not just the value.
    layer.setLineColorTransition(TransitionOptions(std::chrono::seconds(1)));

    auto clone = layer.cloneRef("other");
    auto& c = static_cast<LineLayer&>(*clone);
    EXPECT_EQ(c.getID(), "other");
    EXPECT_EQ(c.getSourceID(), "s");
    EXPECT_EQ(c.getSourceLayer(), "depth");
    EXPECT_EQ(c.getFilter(), layer.getFilter());
    EXPECT_EQ(c.getMinZoom(), 2);
    EXPECT_EQ(c.getMaxZoom(), 9);
    EXPECT_EQ(c.getVisibility(), VisibilityType::None);
    EXPECT_EQ(c.getLineJoin(), DataDrivenPropertyValue<LineJoinType>(LineJoinType::Round));
    EXPECT_TRUE(c.getLineColor().isUndefined());
    EXPECT_FALSE(c.getLineColorTransition().isDefined());
    // The clone talks to the do-nothing observer, not to the original's.
    const int count = observer.count;
    c.setLineWidth(2.0f);
    EXPECT_EQ(observer.count, count);
    // The original is untouched.
    EXPECT_EQ(layer.getID(), "l");
    EXPECT_EQ(layer.getLineColor(), DataDrivenPropertyValue<Color>(Color::white()));
}

TEST(LineLayer, RecordsHandedOutNeverChange) {
    LineLayer layer("l", "s");
    layer.setLineWidth(2.0f);
    // The snapshot is a second holder of the record, so the edits below must go to a copy. It
    // still reads width 2 and no filter after the layer has moved on to width 5.
    const Immutable<Layer::Impl> snapshot = layer.baseImpl;
    layer.setLineWidth(5.0f);
    layer.setFilter(Filter(HasFilter{"x"}));
    const auto& old = static_cast<const LineLayer::Impl&>(*snapshot);
    EXPECT_EQ(old.paint.LineWidth.value, DataDrivenPropertyValue<float>(2.0f));
    EXPECT_TRUE(old.filter.isNull());
}
