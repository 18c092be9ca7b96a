// Property values and data-driven property values, for JSON values and their
// Qt form.

#include "engine/conversion/coordinate.hpp"
#include "engine/conversion/function.hpp"
#include "engine/conversion/style_constants.hpp"
#include "tests/engine/conversion/case_table.hpp"

using namespace navgl;
using namespace navgl::style;
using namespace navgl::style::conversion;
using namespace navgl::test;

namespace {

template <class T>
using Stops = std::map<float, T>;
using CV = CategoricalValue;

// The JSON type picks the reading: null is undefined, an object is a camera function, and other
// values are constants. A "property" member changes nothing here, since this type can't depend on
// feature data.
TEST(PropertyValueConverter, Table) {
    using P = PropertyValue<float>;
    runTable<P>({
        {"null", ok(P(Undefined()))},
        {"3", ok(P(3.0f))},
        {"\"3\"", fail<P>("value must be a number")},
        {R"({"stops": [[0, 1], [10, 4]]})", ok(P(CameraFunction<float>(ExponentialStops<float>(Stops<float>{{0, 1}, {10, 4}}))))},
        {R"({"property": "depth", "stops": [[0, 1], [10, 2]]})",
         ok(P(CameraFunction<float>(ExponentialStops<float>(Stops<float>{{0, 1}, {10, 2}}))))},
        {R"({"stops": []})", fail<P>("function must have at least one stop")},
    });
    using A = PropertyValue<std::array<float, 2>>;
    // An array is read as a constant and not as a function, because functions must be objects.
    runTable<A>({
        {"null", ok(A(Undefined()))},
        {"[1, 2]", ok(A(std::array<float, 2>{1, 2}))},
    });
    using E = PropertyValue<TranslateAnchorType>;
    runTable<E>({
        {"\"viewport\"", ok(E(TranslateAnchorType::Viewport))},
        {"[\"map\"]", fail<E>("value must be a string")},
        {R"({"stops": [[0, "map"], [5, "viewport"]]})",
         ok(E(CameraFunction<TranslateAnchorType>(IntervalStops<TranslateAnchorType>(
             Stops<TranslateAnchorType>{{0, TranslateAnchorType::Map}, {5, TranslateAnchorType::Viewport}}))))},
    });
}

// An object without "property" is read as a camera function. With it, the composite and source
// readings are both possible, and the shape of the stops decides. A null "property" still counts
// as present and fails for not being a string.
TEST(DataDrivenPropertyValueConverter, FloatTable) {
    using D = DataDrivenPropertyValue<float>;
    using Grouped = std::map<float, std::map<float, float>>;
    // When both readings fail, the source message is the one reported. For the categorical case
    // with output "x", the composite reading fails on the output, but the source reading takes the
    // {"zoom", "value"} object as its category and rejects that, hence the message about domain
    // values. Identity ends up as a source function because composite functions refuse that kind.
    runTable<D>(
        {
            {"null", ok(D(Undefined()))},
            {"2", ok(D(2.0f))},
            {"\"2\"", fail<D>("value must be a number")},
            {"[1, 2]", fail<D>("value must be a number")},
            {R"({"stops": [[0, 1], [10, 4]]})",
             ok(D(CameraFunction<float>(ExponentialStops<float>(Stops<float>{{0, 1}, {10, 4}}))))},
            {R"({"property": "h", "stops": [[0, 1], [10, 4]]})",
             ok(D(SourceFunction<float>("h", ExponentialStops<float>(Stops<float>{{0, 1}, {10, 4}}))))},
            {R"({"property": "h", "stops": [[{"zoom": 0, "value": 0}, 1], [{"zoom": 10, "value": 0}, 4]]})",
             ok(D(CompositeFunction<float>("h", CompositeExponentialStops<float>(Grouped{{0, {{0, 1}}}, {10, {{0, 4}}}}))))},
            {R"({"property": "h", "type": "identity"})", ok(D(SourceFunction<float>("h", IdentityStops<float>())))},
            // The composite reading fails at the second stop, the source reading
            // at the first stop's object input; the source message is reported.
            {R"({"property": "h", "stops": [[{"zoom": 0, "value": 0}, 1], [5, 2]]})", fail<D>("value must be a number")},
            {R"({"property": "h", "stops": [[{"zoom": 0, "value": 0}, 1], [{"value": 0}, 2]]})",
             fail<D>("value must be a number")},
            {R"({"property": "h", "type": "categorical", "stops": [[{"zoom": 0, "value": 0}, "x"]]})",
             fail<D>("stop domain value must be a number, string, or boolean")},
            {R"({"property": "h", "stops": [[0, 1]], "default": "x"})",
             fail<D>("wrong type for \"default\": value must be a number")},
            {R"({"property": 7, "stops": [[0, 1]]})", fail<D>("function property must be a string")},
            {R"({"property": null, "stops": [[0, 1]]})", fail<D>("function property must be a string")},
        },
        [](const D& a, const D& b) { return a == b; }, false);
}

// Categorical stops need a property: without one the object is read as a camera function, which
// refuses that type, while with "property": "h" the same kind gives a source function.
TEST(DataDrivenPropertyValueConverter, OtherValueTypes) {
    using J = DataDrivenPropertyValue<LineJoinType>;
    runTable<J>(
        {
            {"\"round\"", ok(J(LineJoinType::Round))},
            {R"({"property": "h", "type": "exponential", "stops": [[0, "round"]]})", fail<J>("unsupported function type")},
            {R"({"type": "categorical", "stops": [[0, "round"]]})", fail<J>("unsupported function type")},
            {R"({"property": "h", "type": "categorical", "stops": [["a", "bevel"]]})",
             ok(J(SourceFunction<LineJoinType>(
                 "h", CategoricalStops<LineJoinType>(std::map<CV, LineJoinType>{{CV(std::string("a")), LineJoinType::Bevel}}))))},
        },
        [](const J& a, const J& b) { return a == b; }, false);
    using O = DataDrivenPropertyValue<std::array<float, 2>>;
    // The number of elements must match the array type exactly; a third number is an error and is
    // not dropped.
    runTable<O>({
        {"[1, 2]", ok(O(std::array<float, 2>{1, 2}))},
        {"[1, 2, 3]", fail<O>("value must be an array of 2 numbers")},
    });
    using C = DataDrivenPropertyValue<Color>;
    runTable<C>({{"\"#ff0000\"", ok(C(Color::red()))}, {"\"nope\"", fail<C>("value must be a valid color")}});
}

} // namespace

