/*
 * Exercises the Value variant, the feature identifier and the Feature struct as keys and
 * comparable data. One sample of each alternative is copied, moved, hashed and compared with the
 * others; further tests fix how literals choose an alternative and when two values count as equal.
 * Equal values have to hash alike, because the types are used in unordered sets.
 */
#include "engine/base/value.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace navgl;

namespace {

// The samples stand in the order of the variant's alternatives, because the round-trip test
// expects the sample at position i to have index i.
std::vector<Value> everyAlternative() {
    return {Value{},
            Value{true},
            Value{uint64_t(18446744073709551615ULL)},
            Value{int64_t(-42)},
            Value{2.5},
            Value{std::string("DEPARE")},
            Value{ValueList{Value{1}, Value{"x"}, Value{ValueList{}}}},
            Value{PropertyMap{{"a", Value{1.0}}, {"b", Value{PropertyMap{{"c", Value{false}}}}}}}};
}

} // namespace

TEST(Value, RoundTripThroughEveryAlternative) {
    auto values = everyAlternative();
    // Fails when an alternative is added to the variant without a sample above.
    ASSERT_EQ(values.size(), std::variant_size_v<ValueBase>);
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i].index(), i);
        Value copy = values[i];
        EXPECT_EQ(copy, values[i]);
        Value moved = std::move(copy);
        EXPECT_EQ(moved, values[i]);
        EXPECT_EQ(std::hash<Value>{}(moved), std::hash<Value>{}(values[i]));
        for (size_t j = 0; j < values.size(); ++j)
            if (i != j) {
                EXPECT_NE(values[i], values[j]) << i << " vs " << j;
            }
    }
}

TEST(Value, VariantAccess) {
    // A character pointer converts implicitly to bool, so this also shows that a literal becomes a
    // string.
    Value v = "text";
    ASSERT_NE(v.getIf<std::string>(), nullptr);
    EXPECT_EQ(*v.getIf<std::string>(), "text");
    EXPECT_EQ(v.getIf<double>(), nullptr);
    EXPECT_THROW(std::get<double>(v.base()), std::bad_variant_access);
    EXPECT_TRUE(Value{}.isNull());
    // int and unsigned literals pick the 64-bit alternatives, not bool.
    EXPECT_TRUE(std::holds_alternative<int64_t>(Value{3}));
    EXPECT_TRUE(std::holds_alternative<uint64_t>(Value{3u}));
}

TEST(Value, EqualityIsStrictOnKind) {
    EXPECT_NE(Value{uint64_t(1)}, Value{int64_t(1)});
    EXPECT_NE(Value{int64_t(1)}, Value{1.0});
    // The two zeros compare equal but differ in their sign bit, so hashing the raw bits would
    // break the rule that equal values share a hash.
    EXPECT_EQ(Value{0.0}, Value{-0.0});
    EXPECT_EQ(std::hash<Value>{}(Value{0.0}), std::hash<Value>{}(Value{-0.0}));
}

TEST(Value, MapHashIgnoresInsertionOrder) {
    PropertyMap a, b;
    for (int i = 0; i < 50; ++i) a.emplace("k" + std::to_string(i), Value{i});
    for (int i = 49; i >= 0; --i) b.emplace("k" + std::to_string(i), Value{i});
    EXPECT_EQ(Value{a}, Value{b});
    EXPECT_EQ(std::hash<Value>{}(Value{a}), std::hash<Value>{}(Value{b}));
    // a and b collapse into one entry; the list that holds a is a different value, which makes
    // two.
    std::unordered_set<Value> set{Value{a}, Value{b}, Value{ValueList{Value{a}}}};
    EXPECT_EQ(set.size(), 2u);
}

TEST(FeatureIdentifier, DefaultIsUnsignedZeroAndHashes) {
    FeatureIdentifier id;
    ASSERT_TRUE(std::holds_alternative<uint64_t>(id));
    EXPECT_EQ(std::get<uint64_t>(id), 0u);
    // Five entries, but only the unsigned 7 occurs twice. The signed, floating-point and text
    // forms of 7 stay separate.
    std::unordered_set<FeatureIdentifier> ids{FeatureIdentifier{uint64_t(7)}, FeatureIdentifier{int64_t(7)},
                                              FeatureIdentifier{7.0}, FeatureIdentifier{std::string("7")},
                                              FeatureIdentifier{uint64_t(7)}};
    EXPECT_EQ(ids.size(), 4u);
}

TEST(Feature, ComparesGeometryPropertiesAndId) {
    Feature a;
    a.geometry = geometry::point<double>{4.5, 52.1};
    a.properties["OBJNAM"] = "Buoy";
    Feature b = a;
    EXPECT_EQ(a, b);
    // A default FeatureIdentifier is itself an unsigned 0, so a feature without an id must not be
    // compared as if it held one.
    b.id = FeatureIdentifier{uint64_t(0)};
    EXPECT_NE(a, b);  // absent id differs from id 0
    // Keys come out sorted: b is listed first here, yet a is printed first.
    EXPECT_EQ(toDebugString(Value{PropertyMap{{"b", Value{1}}, {"a", Value{ValueList{Value{}, Value{0.5}}}}}}),
              "{\"a\":[null,0.5],\"b\":1}");
}
