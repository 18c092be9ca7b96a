/*
 * Runs filters through evaluate and checks the boolean that comes back. One table varies the
 * value, operator and operand under a single key, building a filter and a fresh feature for each
 * row. A second table keeps one feature fixed and varies the filter, from simple tests to nested
 * combinations. The last test calls the identifier comparisons directly, then counts calls to a
 * property callback to see how much evaluation reads.
 */
#include "engine/tiledata/feature_filter.hpp"

#include "fake_feature.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace navgl;
using namespace navgl::style;

namespace {

// 2^64 - 1 shows up two wrong conversions: cast to int64_t it becomes -1, and as a double it
// rounds to the same value as maxU - 1.
const uint64_t maxU = std::numeric_limits<uint64_t>::max();
const double notANumber = std::nan("");

// With nullopt the property map stays empty, so an absent property remains distinct from one that
// is present and holds null.
tiletest::FakeFeature featureWith(std::optional<Value> v) {
    tiletest::FakeFeature f;
    if (v) f.properties["k"] = *v;
    return f;
}

} // namespace

// Each row becomes one filter on key "k" and one feature with at most that property. Ordering
// across kinds that do not compare is false in the rows here, so 9 < "10" fails even though both
// could be read as numbers.
TEST(FeatureFilter, ValueComparisonsFollowOneRuleSet) {
    // actual, operator, operand, expected: actual on the left.
    struct Case {
        // nullopt means the feature has no such property; a stored null is written as
        // Value(NullValue()).
        std::optional<Value> actual;
        const char* op;
        Value operand;
        bool expected;
    } cases[] = {
        // Null on either side compares false; "!=" is its negation.
        {Value(NullValue()), "==", Value(NullValue()), false},
        {Value(NullValue()), "!=", Value(false), true},
        {Value(false), "==", Value(false), true}, // the parser's form of ["==", k, null]
        {Value(true), "==", Value(false), false},
        {Value(false), "<", Value(true), true},
        {Value(true), "==", Value(uint64_t(1)), false},
        // Numbers: exact within a kind, as doubles across kinds.
        {Value(uint64_t(5)), "==", Value(5.0), true},
        {Value(uint64_t(5)), "==", Value(int64_t(5)), true},
        {Value(uint64_t(5)), "==", Value(std::string("5")), false},
        {Value(uint64_t(5)), "!=", Value(std::string("5")), true},
        {Value(uint64_t(5)), "==", Value(true), false},
        {Value(maxU), "==", Value(int64_t(-1)), false},
        {Value(maxU), ">", Value(int64_t(-1)), true},
        {Value(maxU), "==", Value(maxU - 1), false}, // exact, though equal as doubles
        {Value(int64_t(-3)), "<", Value(int64_t(-2)), true},
        {Value(uint64_t(3)), ">=", Value(2.5), true},
        {Value(notANumber), "==", Value(notANumber), false},
        {Value(notANumber), "<", Value(1.0), false},
        {Value(notANumber), ">=", Value(1.0), false},
        {Value(notANumber), "!=", Value(1.0), true},
        // Strings: unsigned bytes, the shorter first.
        {Value(std::string("a")), "<", Value(std::string("b")), true},
        {Value(std::string("")), "<", Value(std::string("b")), true},
        {Value(std::string("b")), "<", Value(std::string("b")), false},
        {Value(std::string("ba")), "<", Value(std::string("b")), false},
        {Value(std::string("b")), "<=", Value(std::string("b")), true},
        {Value(std::string("\xc3\x86")), ">", Value(std::string("z")), true},
        {Value(uint64_t(9)), "<", Value(std::string("10")), false},
        {Value(ValueList{Value(1)}), "==", Value(ValueList{Value(1)}), false},
        // Absent properties.
        {std::nullopt, "==", Value(uint64_t(1)), false},
        {std::nullopt, "!=", Value(uint64_t(1)), true},
        {std::nullopt, "<", Value(uint64_t(1)), false},
        {std::nullopt, "in", Value(uint64_t(1)), false},
        {std::nullopt, "!in", Value(uint64_t(1)), true},
        {Value(uint64_t(1)), "in", Value(1.0), true},
        {Value(uint64_t(1)), "!in", Value(1.0), false},
    };
    for (const auto& c : cases) {
        const std::string op = c.op;
        // The last branch takes whatever is left, so a mistyped operator in a row would run as
        // "!in". Both list filters hold the string "x" ahead of the operand, so a match has to be
        // found past an element of another kind: 1 in {"x", 1.0} is true because the second
        // element equals 1 as a double.
        Filter filter;
        if (op == "==") filter = EqualsFilter{"k", c.operand};
        else if (op == "!=") filter = NotEqualsFilter{"k", c.operand};
        else if (op == "<") filter = LessThanFilter{"k", c.operand};
        else if (op == "<=") filter = LessThanEqualsFilter{"k", c.operand};
        else if (op == ">") filter = GreaterThanFilter{"k", c.operand};
        else if (op == ">=") filter = GreaterThanEqualsFilter{"k", c.operand};
        else if (op == "in") filter = InFilter{"k", {Value(std::string("x")), c.operand}};
        else filter = NotInFilter{"k", {Value(std::string("x")), c.operand}};
        // The value is printed only when there is one, since an empty optional must not be
        // dereferenced.
        EXPECT_EQ(evaluate(filter, featureWith(c.actual)), c.expected)
            << (c.actual ? toDebugString(*c.actual) : "absent") << " " << op << " " << toDebugString(c.operand);
    }
}

