/*
 * Checks two ways of making arbitrary bytes printable. escapeForDisplay turns control characters
 * and broken UTF-8 into \x escapes and leaves other text alone, while jsonStringLiteral writes a
 * quoted JSON string that navgl::parseJSON has to read back byte for byte. Both tests run tables
 * of input and exact expected output.
 */
#include "engine/base/json.hpp"
#include "engine/base/text_escape.hpp"

#include <gtest/gtest.h>

using namespace navgl::util;

TEST(TextEscape, ControlsAndBrokenUtf8AreEscapedPrintableTextStays) {
    // valid and shown are independent: control characters are valid UTF-8 and still get escaped.
    // U+009B, stored as c2 9b, is such a control character, so both of its bytes are escaped
    // although the sequence is well formed.
    struct Case {
        std::string text;
        bool valid;
        std::string shown;
    } cases[] = {
        { "plain $GPGGA,1,2*7F", true, "plain $GPGGA,1,2*7F" },
        { "", true, "" },
        { "caf\xc3\xa9 \xe2\x80\x93 \xf0\x9f\x8c\x8a", true, "caf\xc3\xa9 \xe2\x80\x93 \xf0\x9f\x8c\x8a" },
        { "bell\a esc\x1b[2J tab\t nl\n del\x7f", true, "bell\\x07 esc\\x1b[2J tab\\x09 nl\\x0a del\\x7f" },
        { std::string("nul\0x", 5), true, "nul\\x00x" },
        { "c1 \xc2\x9b" "31m", true, "c1 \\xc2\\x9b31m" },
        { "lone \x8e byte", false, "lone \\x8e byte" },
        { "cut \xe2\x80", false, "cut \\xe2\\x80" },
        { "overlong \xc0\xaf", false, "overlong \\xc0\\xaf" },
        { "surrogate \xed\xa0\x80", false, "surrogate \\xed\\xa0\\x80" },
        { "too high \xf4\x90\x80\x80", false, "too high \\xf4\\x90\\x80\\x80" },
        { "latin1 \xe9t\xe9", false, "latin1 \\xe9t\\xe9" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.valid, isValidUtf8(c.text)) << c.shown;
        EXPECT_EQ(c.shown, escapeForDisplay(c.text)) << c.shown;
        // Escapes are plain ASCII, so the result has to be valid UTF-8 even where the input was
        // not.
        EXPECT_TRUE(isValidUtf8(escapeForDisplay(c.text))) << c.shown;
    }
}

// What the tools print reads back, through the engine's JSON reader, as the
// very text they were given: quotes, backslashes, control characters and
// UTF-8 (which stays as it is, not as one escape per byte).
TEST(TextEscape, JsonStringLiteralReadsBackAsTheText) {
    struct Case {
        std::string text;
        std::string literal;
    } cases[] = {
        {"", "\"\""},
        {"WMM-2025", "\"WMM-2025\""},
        {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
        {"/tmp/a b/c.png", "\"/tmp/a b/c.png\""},
        {"two\nlines\ttab\r", "\"two\\nlines\\u0009tab\\u000d\""},
        {std::string("nul\0esc\x1b del\x7f", 13), "\"nul\\u0000esc\\u001b del\x7f\""},
        {"caf\xc3\xa9 \xe2\x80\x93 \xf0\x9f\x8c\x8a", "\"caf\xc3\xa9 \xe2\x80\x93 \xf0\x9f\x8c\x8a\""},
    };
    for (const auto& c : cases) {
        const std::string literal = jsonStringLiteral(c.text);
        EXPECT_EQ(literal, c.literal) << escapeForDisplay(c.text);
        rapidjson::Document document;
        // The literal is read as the only element of an array. A false result means that no error
        // text came back.
        ASSERT_FALSE(navgl::parseJSON(document, "[" + literal + "]")) << literal;
        ASSERT_TRUE(document.IsArray() && document.Size() == 1 && document[0].IsString()) << literal;
        // The explicit length matters: the text with a NUL byte would otherwise be cut to its
        // first three characters.
        EXPECT_EQ(std::string(document[0].GetString(), document[0].GetStringLength()), c.text) << literal;
    }
}
