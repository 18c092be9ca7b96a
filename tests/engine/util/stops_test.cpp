/*
 * Checks how a zoom range becomes an interpolation factor and how feature values become
 * categorical keys or typed properties. Tables carry the numeric and key cases, while the identity
 * conversions are spelled out by target type. A value that does not fit its target is expected to
 * give an empty optional, not a default. Transform and Colour are local types that exercise the
 * enum and parse conversions.
 */
#include "engine/util/categorical_stops.hpp"
#include "engine/util/enum.hpp"
#include "engine/util/identity_stops.hpp"
#include "engine/util/interpolate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace navgl;
using namespace navgl::style;

namespace stops_test {

enum class Transform : uint8_t { None, Uppercase, Lowercase };

// Stand-in for the colour type: anything with a static parse of text.
struct Colour {
    float r, g, b, a;
    // Accepts one word, so the tests have both a text that converts and a text that is refused.
    static std::optional<Colour> parse(const std::string& text) {
        if (text == "red") {
            return Colour{ 1, 0, 0, 1 };
        }
        return std::nullopt;
    }
};

} // namespace stops_test

using stops_test::Colour;
using stops_test::Transform;

namespace navgl {
// Opened inside navgl, where Transform is visible through the using-declaration above. These texts
// are what the identity conversion matches, letter case included.
NAVGL_DEFINE_ENUM(Transform, {
    { Transform::None, "none" },
    { Transform::Uppercase, "uppercase" },
    { Transform::Lowercase, "lowercase" },
})
} // namespace navgl

TEST(InterpolationFactor, Table) {
    struct Case {
        float base, min, max, zoom, factor;
    };
    // Base 1 is linear: zoom 7.5 in [5, 10] gives 2.5 / 5 = 0.5. Base 2 is exponential: zoom 1 in
    // [0, 2] gives (2^1 - 1) / (2^2 - 1) = 1/3. Zooms outside the range are not clamped, so 12
    // gives 7 / 5 = 1.4, and a range of zero width gives 0 instead of a division by zero.
    const Case cases[] = {
        { 1, 5, 10, 7.5f, 0.5f }, { 2, 5, 10, 5, 0 },   { 2, 5, 10, 10, 1 },
        { 2, 5, 5, 5, 0 },        { 2, 0, 2, 1, 1.0f / 3 }, { 1, 5, 10, 12, 1.4f },
        { 1, 5, 10, 2.5f, -0.5f }, { 1, 5, 5, 9, 0 },
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(util::interpolationFactor(c.base, { c.min, c.max }, c.zoom), c.factor, 1e-6)
            << c.base << " [" << c.min << ", " << c.max << "] " << c.zoom;
    }
}

TEST(CategoricalStops, KeysKeepTheirKind) {
    CategoricalStops<std::string> stops;
    // Integer 1, text "1" and true are three separate entries; none may overwrite or answer for
    // another.
    stops.stops[int64_t(1)] = "a";
    stops.stops[std::string("1")] = "b";
    stops.stops[true] = "c";
    struct Case {
        const char* name;
        Value value;
        std::optional<std::string> result;
    };
    // Doubles lose their fraction before the lookup: 1.9 finds the entry for 1, while -0.5 becomes
    // 0, which has no entry.
    const Case cases[] = {
        { "double truncated", Value(1.9), std::string("a") },
        { "negative double toward zero", Value(-0.5), std::nullopt },
        { "text", Value(std::string("1")), std::string("b") },
        { "bool", Value(true), std::string("c") },
        { "false", Value(false), std::nullopt },
        { "unsigned", Value(uint64_t(1)), std::string("a") },
        { "signed", Value(int64_t(1)), std::string("a") },
        { "null", Value(), std::nullopt },
        { "list", Value(ValueList{ Value(int64_t(1)) }), std::nullopt },
        { "map", Value(PropertyMap{}), std::nullopt },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stops.evaluate(c.value), c.result) << c.name;
    }
}

TEST(CategoricalStops, UnrepresentableDoublesHaveNoKey) {
    const double cases[] = {
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        9.3e18,
        -9.3e18,
        9223372036854775808.0, // 2^63: one past the largest integer
    };
    for (double d : cases) {
        EXPECT_EQ(categoricalValue(Value(d)), std::nullopt) << d;
    }
    // -2^63 is exactly a double and also the smallest integer, so the lower bound is included
    // while the upper bound, 2^63, is not.
    EXPECT_EQ(categoricalValue(Value(-9223372036854775808.0)),
              CategoricalValue(std::numeric_limits<int64_t>::min()));
    // Unsigned integers are not refused by size as doubles are: 2^64 - 1 becomes -1.
    EXPECT_EQ(categoricalValue(Value(std::numeric_limits<uint64_t>::max())),
              CategoricalValue(int64_t(-1)));
}

TEST(IdentityStops, ConvertsByPropertyType) {
    EXPECT_EQ(IdentityStops<float>().evaluate(Value(int64_t(3))), 3.0f);
    EXPECT_EQ(IdentityStops<float>().evaluate(Value(uint64_t(4))), 4.0f);
    EXPECT_EQ(IdentityStops<float>().evaluate(Value(2.5)), 2.5f);
    EXPECT_EQ(IdentityStops<float>().evaluate(Value(std::string("3"))), std::nullopt);
    EXPECT_EQ(IdentityStops<float>().evaluate(Value(true)), std::nullopt);

    EXPECT_EQ(IdentityStops<std::string>().evaluate(Value(std::string("x"))), "x");
    EXPECT_EQ(IdentityStops<std::string>().evaluate(Value(int64_t(3))), std::nullopt);

    using Pair = std::array<float, 2>;
    // The list must have exactly as many elements as the array. Number kinds may be mixed, but one
    // element that is no number refuses the whole list.
    EXPECT_EQ(IdentityStops<Pair>().evaluate(Value(ValueList{ Value(int64_t(1)), Value(2.0) })),
              (Pair{ { 1, 2 } }));
    EXPECT_EQ(IdentityStops<Pair>().evaluate(
                  Value(ValueList{ Value(int64_t(1)), Value(std::string("2")) })),
              std::nullopt);
    EXPECT_EQ(IdentityStops<Pair>().evaluate(Value(ValueList{ Value(int64_t(1)) })), std::nullopt);
    EXPECT_EQ(IdentityStops<Pair>().evaluate(
                  Value(ValueList{ Value(int64_t(1)), Value(int64_t(2)), Value(int64_t(3)) })),
              std::nullopt);

    EXPECT_EQ(IdentityStops<Transform>().evaluate(Value(std::string("uppercase"))),
              Transform::Uppercase);
    EXPECT_EQ(IdentityStops<Transform>().evaluate(Value(std::string("Uppercase"))), std::nullopt);
    // Uppercase has the underlying value 1, yet a number is not taken for an enum; only its text
    // is.
    EXPECT_EQ(IdentityStops<Transform>().evaluate(Value(int64_t(1))), std::nullopt);

    auto red = IdentityStops<Colour>().evaluate(Value(std::string("red")));
    // Stops the test here when the optional is empty, since the next lines dereference it.
    ASSERT_TRUE(red);
    EXPECT_EQ(red->r, 1);
    EXPECT_EQ(red->a, 1);
    EXPECT_FALSE(IdentityStops<Colour>().evaluate(Value(std::string("no colour"))));
    EXPECT_FALSE(IdentityStops<Colour>().evaluate(Value(1.0)));
}
