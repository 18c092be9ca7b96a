// Style constants and the JSON value adapter.

#include "engine/conversion/constant_resolver.hpp"
#include "engine/conversion/function.hpp"
#include "engine/conversion/json_adapter.hpp"
#include "engine/conversion/style_constants.hpp"
#include "engine/geojson/geojson.hpp"
#include "tests/engine/conversion/test_util.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

using namespace navgl;
using namespace navgl::style::conversion;

namespace {

using V = const JSValue*;

// Reads a value for comparison without tripping RapidJSON's type checks: a non-string gives the
// marker text, so a wrong kind shows up as an ordinary mismatch in the failure message.
std::string text(V value) {
    return value->IsString() ? std::string(value->GetString(), value->GetStringLength()) : "<not a string>";
}

// GoogleTest builds a new fixture for every test, so constants parsed in one test can't leak into
// the next.
class StyleConstantsTest : public ::testing::Test {
protected:
    test::JsonStore json;
    // 4.5 is what the builtin `@__getSafetyDepth__` resolves to in these tests. Being declared
    // after `json`, this member is destroyed before it.
    StyleConstants constants{4.5};
};

TEST_F(StyleConstantsTest, ResolvesDocumentAndBuiltinConstantsOneStep) {
    // The odd entries each probe one rule: "sea" has no "@", "@alias" holds the name of another
    // constant, "@" is a bare prefix, "@dup" occurs twice and "" is an empty name.
    const V doc = json.parse(R"({"@land": "#e0d0b0", "sea": "#0000ff", "@depth": 10,
        "@alias": "@land", "@": "at", "@dup": 1, "@dup": 2, "": 3})");
    // The result is an optional warning, so false means the object was accepted.
    ASSERT_FALSE(constants.parseConstants(*doc));

    const V names = json.parse(R"(["@land", "sea", "@depth", "@alias", "@", "@dup",
        "@__getSafetyDepth__", "@nothing", "@LAND", 7])");
    EXPECT_EQ(text(constants.resolveConstant(&(*names)[0])), "#e0d0b0");
    EXPECT_EQ(text(constants.resolveConstant(&(*names)[1])), "sea");  // not a constant
    EXPECT_EQ(constants.resolveConstant(&(*names)[2])->GetDouble(), 10);
    EXPECT_EQ(text(constants.resolveConstant(&(*names)[3])), "@land");  // one step only
    EXPECT_EQ(text(constants.resolveConstant(&(*names)[4])), "at");
    EXPECT_EQ(constants.resolveConstant(&(*names)[5])->GetInt(), 2);  // the later member wins
    const V safety = constants.resolveConstant(&(*names)[6]);
    ASSERT_TRUE(safety->IsDouble());
    EXPECT_EQ(safety->GetDouble(), 4.5);
    // Compares addresses, not contents: a name that isn't found comes back as the very pointer
    // passed in, neither null nor a copy.
    EXPECT_EQ(constants.resolveConstant(&(*names)[7]), &(*names)[7]);
    EXPECT_EQ(constants.resolveConstant(&(*names)[8]), &(*names)[8]);  // case matters
    EXPECT_EQ(constants.resolveConstant(&(*names)[9]), &(*names)[9]);
}

// The document's entry takes precedence but doesn't overwrite the builtin: 99 while the table is
// filled, 4.5 again once it is cleared.
TEST_F(StyleConstantsTest, DocumentConstantHidesBuiltin) {
    ASSERT_FALSE(constants.parseConstants(*json.parse(R"({"@__getSafetyDepth__": 99})")));
    const V name = json.parse(R"(["@__getSafetyDepth__"])");
    EXPECT_EQ(constants.resolveConstant(&(*name)[0])->GetInt(), 99);
    constants.clearConstants();
    EXPECT_EQ(constants.resolveConstant(&(*name)[0])->GetDouble(), 4.5);
}

TEST_F(StyleConstantsTest, NonObjectConstantsWarnAndLeaveTableEmpty) {
    // Filling the table first gives the later checks meaning: the rejected "[]" must also drop
    // "@a", not merely fail to add anything.
    ASSERT_FALSE(constants.parseConstants(*json.parse(R"({"@a": "red"})")));
    const std::optional<std::string> warning = constants.parseConstants(*json.parse("[]"));
    ASSERT_TRUE(warning);
    EXPECT_EQ(*warning, "constants must be an object");
    std::map<std::string, std::string> exported;
    constants.exportStringConstants(exported);
    EXPECT_TRUE(exported.empty());
    const V name = json.parse(R"(["@a"])");
    EXPECT_EQ(constants.resolveConstant(&(*name)[0]), &(*name)[0]);
}

