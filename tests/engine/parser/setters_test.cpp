/*
 * Puts the entries of the layer property tables through setPaintProperty and setLayoutProperty,
 * once as parsed JSON and once as a QVariant, and then pins rules that the tables do not express.
 * Macros expand the .def tables into checkProperty calls, which take good and faulty texts from
 * Sample and read the results back through the layer's getters. setter() hides the value kind, so
 * the same assertions serve both. The later tests use hand-picked names to fix which error is
 * reported first, which names are dropped silently and which layers refuse a name.
 */
#include "engine/conversion/json_adapter.hpp"
#include "engine/conversion/qt_adapter.hpp"
#include "engine/parser/property_setters.hpp"
#include "engine/style/enum.hpp"
#include "engine/style/layers/background_layer.hpp"
#include "engine/style/layers/circle_layer.hpp"
#include "engine/style/layers/custom_layer.hpp"
#include "engine/style/layers/fill_extrusion_layer.hpp"
#include "engine/style/layers/fill_layer.hpp"
#include "engine/style/layers/line_layer.hpp"
#include "engine/style/layers/raster_layer.hpp"
#include "engine/style/layers/symbol_layer.hpp"
#include "tests/engine/parser/test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <type_traits>

using namespace navgl;
using namespace navgl::style;
using namespace navgl::style::conversion;
using navgl::test::Json;