namespace {

// Style constants: resolved in JSON stop lists and array elements while a
// resolver is installed; never on the Qt side; never for members read by name.
class ConstantsInFunctions : public ::testing::Test {
protected:
    // SetUp runs after the members are built, so the resolver is installed before any constant is
    // parsed. The tests therefore rely on names being looked up at the time of use, not copied
    // when the resolver is made.
    void SetUp() override {
        ASSERT_FALSE(constants.parseConstants(*store.parse(
            R"({"@five": 5, "@white": "#ffffff", "@stop": [3, 0.5], "@lat": 52.5, "@zoomValue": {"zoom": 1, "value": 2}})")));
    }
    JsonStore store;
    // The 12 given here is what "@__getSafetyDepth__" resolves to in the table below, without
    // being among the parsed constants.
    StyleConstants constants{12.0};
    // Must stay below the constants: members are built in order of declaration and destroyed in
    // reverse, so the resolver is removed while the constants still exist.
    ConstantResolverScope scope{constants.makeResolver()};
};

// A row with two outcomes after the text expects the first for JSON and the second for Qt. A row
// with one expects the same on both sides.
TEST_F(ConstantsInFunctions, JsonResolvesStopsAndElementsQtDoesNot) {
    using P = PropertyValue<float>;
    // "@five" gives the stop [5, 1] and "@stop" gives a whole stop, [3, 0.5], which sorts first.
    // On the Qt side "@five" stays a string, so it fails as a key.
    runTable<P>({
        {R"({"stops": [["@five", 1], "@stop"]})",
         ok(P(CameraFunction<float>(ExponentialStops<float>(Stops<float>{{3, 0.5f}, {5, 1}})))),
         fail<P>("value must be a number")},
        {R"({"stops": [[0, "@__getSafetyDepth__"]]})",
         ok(P(CameraFunction<float>(ExponentialStops<float>(Stops<float>{{0, 12}})))), fail<P>("value must be a number")},
        // "base" is read by name: not resolved on either side.
        {R"({"stops": [[0, 1]], "base": "@five"})", fail<P>("function base must be a number")},
        // The value handed to the converter itself is used as it is.
        {"\"@five\"", fail<P>("value must be a number")},
    });
    // The array puts longitude first, while LatLng takes latitude first, so "@lat" fills the
    // second element and becomes the first argument.
    runTable<LatLng>({{R"([13.4, "@lat"])", ok(LatLng(52.5, 13.4)),
                       fail<LatLng>("coordinate array must contain numeric longitude and latitude values")}});
    using S = SourceFunction<Color>;
    // "@white" resolves as a stop's output but not as "default", which is read by name, so there
    // the text itself is parsed as a colour and fails on both sides.
    runTable<S>({
        {R"({"property": "k", "type": "categorical", "stops": [["a", "@white"]]})",
         ok(S("k", CategoricalStops<Color>(std::map<CV, Color>{{CV(std::string("a")), Color::white()}}))),
         fail<S>("value must be a valid color")},
        {R"({"property": "k", "type": "categorical", "stops": [["a", "#000"]], "default": "@white"})",
         fail<S>("wrong type for \"default\": value must be a valid color")},
    });
    using C = CompositeFunction<float>;
    // "@zoomValue" stands for {"zoom": 1, "value": 2}, so the output 1 lands at zoom 1 under value
    // 2. In an object written in place, "@five" stays a string and is not a valid zoom.
    runTable<C>({
        // The stop input object may be a constant; "zoom" and "value" inside it are read by name.
        {R"({"property": "k", "stops": [["@zoomValue", 1]]})",
         ok(C("k", CompositeExponentialStops<float>(std::map<float, std::map<float, float>>{{1, {{2, 1}}}}))),
         fail<C>("stop must be an object")},
        {R"({"property": "k", "stops": [[{"zoom": "@five", "value": 1}, 1]]})", fail<C>("value must be a number")},
    });
}

} // namespace
