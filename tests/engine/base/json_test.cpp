/*
 * Compares navgl::parseJSON and navgl::parseJSONInPlace with RapidJSON's own iterative parser on
 * valid, malformed and very deeply nested texts. Each text goes through both entry points, and the
 * error, or its absence, has to match a reference string built from RapidJSON's offset and English
 * message. Nesting too deep for document comparison gets a walk of its own, and the last test
 * shows that a failed read keeps the earlier content.
 */
#include "engine/base/json.hpp"

#include <rapidjson/error/en.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Puts inner inside depth pairs of brackets: nestedArrays(2, "x") gives [[x]].
std::string nestedArrays(unsigned depth, const std::string& inner = "1") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// What the iterative reader alone says of a text.
std::optional<std::string> iterativeError(const std::string& text) {
    // The iterative flag keeps the parser's state on a heap stack, so 100000 open brackets cannot
    // exhaust the call stack here.
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (!document.HasParseError()) return std::nullopt;
    return std::to_string(document.GetErrorOffset()) + " - " + rapidjson::GetParseError_En(document.GetParseError());
}

} // namespace

TEST(ParseJSON, ReadsDocumentsAtAnyDepthAndReportsLikeTheIterativeReader) {
    const std::string texts[] = {
        R"({"a": [1, 2.5, -3, "x", true, null, {"b": {}}], "c": 18446744073709551615})",
        "",
        "   ",
        "[1,]",
        R"({"a" 1})",
        "[1] 2",
        R"(["\u12"])",
        R"({"escaped \"name\"": "tab\there", "e": "\u00e9"})",
        std::string("[1]\0[2]", 7),
        std::string("[\"a\0b\"]", 7),
        nestedArrays(navgl::recursiveDepthLimit),
        nestedArrays(navgl::recursiveDepthLimit + 1),
        nestedArrays(100000),
        nestedArrays(100000, "x"),
        nestedArrays(20, "{\"a\": x}"),
    };
    for (const std::string& text : texts) {
        // The trace is cut to 60 characters because the deepest texts are over 200000 characters
        // long.
        SCOPED_TRACE(text.substr(0, 60));
        rapidjson::Document expected;
        expected.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
        // Document comparison recurses: deep documents are compared by the
        // walk in EmptyTextAndDeepDocuments instead.
        const bool comparable = text.size() < 1000;

        rapidjson::Document copied;
        const std::optional<std::string> error = navgl::parseJSON(copied, text);
        EXPECT_EQ(error, iterativeError(text));
        if (!error && comparable) {
            EXPECT_TRUE(copied == expected);
        }

        // Strings of a document read in place can lie in the buffer, so the buffer is declared
        // first and outlives the document.
        std::string buffer;
        rapidjson::Document inPlace;
        EXPECT_EQ(navgl::parseJSONInPlace(inPlace, text, buffer), error);
        if (!error && comparable) {
            EXPECT_TRUE(inPlace == expected);
        }
    }
}

TEST(ParseJSON, EmptyTextAndDeepDocuments) {
    rapidjson::Document document;
    EXPECT_EQ(navgl::parseJSON(document, ""), std::optional<std::string>("0 - The document is empty."));
    EXPECT_TRUE(document.IsNull());

    // Deeper than the recursive reader is allowed: read iteratively in full.
    ASSERT_EQ(navgl::parseJSON(document, nestedArrays(50000, "7")), std::nullopt);
    const rapidjson::Value* value = &document;
    // Each step peels off one single-element array, in a loop rather than by recursion so that
    // 50000 levels need no call stack.
    for (int i = 0; i < 50000; ++i) {
        ASSERT_TRUE(value->IsArray());
        ASSERT_EQ(value->Size(), 1u);
        value = &(*value)[0];
    }
    EXPECT_EQ(value->GetInt(), 7);
}

TEST(ParseJSON, FailedReadLeavesTheDocumentAsItWas) {
    rapidjson::Document document;
    ASSERT_EQ(navgl::parseJSON(document, R"({"kept": 1})"), std::nullopt);
    // The result is an optional error text, so true means the read failed: here the object ends
    // after a comma, below a comma precedes the innermost closing bracket.
    EXPECT_TRUE(navgl::parseJSON(document, R"({"kept": 2, )"));
    EXPECT_TRUE(navgl::parseJSON(document, nestedArrays(1000, "1,")));
    ASSERT_TRUE(document.IsObject());
    EXPECT_EQ(document["kept"].GetInt(), 1);
}