namespace {

// A value of each property value type, with its style-document text.
template <class T, class Enable = void>
struct Sample;
// The faulty text is the same number in quotes: a string must not be converted. 3.5 has an exact
// float form, so == works on it.
template <> struct Sample<float> {
    static float value() { return 3.5f; }
    static std::string json() { return "3.5"; }
    static std::string wrong() { return "\"3.5\""; }
};
template <> struct Sample<bool> {
    static bool value() { return true; }
    static std::string json() { return "true"; }
    static std::string wrong() { return "1"; }
};
// checkProperty expects a constant equal to this text, so the braces must be stored as they are
// and must not turn the value into a function.
template <> struct Sample<std::string> {
    static std::string value() { return "{OBJNAM}"; }
    static std::string json() { return "\"{OBJNAM}\""; }
    static std::string wrong() { return "5"; }
};
// The faulty text is a string like the good one, so the colour parsing has to refuse it, not a
// check of the JSON type.
template <> struct Sample<Color> {
    static Color value() { return *Color::parse("#ff8000"); }
    static std::string json() { return "\"#ff8000\""; }
    static std::string wrong() { return "\"not a colour\""; }
};
template <> struct Sample<Float2> {
    static Float2 value() { return {{1, -2}}; }
    static std::string json() { return "[1, -2]"; }
    static std::string wrong() { return "[1]"; }
};
template <> struct Sample<Float4> {
    static Float4 value() { return {{1, 2, 3, 4}}; }
    static std::string json() { return "[1, 2, 3, 4]"; }
    static std::string wrong() { return "[1, 2, 3]"; }
};
template <> struct Sample<FloatList> {
    static FloatList value() { return {2, 1.5f}; }
    static std::string json() { return "[2, 1.5]"; }
    static std::string wrong() { return "[\"2\"]"; }
};
template <> struct Sample<StringList> {
    static StringList value() { return {"Noto Sans Bold"}; }
    static std::string json() { return "[\"Noto Sans Bold\"]"; }
    static std::string wrong() { return "[1]"; }
};
// Serves the enumeration types together, so each of them needs an enumerator of value 1 that
// toString can name. The test is a round trip: the name of T(1) goes in and T(1) must come out.
template <class T>
struct Sample<T, std::enable_if_t<std::is_enum<T>::value>> {
    static T value() { return T(1); }
    static std::string json() { return std::string("\"") + Enum<T>::toString(T(1)) + "\""; }
    static std::string wrong() { return "\"no-such-value\""; }
};

template <class L> std::unique_ptr<L> makeLayer() { return std::make_unique<L>("layer", "source"); }
template <> std::unique_ptr<BackgroundLayer> makeLayer<BackgroundLayer>() {
    return std::make_unique<BackgroundLayer>("layer");
}

// A layer of another type than L.
std::unique_ptr<Layer> otherLayer(LayerType type) {
    // A fill layer would accept the fill properties, so that one type gets a symbol layer. The
    // returned layer has to refuse the keys under test.
    if (type == LayerType::Fill) return std::make_unique<SymbolLayer>("other", "source");
    return std::make_unique<FillLayer>("other", "source");
}

using Setter = std::function<std::optional<Error>(Layer&, const std::string&, const std::string&)>;

// Turns paint or layout and JSON or QVariant into one callable; kind 0 is JSON, anything else
// QVariant. The flags are captured by copy because the function outlives this call. Json throws on
// text it cannot parse, so even faulty samples must be well-formed JSON.
Setter setter(bool paint, int kind) {
    return [paint, kind](Layer& layer, const std::string& name, const std::string& json) {
        if (kind == 0) {
            // The setter gets a pointer into this document, so it has to be a local that lives
            // through the call.
            Json value(json);
            return paint ? setPaintProperty(layer, name, value.value()) : setLayoutProperty(layer, name, value.value());
        }
        QVariant value = navgl::test::qvariant(json);
        return paint ? setPaintProperty(layer, name, value) : setLayoutProperty(layer, name, value);
    };
}

// Shared by the checkProperty instantiations. It counts calls, not value kinds: a property adds 1
// although it is tested twice.
int checked = 0;

// Takes one property of layer type L through its states: refused, stored, refused again, cleared,
// then its transition. PV is what the getter returns and T the constant inside it. The steps work
// on one layer per value kind and build on each other, so their order matters. A failed ASSERT
// leaves only this function, and the test goes on with the next table entry.
template <class L, class PV, class T>
void checkProperty(const std::string& key, bool paint, PV (L::*getter)() const,
                   TransitionOptions (L::*transitionGetter)() const) {
    ++checked;
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(std::string(kind ? "Qt " : "JSON ") + (paint ? "paint " : "layout ") + key);
        Setter set = setter(paint, kind);
        auto layer = makeLayer<L>();

        // The faulty value comes first, on an untouched layer, so an undefined result proves that
        // nothing was stored.
        std::optional<Error> wrong = set(*layer, key, Sample<T>::wrong());
        ASSERT_TRUE(wrong);
        EXPECT_TRUE(((*layer).*getter)().isUndefined());

        // The text is valid for the property, which leaves the layer type as the only reason to
        // refuse it.
        auto other = otherLayer(L::layerType);
        std::optional<Error> otherType = set(*other, key, Sample<T>::json());
        ASSERT_TRUE(otherType);
        EXPECT_EQ(otherType->message, "layer doesn't support this property");

        std::optional<Error> stored = set(*layer, key, Sample<T>::json());
        ASSERT_FALSE(stored) << stored->message;
        PV value = ((*layer).*getter)();
        ASSERT_TRUE(value.isConstant());
        EXPECT_TRUE(value.asConstant() == Sample<T>::value());

        // A faulty value leaves the earlier one in place.
        ASSERT_TRUE(set(*layer, key, Sample<T>::wrong()));
        EXPECT_TRUE(((*layer).*getter)().isConstant());

        std::optional<Error> cleared = set(*layer, key, "null");
        ASSERT_FALSE(cleared) << cleared->message;
        EXPECT_TRUE(((*layer).*getter)().isUndefined());

        if (transitionGetter) {
            const std::string name = key + "-transition";
            ASSERT_FALSE(set(*layer, name, R"({"duration": 100, "delay": 10})"));
            TransitionOptions full = ((*layer).*transitionGetter)();
            EXPECT_EQ(full.duration, std::chrono::nanoseconds(std::chrono::milliseconds(100)));
            EXPECT_EQ(full.delay, std::chrono::nanoseconds(std::chrono::milliseconds(10)));
            // The second object replaces the whole transition: the 100 ms duration set just before
            // must be gone, not merged with the new delay.
            ASSERT_FALSE(set(*layer, name, R"({"delay": 20})"));
            TransitionOptions partial = ((*layer).*transitionGetter)();
            EXPECT_FALSE(partial.duration);
            EXPECT_EQ(partial.delay, std::chrono::nanoseconds(std::chrono::milliseconds(20)));
            // Unlike the property itself, a transition cannot be cleared with null.
            std::optional<Error> notObject = set(*layer, name, "null");
            ASSERT_TRUE(notObject);
            EXPECT_EQ(notObject->message, "transition must be an object");
            std::optional<Error> otherTransition = set(*other, name, "{}");
            ASSERT_TRUE(otherTransition);
            EXPECT_EQ(otherTransition->message, "layer doesn't support this property");
        }
    }
}

} // namespace

