/*
 * Turns filter expressions, written as JSON text, into filters with convert<Filter> and compares
 * the result with a table of expected filters and messages. The same text goes through two routes,
 * a parsed JSON value and a Qt variant, so that both adapters are held to the same rules.
 * convertJson and convertQt reduce either route to an Outcome, and the first test walks the table
 * with both. The later tests cover what the table leaves out: null operands, style constants and
 * the nesting limit. Constants reach the conversion through a resolver scope and not through an
 * argument.
 */
#include "engine/conversion/json_adapter.hpp"
#include "engine/conversion/qt_adapter.hpp"
#include "engine/conversion/style_constants.hpp"
#include "engine/parser/filter_conversion.hpp"
#include "tests/engine/parser/test_support.hpp"

#include <gtest/gtest.h>

using namespace navgl;
using namespace navgl::style;
using namespace navgl::style::conversion;
using navgl::test::Json;

namespace {

// Holds either a filter or a message: when filter is set, error is empty, and when filter is
// empty, error carries the converter's text.
struct Outcome {
    std::optional<Filter> filter;
    std::string error;
};

// The Json document lives until the return, so its value stays valid throughout the conversion.
// The tests look at the filter only after that document is gone.
Outcome convertJson(const std::string& text) {
    Json json(text);
    Error error;
    auto filter = convert<Filter>(json.value(), error);
    return {filter, filter ? std::string() : error.message};
}

// Same contract as convertJson, but the text is first turned into a QVariant, so the Qt adapter
// does the reading.
Outcome convertQt(const std::string& text) {
    Error error;
    auto filter = convert<Filter>(navgl::test::qvariant(text), error);
    return {filter, filter ? std::string() : error.message};
}

// Shared by the rows for an unknown operator and for one in the wrong case: "IN" is refused just
// as "=" is, since operators match exactly.
const char* const operatorMessage =
    "filter operator must be one of \"==\", \"!=\", \">\", \">=\", \"<\", \"<=\", \"in\", \"!in\", \"all\", "
    "\"any\", \"none\", \"has\", or \"!has\"";

// One row of the table. An empty expected filter marks a row that must fail.
struct Case {
    const char* json;
    std::optional<Filter> expected;
    // Compared only when expected is empty. Rows that succeed still give "" here, because
    // qtExpected comes after it in the brace list.
    const char* error;
    // Qt integers are signed: where that shows, the Qt result.
    std::optional<Filter> qtExpected = std::nullopt;
};

// "$type" and "$id" are special only for equality, membership and, with "$id", existence: ["<",
// "$type", "Point"] compares an ordinary key, and ["has", "$type"] does too. Surplus elements
// after a complete comparison or existence test are ignored, while a missing one is an error. A
// whole number that is not negative is uint64_t from JSON but int64_t from Qt, so ["==", "$id", 7]
// needs a second expected filter, whereas -3 is int64_t in both.
std::vector<Case> cases() {
    return {
        // the thirteen operators and their special keys
        {R"(["==", "a", "x"])", Filter(EqualsFilter{"a", Value(std::string("x"))}), ""},
        {R"(["==", "$type", "Point"])", Filter(TypeEqualsFilter{FeatureType::Point}), ""},
        {R"(["==", "$id", 7])", Filter(IdentifierEqualsFilter{FeatureIdentifier(uint64_t(7))}), "",
         Filter(IdentifierEqualsFilter{FeatureIdentifier(int64_t(7))})},
        {R"(["!=", "a", 1, "ignored"])", Filter(NotEqualsFilter{"a", Value(uint64_t(1))}), "",
         Filter(NotEqualsFilter{"a", Value(int64_t(1))})},
        {R"(["!=", "$type", "LineString"])", Filter(TypeNotEqualsFilter{FeatureType::LineString}), ""},
        {R"(["!=", "$id", "abc"])", Filter(IdentifierNotEqualsFilter{FeatureIdentifier(std::string("abc"))}), ""},
        {R"([">", "a", -3])", Filter(GreaterThanFilter{"a", Value(int64_t(-3))}), ""},
        {R"([">=", "a", 3.0])", Filter(GreaterThanEqualsFilter{"a", Value(3.0)}), ""},
        {R"(["<", "$type", "Point"])", Filter(LessThanFilter{"$type", Value(std::string("Point"))}), ""},
        {R"(["<=", "$id", true])", Filter(LessThanEqualsFilter{"$id", Value(true)}), ""},
        {R"(["in", "a", 1, "b"])", Filter(InFilter{"a", {Value(uint64_t(1)), Value(std::string("b"))}}), "",
         Filter(InFilter{"a", {Value(int64_t(1)), Value(std::string("b"))}})},
        {R"(["in", "a"])", Filter(InFilter{"a", {}}), ""},
        {R"(["in", "$type", "Point", "Polygon"])", Filter(TypeInFilter{{FeatureType::Point, FeatureType::Polygon}}), ""},
        {R"(["in", "$id", 1, -2, 2.5, "x"])",
         Filter(IdentifierInFilter{{FeatureIdentifier(uint64_t(1)), FeatureIdentifier(int64_t(-2)),
                                    FeatureIdentifier(2.5), FeatureIdentifier(std::string("x"))}}), "",
         Filter(IdentifierInFilter{{FeatureIdentifier(int64_t(1)), FeatureIdentifier(int64_t(-2)),
                                    FeatureIdentifier(2.5), FeatureIdentifier(std::string("x"))}})},
        {R"(["!in", "a", false])", Filter(NotInFilter{"a", {Value(false)}}), ""},
        {R"(["!in", "$type", "LineString"])", Filter(TypeNotInFilter{{FeatureType::LineString}}), ""},
        {R"(["!in", "$id", 4])", Filter(IdentifierNotInFilter{{FeatureIdentifier(uint64_t(4))}}), "",
         Filter(IdentifierNotInFilter{{FeatureIdentifier(int64_t(4))}})},
        {R"(["all"])", Filter(AllFilter{}), ""},
        {R"(["any", ["has", "a"]])", Filter(AnyFilter{{Filter(HasFilter{"a"})}}), ""},
        {R"(["none", ["!has", "a"], ["has", "$id"]])",
         Filter(NoneFilter{{Filter(NotHasFilter{"a"}), Filter(HasIdentifierFilter{})}}), ""},
        {R"(["has", "$type"])", Filter(HasFilter{"$type"}), ""},
        {R"(["!has", "$id", "ignored"])", Filter(NotHasIdentifierFilter{}), ""},
        // errors
        {R"({})", std::nullopt, "filter expression must be an array"},
        {R"("==")", std::nullopt, "filter expression must be an array"},
        {R"([])", std::nullopt, "filter expression must have at least 1 element"},
        {R"([1, "a", 1])", std::nullopt, "filter operator must be a string"},
        {R"(["=", "a", 1])", std::nullopt, operatorMessage},
        {R"(["IN", "a", 1])", std::nullopt, operatorMessage},
        {R"(["==", "a"])", std::nullopt, "filter expression must have 3 elements"},
        {R"(["<", 1, 1])", std::nullopt, "filter expression key must be a string"},
        {R"(["==", "$type", "point"])", std::nullopt, "value for $type filter must be Point, LineString, or Polygon"},
        {R"(["==", "$type", 1])", std::nullopt, "value for $type filter must be a string"},
        {R"(["==", "a", [1]])", std::nullopt, "filter expression value must be a boolean, number, or string"},
        {R"(["in", "a", {}])", std::nullopt, "filter expression value must be a boolean, number, or string"},
        {R"(["in"])", std::nullopt, "filter expression must at least 2 elements"},
        {R"(["in", 3])", std::nullopt, "filter expression key must be a string"},
        {R"(["in", "$type", "Point", "Square"])", std::nullopt,
         "value for $type filter must be Point, LineString, or Polygon"},
        {R"(["==", "$id", true])", std::nullopt, "filter expression value for $id must be a number or string"},
        {R"(["in", "$id", {}])", std::nullopt, "filter expression value must be a boolean, number, or string"},
        {R"(["has"])", std::nullopt, "filter expression must have 2 elements"},
        {R"(["!has", 1])", std::nullopt, "filter expression key must be a string"},
        {R"(["any", ["all"], ["=="]])", std::nullopt, "filter expression must have 3 elements"},
    };
}

} // namespace

