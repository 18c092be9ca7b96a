#include "engine/globals/color_constants.hpp"
#include "engine/globals/testing.hpp"

#include <gtest/gtest.h>

namespace {

class ColorConstants : public ::testing::Test {
protected:
    void SetUp() override {
        navgl::globals_detail::resetAllForTesting();
        constants = {
            {"@c_DEPDW", "#C9EDFD"}, {"@c_plain", "00A0FF"}, {"@c_empty", ""},
            {"@c_bad", "xyz"},       {"@c_hash", "#"},       {"@c_other", "@c_DEPDW"},
        };
    }
    void TearDown() override { navgl::globals_detail::resetAllForTesting(); }
    navgl::StyleColorConstants constants;
};

TEST_F(ColorConstants, ArgbReadsHexAndConstants) {
    struct Case { const char* spec; bool ok; uint32_t argb; };
    const Case cases[] = {
        {"#00FF00", true, 0xFF00FF00u},
        {"#80FF0000", true, 0xFFFF0000u}, // eight digits lose their alpha
        {"#FFF", true, 0xFF000FFFu},      // three digits are not expanded
        {"00ff00", true, 0xFF00FF00u},
        {"#0x00FF00", true, 0xFF00FF00u},
        {" #1", false, 0},                // the blank comes before the '#'
        {"#-0", true, 0xFF000000u},
        {"@c_DEPDW", true, 0xFFC9EDFDu},
        {"@c_plain", true, 0xFF00A0FFu},
        {"@c_missing", false, 0},
        {"@c_other", false, 0},           // one step of resolution only
        // An empty or unreadable constant is "no colour", never an exception.
        {"@c_empty", false, 0},
        {"@c_bad", false, 0},
        {"@c_hash", false, 0},
        {"", false, 0},
        {"#", false, 0},
        {"zz", false, 0},
        {"#-1", false, 0},
        {"#100000000", false, 0},         // beyond 32 bits
        {"#FFFFFFFFFFFFFFFFFFFF", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t argb = 0x12345678u;
        bool ok = false;
        EXPECT_NO_THROW(ok = navgl::parseColorSpecToArgb(constants, c.spec, argb)) << c.spec;
        EXPECT_EQ(ok, c.ok) << c.spec;
        EXPECT_EQ(argb, c.argb) << c.spec;
    }
}

TEST_F(ColorConstants, FloatsReadHexAndConstants) {
    struct Case { const char* spec; bool ok; float r, g, b; };
    const Case cases[] = {
        {"#FF8000", true, 1.0f, float(128 / 255.0), 0.0f},
        {"@c_DEPDW", true, float(0xC9 / 255.0), float(0xED / 255.0), float(0xFD / 255.0)},
        {"#7F000000", true, 0.0f, 0.0f, 0.0f},
        {"#80000000", false, 0.0f, 0.0f, 0.0f}, // beyond a signed 32-bit integer
        {"#-FF", true, 1.0f, 1.0f, float(1 / 255.0)},
        {"@c_empty", false, 0.0f, 0.0f, 0.0f},
        {"@c_bad", false, 0.0f, 0.0f, 0.0f},
        {"", false, 0.0f, 0.0f, 0.0f},
        {"#", false, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        float r = 9, g = 9, b = 9;
        bool ok = false;
        EXPECT_NO_THROW(ok = navgl::parseColorSpecToRgbFloats(constants, c.spec, r, g, b)) << c.spec;
        EXPECT_EQ(ok, c.ok) << c.spec;
        EXPECT_EQ(r, c.r) << c.spec;
        EXPECT_EQ(g, c.g) << c.spec;
        EXPECT_EQ(b, c.b) << c.spec;
    }
    float r = 0, g = 0, b = 0;
    navgl::parseColorSpecToRgbFloats(constants, "#FF8000", r, g, b);
    EXPECT_NEAR(g, 0.50196, 1e-5);
}

TEST_F(ColorConstants, ResetPublishesANewMap) {
    const auto first = navgl::getStyleColorConstants();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->empty());
    EXPECT_EQ(navgl::getStyleColorConstants(), first) << "created once";

    const auto filled = navgl::resetStyleColorConstants(constants);
    EXPECT_EQ(navgl::getStyleColorConstants(), filled);
    EXPECT_EQ(filled->at("@c_DEPDW"), "#C9EDFD");
    uint32_t argb = 0;
    EXPECT_TRUE(navgl::parseColorSpecToArgb(*navgl::getStyleColorConstants(), "@c_DEPDW", argb));
    EXPECT_TRUE(first->empty()) << "a map a reader holds is never changed";

    const auto emptied = navgl::resetStyleColorConstants();
    EXPECT_TRUE(emptied->empty());
    EXPECT_EQ(filled->size(), constants.size()) << "the held map outlives the reset";
    EXPECT_FALSE(navgl::parseColorSpecToArgb(*navgl::getStyleColorConstants(), "@c_DEPDW", argb))
        << "after a reset every name stands for itself";
}

} // namespace