// Each block sets the alias L and then includes a table. The macros refer to L, so the same macro
// text checks another layer class in each block.
TEST(PropertySetters, EveryTableEntryOfEveryLayerTypeOnBothValueKinds) {
    checked = 0;
// An entry named FillOpacity yields getFillOpacity and getFillOpacityTransition. Kind<T> has to be
// the getter's exact return type, or the member pointer does not match and the test does not
// compile.
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) \
    checkProperty<L, Kind<T>, T>(Key, true, &L::get##Name, &L::get##Name##Transition);
// The null transition getter makes checkProperty skip the transition steps for layout properties.
#define NAVGL_LAYOUT_PROPERTY(Name, Key, Kind, T, Default) \
    checkProperty<L, Kind<T>, T>(Key, false, &L::get##Name, nullptr);
    {
        using L = FillLayer;
#include "engine/style/layers/fill_properties.def"
    }
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) \
    checkProperty<L, Kind<T>, T>(Key, true, &L::get##Name, &L::get##Name##Transition);
#define NAVGL_LAYOUT_PROPERTY(Name, Key, Kind, T, Default) \
    checkProperty<L, Kind<T>, T>(Key, false, &L::get##Name, nullptr);
    {
        using L = LineLayer;
#include "engine/style/layers/line_properties.def"
    }
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) \
    checkProperty<L, Kind<T>, T>(Key, true, &L::get##Name, &L::get##Name##Transition);
#define NAVGL_LAYOUT_PROPERTY(Name, Key, Kind, T, Default) \
    checkProperty<L, Kind<T>, T>(Key, false, &L::get##Name, nullptr);
    {
        using L = SymbolLayer;
#include "engine/style/layers/symbol_properties.def"
    }
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) \
    checkProperty<L, Kind<T>, T>(Key, true, &L::get##Name, &L::get##Name##Transition);
    {
        using L = CircleLayer;
#include "engine/style/layers/circle_properties.def"
    }
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) \
    checkProperty<L, Kind<T>, T>(Key, true, &L::get##Name, &L::get##Name##Transition);
    {
        using L = FillExtrusionLayer;
#include "engine/style/layers/fill_extrusion_properties.def"
    }
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) \
    checkProperty<L, Kind<T>, T>(Key, true, &L::get##Name, &L::get##Name##Transition);
    {
        using L = RasterLayer;
#include "engine/style/layers/raster_properties.def"
    }
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) \
    checkProperty<L, Kind<T>, T>(Key, true, &L::get##Name, &L::get##Name##Transition);
    {
        using L = BackgroundLayer;
#include "engine/style/layers/background_properties.def"
    }
    // One call for each table entry makes 117, so a new entry fails here until the numbers are
    // raised. A paint property can be set under two names, its key and the "-transition" form,
    // hence 2 * 60 = 120. Both value kinds must report the same counts.
    EXPECT_EQ(checked, 60 + 57);
    EXPECT_EQ(paintPropertyCount<const JSValue*>(), 120u);
    EXPECT_EQ(paintPropertyCount<QVariant>(), 120u);
    EXPECT_EQ(layoutPropertyCount<const JSValue*>(), 58u);
    EXPECT_EQ(layoutPropertyCount<QVariant>(), 58u);
}

// Names must match exactly: a capital, an underscore or a trailing space is enough to miss. The
// name is appended to the message without a separator, so the empty name gives the bare "property
// not found".
TEST(PropertySetters, NamesNotInTheTables) {
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        FillLayer fill("f", "s");
        for (bool paint : {true, false}) {
            Setter set = setter(paint, kind);
            for (const std::string name : {"Fill-color", "fill_color", "fill-color ", "", "line-colour"}) {
                std::optional<Error> error = set(fill, name, "1");
                ASSERT_TRUE(error);
                EXPECT_EQ(error->message, "property not found" + name);
            }
        }
        // Paint and layout names are looked up apart: the paint setter does not find the layout
        // name "visibility", and the layout setter does not find "line-color".
        std::optional<Error> visibility = setter(true, kind)(fill, "visibility", "\"none\"");
        ASSERT_TRUE(visibility);
        EXPECT_EQ(visibility->message, "property not foundvisibility");
        std::optional<Error> paintName = setter(false, kind)(fill, "line-color", "\"red\"");
        ASSERT_TRUE(paintName);
        EXPECT_EQ(paintName->message, "property not foundline-color");
    }
}

// The value is wrong for an opacity as well, yet the error is about the layer, so the layer type
// is checked before the value.
TEST(PropertySetters, CustomLayersSupportNoProperty) {
    CustomLayer custom("c", nullptr, nullptr, nullptr, static_cast<void*>(nullptr));
    for (int kind = 0; kind < 2; ++kind) {
        std::optional<Error> error = setter(true, kind)(custom, "fill-opacity", "\"malformed\"");
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message, "layer doesn't support this property");
    }
}

// Both value kinds use the same layers; the null step puts each back to Visible before the second
// round.
TEST(PropertySetters, VisibilityOnEveryLayerType) {
    std::vector<std::unique_ptr<Layer>> layers;
    layers.push_back(std::make_unique<CircleLayer>("c", "s"));
    layers.push_back(std::make_unique<RasterLayer>("r", "s"));
    layers.push_back(std::make_unique<BackgroundLayer>("b"));
    layers.push_back(std::make_unique<FillExtrusionLayer>("e", "s"));
    layers.push_back(std::make_unique<SymbolLayer>("y", "s"));
    for (int kind = 0; kind < 2; ++kind) {
        Setter set = setter(false, kind);
        for (auto& layer : layers) {
            SCOPED_TRACE(layer->getID());
            ASSERT_FALSE(set(*layer, "visibility", "\"none\""));
            EXPECT_EQ(layer->getVisibility(), VisibilityType::None);
            ASSERT_FALSE(set(*layer, "visibility", "null"));
            EXPECT_EQ(layer->getVisibility(), VisibilityType::Visible);
            EXPECT_EQ(set(*layer, "visibility", "\"hidden\"")->message, "value must be a valid enumeration value");
            EXPECT_EQ(set(*layer, "visibility", "1")->message, "value must be a string");
        }
        // layers[0] is the circle layer. The name is known but not for this type, so the message
        // is not "property not found".
        EXPECT_EQ(set(*layers[0], "symbol-placement", "\"line\"")->message, "layer doesn't support this property");
    }
}

// Covers names whose treatment depends on the layer type or on a prefix of the layer id. A dropped
// name gives no error, just like a stored one, so only the getter can tell them apart.
TEST(PropertySetters, LayoutRulesOfThisSystem) {
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        Setter set = setter(false, kind);

        // "placement-algorithm" is accepted on anything, whatever the value.
        CircleLayer circle("c", "s");
        EXPECT_FALSE(set(circle, "placement-algorithm", "{\"bad\": []}"));

        // "priority" is the line layer's "lpriority".
        LineLayer line("line", "s");
        ASSERT_FALSE(set(line, "priority", "\"{PRIO}\""));
        EXPECT_EQ(line.getLpriority().asConstant(), "{PRIO}");
        FillLayer fill("fill", "s");
        ASSERT_FALSE(set(fill, "priority", "\"{P}\""));
        EXPECT_EQ(fill.getLayoutPriority().asConstant(), "{P}");
        SymbolLayer symbol("sym", "s");
        EXPECT_EQ(set(symbol, "priority", "\"{P}\"")->message, "layer doesn't support this property");
        EXPECT_EQ(set(fill, "lpriority", "\"{P}\"")->message, "layer doesn't support this property");

        // Layout "fill-opacity" and "fill-color" are texts.
        EXPECT_EQ(set(fill, "fill-opacity", "0.5")->message, "value must be a string");
        ASSERT_FALSE(set(fill, "fill-color", "\"{COLR}\""));
        EXPECT_EQ(fill.getLayoutFillColor().asConstant(), "{COLR}");
        // The paint colour has the same key but a value of its own, which the layout setter must
        // leave alone.
        EXPECT_TRUE(fill.getFillColor().isUndefined());
        EXPECT_EQ(set(line, "fill-color", "\"x\"")->message, "layer doesn't support this property");

        // Chart drawing-instruction lines drop five symbol names.
        LineLayer carc("__carc__lights", "s");
        EXPECT_FALSE(set(carc, "icon-image", "\"x\""));
        // 5 is not a valid placement and still gives no error, because the name is dropped before
        // its value is looked at.
        EXPECT_FALSE(set(carc, "symbol-placement", "5"));
        EXPECT_FALSE(set(carc, "icon-allow-overlap", "true"));
        EXPECT_FALSE(set(carc, "icon-ignore-placement", "true"));
        EXPECT_FALSE(set(carc, "clear-collision-cache", "true"));
        EXPECT_EQ(set(carc, "icon-size", "2")->message, "layer doesn't support this property");
        ASSERT_FALSE(set(carc, "line-cap", "\"round\""));
        EXPECT_EQ(carc.getLineCap().asConstant(), LineCapType::Round);
        ASSERT_FALSE(set(carc, "icon-instruction", "\"{I}\""));
        // The marker counts only at the start of the id, and the symbol layer below shows that it
        // has no effect on that type.
        LineLayer notCarc("x__carc__", "s");
        EXPECT_EQ(set(notCarc, "icon-image", "\"x\"")->message, "layer doesn't support this property");
        SymbolLayer carcSymbol("__carc__sym", "s");
        ASSERT_FALSE(set(carcSymbol, "icon-image", "\"x\""));
        EXPECT_TRUE(carcSymbol.getIconImage().isConstant());

        // Interpolated colour-field lines drop every name.
        LineLayer ihmap("__ihmap__wind", "s");
        // Even "visibility" and unknown names return without error, so this rule has to apply
        // before the name lookup. The getters show that nothing was stored.
        EXPECT_FALSE(set(ihmap, "visibility", "\"none\""));
        EXPECT_EQ(ihmap.getVisibility(), VisibilityType::Visible);
        EXPECT_FALSE(set(ihmap, "no-such-name", "1"));
        EXPECT_FALSE(set(ihmap, "line-cap", "\"round\""));
        EXPECT_TRUE(ihmap.getLineCap().isUndefined());
    }
}

