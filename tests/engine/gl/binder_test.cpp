/*
 * Checks how style values become vertex data and uniforms, from the bottom up: colour packing and
 * function evaluation first, then single binders, then a whole set of binders on a fake GL
 * context. Features are evaluated into per-vertex floats, which are uploaded and then described by
 * attribute bindings. A set is built from one list of evaluated properties but may be queried with
 * another, so a property can change kind in between. Properties are matched by position, so the
 * infos and both lists must keep the same order.
 */
#include "engine/gl/paint_property_binder.hpp"
#include "tests/engine/gl/fake_context_fixture.hpp"

#include <gmock/gmock.h>

#include <map>

using namespace navgl;
using namespace navgl::style;

namespace {

// A missing key gives nullopt, which is how the tests reach the default and fallback paths.
class Feature : public PaintFeature {
public:
    Feature() = default;
    Feature(std::string key, Value value) { values.emplace(std::move(key), std::move(value)); }
    std::optional<Value> getValue(const std::string& key) const override {
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    std::map<std::string, Value> values;
};

TEST(Binders, ColourPacking) {
    struct Case {
        Color color;
        std::array<float, 2> packed;
    };
    // Each float carries two 8-bit channels as first * 256 + second: red gives 255 * 256 + 0 =
    // 65280 and 0 * 256 + 255 = 255. Half intensity is 127.5, cut to 127, so 127 * 256 + 127 =
    // 32639.
    const std::vector<Case> cases = {
        {{1, 0, 0, 1}, {65280, 255}},
        {{0.5f, 0.5f, 0.5f, 1}, {32639, 32767}},
        {{0, 0, 0, 0}, {0, 0}},
        {{1, 1, 1, 1}, {65535, 65535}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(packColor(c.color), c.packed) << c.color.stringify();
    }
}

TEST(Binders, SourceFunctionStops) {
    const SourceFunction<float> interval("v", IntervalStops<float>({{0.0f, 1.0f}, {10.0f, 2.0f}}));
    // A stop holds from its own input up to the next, so 9.9 still gives 1 and 10 already gives 2;
    // inputs below the first stop take the first output.
    const std::vector<std::pair<double, float>> inputs = {{-5, 1}, {0, 1}, {9.9, 1}, {10, 2}, {100, 2}};
    for (const auto& in : inputs) {
        EXPECT_EQ(evaluateSourceFunction(interval, Feature("v", in.first), -1.0f), in.second) << in.first;
    }

    const SourceFunction<float> exponential("v", ExponentialStops<float>({{0.0f, 0.0f}, {10.0f, 100.0f}}, 1.0f));
    // Base 1 makes the curve linear: 2.5 of 10 is a quarter of the way to 100.
    EXPECT_FLOAT_EQ(evaluateSourceFunction(exponential, Feature("v", 2.5), -1.0f), 25.0f);
    EXPECT_FLOAT_EQ(evaluateSourceFunction(exponential, Feature("v", int64_t(10)), -1.0f), 100.0f);
    EXPECT_FLOAT_EQ(evaluateSourceFunction(exponential, Feature("v", uint64_t(20)), -1.0f), 100.0f);
    EXPECT_EQ(evaluateSourceFunction(exponential, Feature("v", std::string("5")), -1.0f), -1.0f)
        << "a string takes the fallback";
    EXPECT_EQ(evaluateSourceFunction(exponential, Feature(), -1.0f), -1.0f);

    SourceFunction<float> withDefault = exponential;
    withDefault.defaultValue = 7.0f;
    EXPECT_EQ(evaluateSourceFunction(withDefault, Feature(), -1.0f), 7.0f) << "the function's default first";

    const SourceFunction<Color> identity("c", IdentityStops<Color>());
    EXPECT_EQ(evaluateSourceFunction(identity, Feature("c", std::string("red")), Color::black()), Color::red());
    EXPECT_EQ(evaluateSourceFunction(identity, Feature("c", 3.0), Color::black()), Color::black());

    const SourceFunction<Color> categorical(
        "k", CategoricalStops<Color>({{CategoricalValue(std::string("a")), Color::blue()}}));
    EXPECT_EQ(evaluateSourceFunction(categorical, Feature("k", std::string("a")), Color::black()), Color::blue());
    EXPECT_EQ(evaluateSourceFunction(categorical, Feature("k", std::string("b")), Color::black()), Color::black());
}

// Each zoom stop has one inner stop whose output equals the zoom, so a feature with v = 0
// evaluates to the zoom itself.
CompositeFunction<float> compositeOverZooms() {
    return CompositeFunction<float>(
        "v", CompositeExponentialStops<float>({{0.0f, {{0.0f, 0.0f}}}, {10.0f, {{0.0f, 10.0f}}}, {20.0f, {{0.0f, 20.0f}}}}));
}

TEST(Binders, CoveringRanges) {
    const auto f = compositeOverZooms();
    // A zoom exactly on a stop starts the range above it, so 10 gives {10, 20}. Outside the stops
    // both ends collapse onto the nearest one: 25 gives {20, 20}.
    const std::vector<std::pair<float, Range<float>>> cases = {
        {5.0f, {0, 10}}, {10.0f, {10, 20}}, {25.0f, {20, 20}}, {-1.0f, {0, 0}}};
    for (const auto& c : cases) {
        EXPECT_EQ(coveringRange(f, c.first).zoomRange, c.second) << c.first;
    }
    EXPECT_FLOAT_EQ(evaluateCompositeFunction(f, coveringRange(f, 5.0f), Feature("v", 0.0), -1.0f), 5.0f);
}

TEST(Binders, CompositeInterpolationFactor) {
    CompositeFunctionPaintPropertyBinder<float> binder(compositeOverZooms(), 5.0f, 0.0f);
    // The factor is the distance from the zoom the binder was built for: 5.25 - 5 = 0.25.
    EXPECT_FLOAT_EQ(binder.interpolationFactor(5.25f), 0.25f);
    EXPECT_FLOAT_EQ(binder.interpolationFactor(7.0f), 2.0f) << "not clamped";
    auto integer = compositeOverZooms();
    integer.useIntegerZoom = true;
    CompositeFunctionPaintPropertyBinder<float> stepped(integer, 5.0f, 0.0f);
    // With integer zoom, 5.75 is floored to 5 before the subtraction, leaving 0.
    EXPECT_FLOAT_EQ(stepped.interpolationFactor(5.75f), 0.0f);

    binder.appendFeatureValues(Feature("v", 0.0), 2);
    // Every vertex stores a pair, the value at the binder's zoom 5 and the value at zoom 6, for
    // the factor to blend between.
    EXPECT_EQ(binder.vertexData().values, (std::vector<float>{5, 6, 5, 6}));
    EXPECT_EQ(binder.largestValue, 6.0f) << "both ends count";
}

TEST(Binders, SourceBinderKeepsValuesAlignedWithVertices) {
    const SourceFunction<float> f("v", IdentityStops<float>());
    SourceFunctionPaintPropertyBinder<float> binder(f, 1.0f);
    binder.appendFeatureValues(Feature("v", 3.0), 8);
    // The second argument is the total vertex count to reach, not the number to add: this appends
    // 4 vertices, and the next call, asking for 8 when 12 exist, appends none.
    binder.appendFeatureValues(Feature("v", 7.0), 12);
    binder.appendFeatureValues(Feature("v", 5.0), 8);
    EXPECT_EQ(binder.vertexData().vertexCount(), 12u);
    EXPECT_EQ(binder.vertexData().values[8], 7.0f);
    EXPECT_EQ(binder.largestValue, 7.0f);

    SourceFunctionPaintPropertyBinder<Color> colors(SourceFunction<Color>("c", IdentityStops<Color>()), Color::black());
    colors.appendFeatureValues(Feature(), 1);
    EXPECT_EQ(colors.vertexData().values, (std::vector<float>{0, 255})) << "the property's default, packed";
}

using BinderUpload = qovtest::FakeContextTest;

TEST_F(BinderUpload, BindingsAndUniformsFollowTheCurrentValue) {
    const PaintPropertyInfos infos = {{"opacity", 1.0f}, {"color", Color::black()}};
    const EvaluatedPaintProperties made = {SourceFunction<float>("o", IdentityStops<float>()), Color::red()};
    PaintPropertyBinders binders(infos, made, 10.0f);
    binders.appendFeatureValues(Feature("o", 0.5), 4);
    binders.upload(*context);
    // Only the opacity has per-vertex data: 4 vertices of one 4-byte float make 16 bytes, and the
    // constant colour uploads nothing.
    EXPECT_THAT(qovtest::fakeGl().callsNamed("glBufferData"), ::testing::ElementsAre("glBufferData(0x8892, 16, ptr, 0x88E4)"));

    auto bindings = binders.attributeBindings(made);
    ASSERT_TRUE(bindings[0]);
    EXPECT_EQ(bindings[0]->attributeSize, 1);
    EXPECT_EQ(bindings[0]->vertexSize, 4u);
    EXPECT_FALSE(bindings[1]);
    auto uniforms = binders.uniformValues(10.0f, made);
    // Two uniforms per property: the interpolation factors come first, then the values in the same
    // order, so index 2 is the opacity and 3 the colour.
    ASSERT_EQ(uniforms.size(), 4u);
    EXPECT_EQ(uniforms[0], gl::UniformValue(0.0f));
    EXPECT_EQ(uniforms[2], gl::UniformValue(0.0f)) << "a function's uniform is zero";
    EXPECT_EQ(uniforms[3], gl::UniformValue(Color::red()));

    // The opacity became constant since the bucket was made: drawn from its uniform.
    const EvaluatedPaintProperties now = {0.25f, Color::blue()};
    EXPECT_FALSE(binders.attributeBindings(now)[0]);
    EXPECT_EQ(binders.uniformValues(10.0f, now)[2], gl::UniformValue(0.25f));
    EXPECT_EQ(binders.uniformValues(10.0f, now)[3], gl::UniformValue(Color::blue()));
}

// The set answers without asking its binders for the common cases; every
// pairing of the kind a bucket was made with and the kind drawn now must
// give what the binders themselves give.
TEST_F(BinderUpload, SetAnswersAsItsBindersForEveryKindPairing) {
    const PaintPropertyInfos infos = {{"width", 1.0f}, {"color", Color::black()}};
    const CompositeFunction<Color> colourOverZooms(
        "c", CompositeExponentialStops<Color>({{0.0f, {{0.0f, Color::red()}}}, {10.0f, {{0.0f, Color::blue()}}}}));
    const std::vector<std::pair<const char*, EvaluatedPaintProperties>> kinds = {
        {"constant", {2.0f, Color::red()}},
        {"source", {SourceFunction<float>("v", IdentityStops<float>()), SourceFunction<Color>("c", IdentityStops<Color>())}},
        {"composite", {compositeOverZooms(), colourOverZooms}},
    };
    for (const auto& made : kinds) {
        PaintPropertyBinders binders(infos, made.second, 5.0f);
        binders.appendFeatureValues(Feature("v", 4.0), 3);
        binders.upload(*context);
        for (const auto& now : kinds) {
            std::vector<gl::UniformValue> expectedUniforms;
            std::vector<std::optional<gl::AttributeBinding>> expectedBindings;
            for (std::size_t i = 0; i < binders.size(); ++i) {
                // Built at zoom 5 and asked at 5.5, a composite binder answers 0.5, so a set that
                // assumed zero would be caught. The factors are gathered before the values to
                // match the order uniformValues returns.
                std::visit([&](const auto& b) { expectedUniforms.emplace_back(b->interpolationFactor(5.5f)); },
                           binders.binder(i));
            }
            for (std::size_t i = 0; i < binders.size(); ++i) {
                std::visit(
                    [&](const auto& b) {
                        using T = std::decay_t<decltype(b->uniformValue({}))>;
                        // T is the type the binder's own uniformValue returns, float or Color, so
                        // get picks the alternative that belongs to this slot.
                        const auto& current = std::get<EvaluatedPaintValue<T>>(now.second[i]);
                        expectedUniforms.emplace_back(b->uniformValue(current));
                        expectedBindings.push_back(b->attributeBinding(current));
                    },
                    binders.binder(i));
            }
            const std::string pairing = std::string("made ") + made.first + ", now " + now.first;
            EXPECT_EQ(binders.uniformValues(5.5f, now.second), expectedUniforms) << pairing;
            EXPECT_EQ(binders.attributeBindings(now.second), expectedBindings) << pairing;
        }
    }
    // A composite binder interpolates even while its property is constant.
    PaintPropertyBinders composite(infos, kinds[2].second, 5.0f);
    EXPECT_EQ(composite.uniformValues(5.25f, kinds[0].second)[0], gl::UniformValue(0.25f));

    // A number where the program wants a colour is refused as before.
    PaintPropertyBinders constant(infos, kinds[0].second, 5.0f);
    const EvaluatedPaintProperties swapped = {Color::red(), 2.0f};
    // The width slot now holds a Color and the color slot a float, so both queries throw instead
    // of returning a value of the wrong type.
    EXPECT_THROW(constant.uniformValues(5.0f, swapped), std::bad_variant_access);
    EXPECT_THROW(constant.attributeBindings(swapped), std::bad_variant_access);
}

} // namespace
