#include "engine/base/text_escape.hpp"

#include <gtest/gtest.h>

using namespace navgl::util;

TEST(TextEscape, ControlsAndBrokenUtf8AreEscapedPrintableTextStays) {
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
        EXPECT_TRUE(isValidUtf8(escapeForDisplay(c.text))) << c.shown;
    }
}