// Kind 0 is the JSON route and kind 1 the Qt route. The trace names the route and the text, since
// a failure inside the loops would otherwise not tell which row it came from.
TEST(FilterConversion, BothValueKindsGiveTheSameFilterOrMessage) {
    for (const Case& c : cases()) {
        for (int kind = 0; kind < 2; ++kind) {
            SCOPED_TRACE(std::string(kind ? "Qt " : "JSON ") + c.json);
            Outcome outcome = kind ? convertQt(c.json) : convertJson(c.json);
            if (c.expected) {
                // Has to be an ASSERT, because the filter is dereferenced below. The first row
                // that fails to convert therefore ends the whole test.
                ASSERT_TRUE(outcome.filter) << outcome.error;
                // Only the Qt pass may use the second expectation, and rows without one share the
                // first. Error rows have no such choice: their message must be the same on both
                // routes.
                const Filter& expected = (kind && c.qtExpected) ? *c.qtExpected : *c.expected;
                EXPECT_TRUE(*outcome.filter == expected);
            } else {
                EXPECT_FALSE(outcome.filter);
                EXPECT_EQ(outcome.error, c.error);
            }
        }
    }
}

// Covers the JSON route alone. A null operand becomes the boolean false, so with "$id" it meets
// the same refusal as true does in the table.
TEST(FilterConversion, JsonNullOperandReadsAsFalse) {
    Outcome outcome = convertJson(R"(["==", "a", null])");
    ASSERT_TRUE(outcome.filter);
    EXPECT_TRUE(*outcome.filter == Filter(EqualsFilter{"a", Value(false)}));
    // ... which is no identifier.
    EXPECT_EQ(convertJson(R"(["==", "$id", null])").error,
              "filter expression value for $id must be a number or string");
}

