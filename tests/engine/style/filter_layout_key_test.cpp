/*
 * Covers filters and the layout key that decides which layers can share a group. A filter is
 * compared by kind and operands and is written as a JSON array by writeFilterJson. layerLayoutKey
 * puts that array into one text together with the layer's type, source, zoom range and layout
 * values, and groupLayersByLayoutKey gathers the layers whose keys are equal. Paint values stay
 * out of the key, so layers that differ only in paint share a group.
 */
#include "engine/style/filter.hpp"
#include "engine/style/layers/circle_layer.hpp"
#include "engine/style/layers/fill_layer.hpp"
#include "engine/style/layers/line_layer.hpp"
#include "engine/style/layers/symbol_layer.hpp"
#include "engine/style/layout_key.hpp"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace navgl;
using namespace navgl::style;

namespace {

// The string is built with the buffer's size, so it does not depend on a terminating zero.
std::string filterJson(const Filter& filter) {
    rapidjson::StringBuffer buffer;
    JSONWriter writer(buffer);
    writeFilterJson(writer, filter);
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace

TEST(Filter, EqualityByKindAndOperands) {
    // The number 5 as unsigned, signed and floating point makes three different operands, so the
    // filters below differ although the amount is the same.
    const Filter a = EqualsFilter{"k", Value(uint64_t(5))};
    EXPECT_EQ(a, Filter(EqualsFilter{"k", Value(uint64_t(5))}));
    EXPECT_NE(a, Filter(EqualsFilter{"k", Value(int64_t(5))}));     // other value kind
    EXPECT_NE(a, Filter(EqualsFilter{"k", Value(5.0)}));
    EXPECT_NE(a, Filter(NotEqualsFilter{"k", Value(uint64_t(5))})); // other filter kind
    EXPECT_NE(a, Filter(EqualsFilter{"K", Value(uint64_t(5))}));
    EXPECT_EQ(Filter(), Filter(NullFilter{}));
    // index() is the position of the kind in the filter's list of alternatives, 0 for the null
    // filter. Inserting a kind before the last one checked here would shift its 23.
    EXPECT_EQ(Filter().index(), 0u);
    EXPECT_EQ(Filter(NotHasIdentifierFilter{}).index(), 23u);

    const Filter all = AllFilter{{Filter(HasFilter{"a"}), Filter(TypeEqualsFilter{FeatureType::Point})}};
    EXPECT_EQ(all, Filter(AllFilter{{Filter(HasFilter{"a"}), Filter(TypeEqualsFilter{FeatureType::Point})}}));
    // Operand order is part of equality: the same two conditions swapped accept the same features
    // but make a different filter.
    EXPECT_NE(all, Filter(AllFilter{{Filter(TypeEqualsFilter{FeatureType::Point}), Filter(HasFilter{"a"})}}));
    EXPECT_NE(all, Filter(AnyFilter{{Filter(HasFilter{"a"}), Filter(TypeEqualsFilter{FeatureType::Point})}}));
    // An identifier keeps its kind as well, so the number 7 is not the text "7".
    EXPECT_NE(Filter(IdentifierEqualsFilter{FeatureIdentifier(uint64_t(7))}),
              Filter(IdentifierEqualsFilter{FeatureIdentifier(std::string("7"))}));
    EXPECT_EQ(Filter(InFilter{"k", {Value("a"), Value(true)}}), Filter(InFilter{"k", {Value("a"), Value(true)}}));
    EXPECT_NE(Filter(InFilter{"k", {Value("a"), Value(true)}}), Filter(InFilter{"k", {Value("a")}}));
}

TEST(Filter, JsonFormsOfEveryKind) {
    struct Case {
        Filter filter;
        const char* json;
    };
    // Type and identifier filters use the reserved keys $type and $id in place of a property name.
    // The has and !has forms are covered as operands in the "any" row. A null filter nested in
    // another is written as null, empty lists leave only the operator and key, and a feature type
    // without a name, FeatureType(9), is left out of the list.
    const Case cases[] = {
        {Filter(), "null"},
        {EqualsFilter{"k", Value(uint64_t(3))}, R"(["==","k",3])"},
        {NotEqualsFilter{"k", Value(int64_t(-3))}, R"(["!=","k",-3])"},
        {LessThanFilter{"k", Value(1.5)}, R"(["<","k",1.5])"},
        {LessThanEqualsFilter{"k", Value("b")}, R"(["<=","k","b"])"},
        {GreaterThanFilter{"k", Value(true)}, R"([">","k",true])"},
        {GreaterThanEqualsFilter{"k", Value()}, R"([">=","k",null])"},
        {InFilter{"k", {Value(uint64_t(1)), Value("a")}}, R"(["in","k",1,"a"])"},
        {NotInFilter{"k", {}}, R"(["!in","k"])"},
        {AnyFilter{{Filter(HasFilter{"a"}), Filter(NotHasFilter{"b"})}}, R"(["any",["has","a"],["!has","b"]])"},
        {AllFilter{{}}, R"(["all"])"},
        {NoneFilter{{Filter(AllFilter{{Filter()}})}}, R"(["none",["all",null]])"},
        {TypeEqualsFilter{FeatureType::Point}, R"(["==","$type","Point"])"},
        {TypeNotEqualsFilter{FeatureType::Unknown}, R"(["!=","$type","Unknown"])"},
        {TypeInFilter{{FeatureType::LineString, FeatureType::Polygon}}, R"(["in","$type","LineString","Polygon"])"},
        {TypeNotInFilter{{FeatureType(9)}}, R"(["!in","$type"])"},
        {IdentifierEqualsFilter{FeatureIdentifier(uint64_t(4))}, R"(["==","$id",4])"},
        {IdentifierNotEqualsFilter{FeatureIdentifier(std::string("x"))}, R"(["!=","$id","x"])"},
        {IdentifierInFilter{{FeatureIdentifier(int64_t(-1)), FeatureIdentifier(2.5)}}, R"(["in","$id",-1,2.5])"},
        {IdentifierNotInFilter{{}}, R"(["!in","$id"])"},
        {HasIdentifierFilter{}, R"(["has","$id"])"},
        {NotHasIdentifierFilter{}, R"(["!has","$id"])"},
        {EqualsFilter{"k", Value(ValueList{Value(int64_t(1)), Value("x")})}, R"(["==","k",[1,"x"]])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(filterJson(c.filter), c.json);
    }
}

TEST(LayoutKey, TextOfALineLayer) {
    LineLayer layer("l", "charts");
    layer.setSourceLayer("depth");
    layer.setMinZoom(2);
    layer.setMaxZoom(14.5f);
    layer.setFilter(Filter(EqualsFilter{"k", Value("v")}));
    layer.setLineCap(LineCapType::Round);
    // The elements are type code, source, source layer, minimum zoom, maximum zoom, visibility,
    // filter and layout. Visible has code 0, and the zoom set as 2 is written 2.0.
    EXPECT_EQ(layerLayoutKey(*layer.baseImpl),
              R"([1,"charts","depth",2.0,14.5,0,["==","k","v"],{"line-cap":"round"}])");
    CircleLayer circle("c", "pts");
    // Without zoom limits the range is written as -Infinity to Infinity, which standard JSON does
    // not have, so a strict JSON parser would reject this key. The circle layer has no layout and
    // its key ends with the filter, whereas the fill layer below ends with {}.
    EXPECT_EQ(layerLayoutKey(*circle.baseImpl), R"([2,"pts","",-Infinity,Infinity,0,null])");
    FillLayer fill("f", "s");
    EXPECT_EQ(layerLayoutKey(*fill.baseImpl), R"([0,"s","",-Infinity,Infinity,0,null,{}])");
}

TEST(LayoutKey, LayersThatMustAndMustNotShareAGroup) {
    using Edit = std::function<void(LineLayer&)>;
    struct Case {
        const char* what;
        Edit edit;
        bool shares;
    };
    // Data-driven paint keeps the group, although the same kind of edit is a layout difference for
    // circle and fill layers: the key answers another question than hasLayoutDifference. Setting a
    // layout value to its default splits the group, because a value that is set appears in the key
    // and one left unset does not.
    const Case cases[] = {
        {"paint only", [](LineLayer& l) { l.setLineColor(Color::white()); l.setLineWidth(4.0f); }, true},
        {"data-driven paint", [](LineLayer& l) { l.setLineWidth(SourceFunction<float>("w", IdentityStops<float>())); }, true},
        {"paint transition", [](LineLayer& l) { l.setLineWidthTransition(TransitionOptions(std::chrono::seconds(1))); }, true},
        {"source layer", [](LineLayer& l) { l.setSourceLayer("other"); }, false},
        {"filter", [](LineLayer& l) { l.setFilter(Filter(HasFilter{"x"})); }, false},
        {"min zoom", [](LineLayer& l) { l.setMinZoom(3); }, false},
        {"max zoom", [](LineLayer& l) { l.setMaxZoom(3); }, false},
        {"visibility", [](LineLayer& l) { l.setVisibility(VisibilityType::None); }, false},
        {"standard layout", [](LineLayer& l) { l.setLineJoin(LineJoinType::Round); }, false},
        {"chart layout", [](LineLayer& l) { l.setIconInstruction(std::string("{INST}")); }, false},
        {"layout set to its default", [](LineLayer& l) { l.setLineCap(LineCapType::Butt); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The ids "a" and "b" differ in every row, so the rows that share also show that the id is
        // not part of the key.
        LineLayer base("a", "src");
        LineLayer other("b", "src");
        base.setSourceLayer("depth");
        // Both layers get the same source layer before the edit, which leaves the edit as the only
        // difference that could split them.
        other.setSourceLayer("depth");
        c.edit(other);
        std::vector<const Layer*> layers = {&base, &other};
        // The grouping gets each layer's state through this callback, and returning a reference
        // avoids a copy.
        const auto groups = groupLayersByLayoutKey(layers, [](const Layer& l) -> const Layer::Impl& {
            return *l.baseImpl;
        });
        // An ASSERT, because groups[0] is read next and must exist.
        ASSERT_EQ(groups.size(), c.shares ? 1u : 2u);
        if (c.shares) {
            // The group holds the given pointers in their input order.
            EXPECT_EQ(groups[0], layers);
        }
    }

    // Different layer types and sources never share; the same filter written
    // differently does not either.
    LineLayer line("l", "src");
    FillLayer fill("f", "src");
    LineLayer elsewhere("e", "other");
    LineLayer anyAB("x", "src");
    LineLayer anyBA("y", "src");
    anyAB.setFilter(Filter(AnyFilter{{Filter(HasFilter{"a"}), Filter(HasFilter{"b"})}}));
    anyBA.setFilter(Filter(AnyFilter{{Filter(HasFilter{"b"}), Filter(HasFilter{"a"})}}));
    // line is listed twice on purpose: equal entries are kept, not merged. Six entries therefore
    // give five groups: line with itself, then fill, elsewhere, anyAB and anyBA alone.
    std::vector<const Layer*> layers = {&line, &fill, &elsewhere, &anyAB, &anyBA, &line};
    auto groups = groupLayersByLayoutKey(layers, [](const Layer& l) -> const Layer::Impl& { return *l.baseImpl; });
    EXPECT_EQ(groups.size(), 5u);
    // Looks the group up by its first member instead of assuming an order of groups; g[0] relies
    // on every group having at least one layer.
    const auto lineGroup = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g[0] == &line; });
    ASSERT_NE(lineGroup, groups.end());
    EXPECT_EQ(lineGroup->size(), 2u);

    std::vector<const Layer*> none;
    // No layers give no groups, not one empty group.
    EXPECT_TRUE(groupLayersByLayoutKey(none, [](const Layer& l) -> const Layer::Impl& { return *l.baseImpl; }).empty());
}