TEST(PropertySetters, PaintSpecialCases) {
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        Setter set = setter(true, kind);
        LineLayer line("l", "s");
        EXPECT_EQ(set(line, "fill-opacity", "\"malformed\"")->message, "layer doesn't support this property");
        FillExtrusionLayer extrusion("e", "s");
        EXPECT_EQ(set(extrusion, "disable-at-max-zoom", "14")->message, "layer doesn't support this property");
        ASSERT_FALSE(set(line, "line-width", "2"));
        EXPECT_EQ(set(line, "line-width", "\"wide\"")->message, "value must be a number");
        EXPECT_EQ(line.getLineWidth().asConstant(), 2.0f);

        FillLayer fill("f", "s");
        ASSERT_FALSE(set(fill, "disable-at-max-zoom", "14"));
        EXPECT_EQ(fill.getDisableAtMaxZoom().asConstant(), 14.0f);
        // Stops without a property name make a function of zoom alone, here 10 at zoom 5 and 14 at
        // zoom 10.
        ASSERT_FALSE(set(fill, "disable-at-max-zoom", R"({"stops": [[5, 10], [10, 14]]})"));
        EXPECT_TRUE(fill.getDisableAtMaxZoom().isCameraFunction());
        EXPECT_EQ(FillLayer::getDefaultDisableAtMaxZoom().asConstant(), 32000.0f);
        ASSERT_FALSE(set(fill, "fill-opacity-transition", "{}"));
        EXPECT_FALSE(fill.getFillOpacityTransition().isDefined());
        EXPECT_EQ(set(fill, "fill-opacity-transition", "5")->message, "transition must be an object");

        CircleLayer circle("c", "s");
        // "auto" is a valid name for the pitch alignment but not for the pitch scale or the
        // translate anchor.
        EXPECT_FALSE(set(circle, "circle-pitch-alignment", "\"auto\""));
        EXPECT_EQ(set(circle, "circle-pitch-scale", "\"auto\"")->message, "value must be a valid enumeration value");
        EXPECT_EQ(set(circle, "circle-translate-anchor", "\"auto\"")->message,
                  "value must be a valid enumeration value");
    }
}