TEST(FilterConversion, ConstantsStandForElementsButNotForTheWholeFilter) {
    Json constantsJson(R"({"@land": ["==", "$type", "Polygon"], "@depth": 5, "@self": ["all", "@self"],
                           "@op": "has"})");
    // The argument is the safety depth, which "@__getSafetyDepth__" yields as 7.5 in the filter
    // below.
    StyleConstants constants(7.5);
    // parseConstants returns something that tests true on failure, hence ASSERT_FALSE.
    ASSERT_FALSE(constants.parseConstants(*constantsJson.value()));
    // Must stay alive across the conversions below: convertJson takes only the text, so the
    // constants are found through this scope.
    ConstantResolverScope scope(constants.makeResolver());

    // Puts a constant in three places: "@land" for a whole sub-filter, "@__getSafetyDepth__" for
    // an operand and "@op" for an operator.
    Outcome sub = convertJson(R"(["all", "@land", ["<", "DRVAL1", "@__getSafetyDepth__"], ["@op", "x"]])");
    ASSERT_TRUE(sub.filter) << sub.error;
    EXPECT_TRUE(*sub.filter == Filter(AllFilter{{Filter(TypeEqualsFilter{FeatureType::Polygon}),
                                                  Filter(LessThanFilter{"DRVAL1", Value(7.5)}),
                                                  Filter(HasFilter{"x"})}}));
    // At the top level the name is not looked up, so it remains a string and fails the array
    // check, although "@land" holds a valid filter.
    EXPECT_EQ(convertJson(R"("@land")").error, "filter expression must be an array");
    // A constant that contains itself is cut at the nesting limit.
    EXPECT_EQ(convertJson(R"(["all", "@self"])").error, "filter expression is nested too deeply");
}

TEST(FilterConversion, NestingIsLimited) {
    // Wraps ["has","a"] in depth layers of "any": nested(2) gives ["any",["any",["has","a"]]].
    auto nested = [](std::size_t depth) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i) text += "[\"any\",";
        text += "[\"has\",\"a\"]";
        for (std::size_t i = 0; i < depth; ++i) text += "]";
        return text;
    };
    // The limit is inclusive: exactly maxFilterNesting wrappers around the inner filter still
    // convert, and one more is refused on both routes.
    EXPECT_TRUE(convertJson(nested(maxFilterNesting)).filter);
    EXPECT_EQ(convertJson(nested(maxFilterNesting + 1)).error, "filter expression is nested too deeply");
    EXPECT_EQ(convertQt(nested(maxFilterNesting + 1)).error, "filter expression is nested too deeply");
}