// One line feature serves all rows, so its properties and identifier are chosen to separate rules
// that are easily confused, such as presence against equality and the geometry type against a
// property of a similar name.
TEST(FeatureFilter, KindsCombineAndLookAtTypeIdentifierAndKeys) {
    tiletest::FakeFeature line;
    line.type = FeatureType::LineString;
    // "k" is present but null, so HasFilter holds while equality with null does not. The stored
    // "$type" of 2 is what LessThanFilter reads (2 < 3), while the type filters look at the
    // feature's own type, LineString.
    line.properties = {{"k", Value(NullValue())}, {"$type", Value(uint64_t(2))}};
    // A string identifier, so the numeric 7 and 7.0 in the rows below must not match it.
    line.id = std::string("7");

    // Mind the letters: t evaluates to false and f to true. In the nested row AllFilter{{f}} is
    // true, which makes the AnyFilter around it true and the outer NoneFilter false. With no
    // sub-filters, AllFilter and NoneFilter are true and AnyFilter is false.
    const Filter t = EqualsFilter{"k", Value(NullValue())}; // false: null compares false
    const Filter f = HasFilter{"k"};                          // true: present with null
    struct Case {
        Filter filter;
        bool expected;
    } cases[] = {
        {NullFilter{}, true},
        {f, true},
        {NotHasFilter{"k"}, false},
        {HasFilter{"other"}, false},
        {NotHasFilter{"other"}, true},
        {t, false},
        {AllFilter{}, true},
        {AnyFilter{}, false},
        {NoneFilter{}, true},
        {AllFilter{{f, t}}, false},
        {AnyFilter{{t, f}}, true},
        {NoneFilter{{t, t}}, true},
        {NoneFilter{{t, AnyFilter{{t, AllFilter{{f}}}}}}, false},
        {TypeEqualsFilter{FeatureType::LineString}, true},
        {TypeNotEqualsFilter{FeatureType::LineString}, false},
        {TypeInFilter{{FeatureType::Point, FeatureType::Polygon}}, false},
        {TypeNotInFilter{{FeatureType::Point, FeatureType::Polygon}}, true},
        {TypeInFilter{{}}, false},
        {TypeNotInFilter{{}}, true},
        // "$type" with "<" is an ordinary key.
        {LessThanFilter{"$type", Value(uint64_t(3))}, true},
        {HasIdentifierFilter{}, true},
        {NotHasIdentifierFilter{}, false},
        {IdentifierEqualsFilter{std::string("7")}, true},
        {IdentifierEqualsFilter{uint64_t(7)}, false},
        {IdentifierNotEqualsFilter{uint64_t(7)}, true},
        {IdentifierInFilter{{uint64_t(7), std::string("7")}}, true},
        {IdentifierNotInFilter{{uint64_t(7), 7.0}}, true},
        {IdentifierNotInFilter{{std::string("7")}}, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The zero-based index in the message finds the failing row, so inserting a row shifts the
        // numbers after it.
        EXPECT_EQ(evaluate(cases[i].filter, line), cases[i].expected) << "case " << i;
    }
}

TEST(FeatureFilter, IdentifiersCompareWithinTheirKind) {
    // A missing identifier equals nothing, and the not-equals form is the exact negation, as with
    // absent properties.
    EXPECT_FALSE(filterValueEquals(std::nullopt, uint64_t(1)));
    EXPECT_TRUE(filterValueNotEquals(std::nullopt, uint64_t(1)));
    EXPECT_TRUE(filterValueEquals(FeatureIdentifier(uint64_t(5)), uint64_t(5)));
    // Stricter than for properties: there uint64_t 5 equals int64_t 5 and 5.0, here the stored
    // kinds must match as well.
    EXPECT_FALSE(filterValueEquals(FeatureIdentifier(uint64_t(5)), int64_t(5)));
    EXPECT_FALSE(filterValueEquals(FeatureIdentifier(uint64_t(5)), 5.0));
    EXPECT_FALSE(filterValueEquals(FeatureIdentifier(notANumber), notANumber));
    EXPECT_TRUE(filterValueNotEquals(FeatureIdentifier(notANumber), notANumber));
    // The explicit length 3 keeps the zero byte and the "b" after it; without it the string would
    // end at "a" and the comparison below could not tell the two apart.
    EXPECT_TRUE(filterValueEquals(FeatureIdentifier(std::string("a\0b", 3)), std::string("a\0b", 3)));
    EXPECT_FALSE(filterValueEquals(FeatureIdentifier(std::string("a\0b", 3)), std::string("a")));

    // Evaluation stops at the first decisive sub-filter and never reads the
    // identifier through the property lookup.
    int lookups = 0;
    // Answers 1 for every key, so both sub-filters of the AnyFilter below would match if asked. A
    // count of one therefore shows that the second was not read.
    const PropertyLookup lookup = [&](const std::string&) -> std::optional<Value> {
        ++lookups;
        return Value(uint64_t(1));
    };
    const Filter any = AnyFilter{{EqualsFilter{"a", Value(uint64_t(1))}, EqualsFilter{"b", Value(uint64_t(1))}}};
    EXPECT_TRUE(evaluate(any, FeatureType::Point, std::nullopt, lookup));
    EXPECT_EQ(lookups, 1);
    // The callback would supply a value for any key, so false here comes from the nullopt
    // identifier passed in, and the unchanged count confirms it.
    EXPECT_FALSE(evaluate(HasIdentifierFilter{}, FeatureType::Point, std::nullopt, lookup));
    EXPECT_EQ(lookups, 1);
}