TEST_F(StyleConstantsTest, ExportsStringConstantsOnly) {
    ASSERT_FALSE(constants.parseConstants(
        *json.parse(R"({"@land": "#e0d0b0", "sea": "#00f", "@depth": 10, "@list": ["a"]})")));
    // The export adds to the caller's map, so "@old" must survive. Of the four constants only
    // "@land" arrives: "sea" lacks the "@", and "@depth" and "@list" aren't strings.
    std::map<std::string, std::string> exported{{"@old", "x"}};
    constants.exportStringConstants(exported);
    EXPECT_EQ(exported, (std::map<std::string, std::string>{{"@land", "#e0d0b0"}, {"@old", "x"}}));
}

// The JSON adapter resolves array elements and member walks, nothing else.
TEST_F(StyleConstantsTest, AdapterResolvesOnlyElementsAndMemberWalks) {
    ASSERT_FALSE(constants.parseConstants(*json.parse(R"({"@n": 52.5, "@c": "red"})")));
    const V array = json.parse(R"(["@n", 1])");
    const V object = json.parse(R"({"b": "@c", "a": "@n"})");

    // Outside a conversion scope nothing is resolved.
    EXPECT_TRUE(arrayMember(array, 0)->IsString());

    // From here to the end of the test this thread's adapter calls use these constants; the same
    // arrayMember call that gave the string "@n" above now gives 52.5.
    ConstantResolverScope scope(constants.makeResolver());
    EXPECT_EQ(arrayMember(array, 0)->GetDouble(), 52.5);
    EXPECT_EQ(text(*objectMember(object, "a")), "@n");  // looked up by name: as written

    std::vector<std::string> visited;
    // Returning nullopt from the callback means "carry on", and an empty result from eachMember
    // means no callback reported an error.
    EXPECT_FALSE(eachMember<V>(object, [&](const std::string& name, const V& value) -> std::optional<Error> {
        visited.push_back(name + "=" + (value->IsString() ? text(value) : "number"));
        return std::nullopt;
    }));
    EXPECT_EQ(visited, (std::vector<std::string>{"b=red", "a=number"}));  // document order
}

TEST(JsonAdapter, EachMemberStopsAtFirstErrorAndSkipsNonObjects) {
    test::JsonStore json;
    const V object = json.parse(R"({"x": 1, "y": 2, "z": 3})");
    int calls = 0;
    const std::optional<Error> error = eachMember<V>(object, [&](const std::string& name, const V&) {
        ++calls;
        // "x" passes, "y" returns the error, and "z" must not be visited, which is why two calls
        // are expected.
        return name == "y" ? std::optional<Error>(Error{"bad y"}) : std::nullopt;
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "bad y");
    EXPECT_EQ(calls, 2);

    for (const char* notObject : {"[1, 2]", "\"text\"", "3", "null"}) {
        calls = 0;
        EXPECT_FALSE(eachMember<V>(json.parse(notObject), [&](const std::string&, const V&) {
            ++calls;
            return std::nullopt;
        }));
        EXPECT_EQ(calls, 0) << notObject;
        EXPECT_FALSE(objectMember(json.parse(notObject), "x")) << notObject;
    }
    // The first of two members with one name is found.
    EXPECT_EQ((*objectMember(json.parse(R"({"k": 1, "k": 2})"), "k"))->GetInt(), 1);
}

// Checks the lookup of several names in one pass against objectMember, called once per name, so
// the two can't drift apart on duplicates, absent names or values that aren't objects.
TEST(JsonAdapter, ObjectMembersFindsWhatObjectMemberFinds) {
    test::JsonStore json;
    // The names share prefixes ("i", "id", "ids") and include an empty one, while the texts hold
    // near misses such as "is" and "sourcE"; a match on length or first letters alone would fail.
    const std::array<const char*, 5> names = {"id", "ids", "i", "", "source"};
    const char* texts[] = {
        R"({"ids": 1, "id": 2, "source": 3, "id": 4, "": 5, "x": 6})",
        R"({"is": 1, "d": 2, "sourcE": 3})",
        R"({})",
        "[1, 2]",
        "\"id\"",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const V value = json.parse(text);
        const auto members = objectMembers(value, names);
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Both sides hold pointers to the member found, so with "id" given twice they must
            // agree on the same occurrence, not just on equal values.
            EXPECT_EQ(members[i], objectMember(value, names[i])) << names[i];
        }
    }
    // The first of two members with one name.
    EXPECT_EQ((*objectMembers(json.parse(texts[0]), names)[0])->GetInt(), 2);
}

TEST(JsonAdapter, ToValueKeepsIntegerKindsAndReadsNullAsFalse) {
    test::JsonStore json;
    const V doc = json.parse(R"([null, false, true, "s", 3, -3, 3.0, 18446744073709551615, -1.5e300, [], {}])");
    const auto at = [&](rapidjson::SizeType i) { return toValue<V>(&(*doc)[i]); };
    EXPECT_EQ(at(0), Value(false));
    EXPECT_EQ(at(1), Value(false));
    EXPECT_EQ(at(2), Value(true));
    EXPECT_EQ(at(3), Value(std::string("s")));
    // The kind follows how the number is written: 3 becomes unsigned, -3 signed and 3.0 a double.
    EXPECT_EQ(at(4), Value(uint64_t(3)));
    EXPECT_EQ(at(5), Value(int64_t(-3)));
    EXPECT_EQ(at(6), Value(3.0));
    // The largest uint64_t, 2^64 - 1: it doesn't fit int64_t, and a double would round it.
    EXPECT_EQ(at(7), Value(uint64_t(18446744073709551615ull)));
    EXPECT_EQ(at(8), Value(-1.5e300));
    // Arrays and objects have no scalar form, so the result is empty.
    EXPECT_FALSE(at(9));
    EXPECT_FALSE(at(10));
}

TEST(ConstantResolverScope, RestoresPreviousResolverOnEveryWayOut) {
    test::JsonStore json;
    StyleConstants outer(1), inner(2);
    const V name = json.parse(R"(["@__getSafetyDepth__"])");
    {
        ConstantResolverScope outerScope(outer.makeResolver());
        try {
            ConstantResolverScope innerScope(inner.makeResolver());
            EXPECT_EQ(arrayMember(name, 0)->GetDouble(), 2);
            // Leaves the inner scope by stack unwinding rather than by reaching its end. The
            // lookups should then read 2 inside, 1 after the catch, and the unresolved string once
            // the outer scope has closed too.
            throw std::runtime_error("parse failed");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(arrayMember(name, 0)->GetDouble(), 1);
    }
    EXPECT_FALSE(currentConstantResolver());
    EXPECT_TRUE(arrayMember(name, 0)->IsString());
}

// Two conversions on two threads at once (the style loader and an offline
// download, say) each see only their own constants.
TEST(ConstantResolverScope, ThreadsResolveTheirOwnConstants) {
    constexpr int rounds = 2000;
    std::atomic<int> ready{0};
    std::atomic<int> mismatches{0};
    // Each thread builds its own store, constants and expected result, so the two share only the
    // atomic counters and whatever the adapter itself keeps.
    const auto worker = [&](double depth, const char* colour) {
        test::JsonStore json;
        StyleConstants constants(depth);
        const std::string doc = std::string(R"({"@c": ")") + colour + "\"}";
        ASSERT_FALSE(constants.parseConstants(*json.parse(doc)));
        const V names = json.parse(R"(["@c", "@__getSafetyDepth__"])");
        const V function = json.parse(R"({"stops": [[0, "@__getSafetyDepth__"], ["@__getSafetyDepth__", "@__getSafetyDepth__"]]})");
        // With depth 3 the stops resolve to {0: 3, 3: 3}, with depth 7 to {0: 7, 7: 7}; a constant
        // taken from the other thread changes the converted function.
        const style::PropertyValue<float> expected(style::CameraFunction<float>(style::ExponentialStops<float>(
            std::map<float, float>{{0.0f, float(depth)}, {float(depth), float(depth)}})));
        ConstantResolverScope scope(constants.makeResolver());
        ++ready;
        // Holds both threads until each has its scope in place. Without this, one could finish its
        // rounds before the other starts, and the test would pass without any overlap.
        while (ready.load() < 2) {
            std::this_thread::yield();
        }
        for (int i = 0; i < rounds; ++i) {
            const V c = arrayMember(names, 0);
            const V d = arrayMember(names, 1);
            // The kind checks come first because GetDouble on a non-number throws in the test
            // builds, and an exception leaving a thread's function ends the whole program.
            if (!c->IsString() || text(c) != colour || !d->IsNumber() || d->GetDouble() != depth) {
                ++mismatches;
            }
            Error error;
            const std::optional<style::PropertyValue<float>> converted =
                convert<style::PropertyValue<float>>(function, error);
            if (!converted || *converted != expected) {
                ++mismatches;
            }
        }
    };
    std::thread a(worker, 3.0, "red");
    std::thread b(worker, 7.0, "blue");
    a.join();
    b.join();
    EXPECT_EQ(mismatches.load(), 0);
    // The main thread opened no scope of its own, so the workers' resolvers must not be visible
    // here.
    EXPECT_FALSE(currentConstantResolver());
}

} // namespace

namespace {

TEST(JsonAdapter, ToGeoJSON) {
    test::JsonStore json;
    Error error;
    const std::optional<GeoJSON> point =
        toGeoJSON<V>(json.parse(R"({"type": "Point", "coordinates": [13.4, 52.5]})"), error);
    ASSERT_TRUE(point) << error.message;
    // A bare "Point" must come out as a plain geometry, not wrapped in a feature or a collection.
    EXPECT_TRUE(std::holds_alternative<geometry::geometry<double>>(point->base()));
    EXPECT_FALSE(toGeoJSON<V>(json.parse(R"({"type": "Nothing"})"), error));
    EXPECT_FALSE(error.message.empty());
}

} // namespace

namespace {

// The test builds turn RapidJSON precondition failures into exceptions.
TEST(JsonAdapter, RapidJsonMisuseThrowsInTests) {
    test::JsonStore json;
    const V number = json.parse("1");
    EXPECT_THROW(number->Size(), std::logic_error);
    // arrayMember doesn't check the kind itself, so callers need to ask arrayLength first; that
    // gives 0 for anything like this number, and a loop over it never reads an element.
    EXPECT_THROW(arrayMember(number, 0), std::logic_error);
    // The adapter itself checks kinds before reading.
    EXPECT_EQ(arrayLength(number), 0u);
    EXPECT_FALSE(objectMember(number, "x"));
}

} // namespace
